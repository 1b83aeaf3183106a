#include "modloader/archive_name_tables.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <absl/container/flat_hash_set.h>

#include "base/log.h"
#include "modloader/archive_directory.h"
#include "modloader/mod_records.h"

namespace fs = std::filesystem;

absl::flat_hash_map<std::string, std::vector<std::string>> ArchiveNameTables;

namespace {

constexpr std::string_view kOneExtension = ".one";
constexpr std::string_view kAfsExtension = ".afs";

// An archive that was read: its key and member names.
struct MatchedArchive {
    std::string key;
    absl::flat_hash_set<std::string> names;
};

bool AnyEntryNames(std::string_view key) {
    for (const ModRecord& mod : LoadedMods)
        for (const ReplaceEntry& entry : mod.replaceEntries)
            if (ArchiveNameMatches(entry, key)) return true;
    return false;
}

// How many read archives the entry's archive name matches that hold its member.
size_t ArchivesHolding(const std::vector<MatchedArchive>& archives, const ReplaceEntry& entry) {
    size_t n = 0;
    for (const MatchedArchive& archive : archives)
        if (ArchiveNameMatches(entry, archive.key) && archive.names.contains(entry.name)) ++n;
    return n;
}

} // namespace

bool ArchiveKeyOf(const fs::path& file, const fs::path& gameFolder, std::string& key) {
    // The folder that holds the file is made canonical, the file keeps its
    // own name: an archive the player linked in from another disk is known
    // by the name the game opens it by, not by where the link leads.
    std::error_code ec;
    const fs::path canonicalFile = fs::weakly_canonical(file.parent_path(), ec) / file.filename();
    if (ec) return false;
    const fs::path canonicalFolder = fs::weakly_canonical(gameFolder, ec);
    if (ec) return false;
    std::string relative = canonicalFile.lexically_relative(canonicalFolder).string();
    std::replace(relative.begin(), relative.end(), '\\', '/');
    key = NormaliseArchivePath(relative);
    return true;
}

void BuildArchiveNameTables(const fs::path& gameFolder) {
    std::vector<MatchedArchive> matched;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(gameFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (!fs::is_regular_file(it->status(statusError))) continue;
        const std::string extension = LowerAscii(it->path().extension().string());
        const bool afs = extension == kAfsExtension;
        if (!afs && extension != kOneExtension) continue;
        std::string key;
        if (!ArchiveKeyOf(it->path(), gameFolder, key) || !AnyEntryNames(key)) continue;

        std::vector<std::string> names;
        FileArchiveSource source(it->path());
        if (afs) ReadAfsMemberNames(source, names);
        else ReadOneMemberNames(source, names);
        matched.push_back({key, absl::flat_hash_set<std::string>(names.begin(), names.end())});
        if (afs) ArchiveNameTables[std::move(key)] = std::move(names);
    }

    for (const ModRecord& mod : LoadedMods)
        for (const ReplaceEntry& entry : mod.replaceEntries)
            if (ArchivesHolding(matched, entry) == 0)
                LogError("Mod Loader", "{}: [{}] {}{} matched no archive, check the names", mod.name, entry.archive,
                         entry.name, entry.isTextureAddition ? "+=" : "");
}
