/*
 * Reads one replace.ini and turns its lines into entries on the mod's record. LoadReplaceIni walks
 * the sections, puts what a section's lines share into a Group, and sends each accepted line down
 * one of two paths, chosen by whether the key ends in '+'. A plain line records only the path of
 * its file, which is not opened here. A texture addition is read and parsed at once, so its entry
 * carries the texture chunks themselves.
 */
#include "modloader/replace_lists.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/log.h"
#include "modloader/ini_file.h"
#include "modloader/mod_file_access.h"
#include "modloader/texture_dictionary.h"
#include "os/os.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "LoadReplaceIni";
constexpr std::string_view kDictionaryExtension = ".txd";

// What every line of one section shares.
struct Group {
    // The references point at LoadReplaceIni's arguments and locals, so a Group must not outlive
    // the section it was built for.
    ModRecord& mod;
    const fs::path& modFolder;
    const fs::path& baseFolder;     // the replace.ini's folder
    const std::string& sectionName; // as the reader returns it
    std::string archive;            // normalised
    bool archiveIsPattern = false;
    bool fromIncludeFolder = false;
};

// A plain entry: `key` names a member, `value` the file that replaces it.
void AddPlainEntry(const Group& g, const std::string& key, const std::string& value) {
    const fs::path file = JoinModPath(g.baseFolder, value);
    // Only a regular file can stand for a member: a folder, a link, a FIFO
    // or a device is reported as missing.
    std::error_code ec;
    // With `ec` given, a failed lookup yields a status that is not a regular file instead of an
    // exception, so a missing file takes the same branch as a folder.
    if (value.empty() || !fs::is_regular_file(fs::symlink_status(file, ec))) {
        LogError(kLogName, "{}: [{}] {}: file does not exist: {}", g.mod.name, g.sectionName, key, file.string());
        return;
    }
    // The test above looks at links only in the last part of the path. A linked parent folder that
    // leads out of the mod is caught here.
    if (!IsPathInsideFolder(g.modFolder, file)) return;
    g.mod.AddReplaceEntry({g.archive, LowerAscii(key), file, g.archiveIsPattern, g.fromIncludeFolder, false, {}});
}

// The ".txd" files directly in `folder` (no links, no subfolders) that lie
// inside the mod folder, in path order.
std::vector<fs::path> DictionariesIn(const fs::path& folder, const fs::path& modFolder) {
    std::vector<fs::path> taken;
    std::error_code ec;
    // A folder that cannot be opened gives the end iterator and so an empty list; an error while
    // stepping ends the loop and keeps what was taken so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError || fs::is_directory(status) || fs::is_symlink(status)) continue;
        if (LowerAscii(it->path().extension().string()) != kDictionaryExtension) continue;
        if (!IsPathInsideFolder(modFolder, it->path())) continue;
        taken.push_back(it->path());
    }
    // Directory order is unspecified. Sorting makes the result repeatable, which matters because
    // of two textures with the same name the later one wins when they are merged.
    std::sort(taken.begin(), taken.end());
    return taken;
}

// The dictionary files a comma list names, in list order; items outside the
// mod folder are left out without a word.
std::vector<fs::path> CollectDictionaries(const Group& g, const std::string& list) {
    std::vector<fs::path> files;
    size_t at = 0;
    // `<=` lets the last item through and ends the loop after it: for "a.txd, b.txd" (12
    // characters) `at` goes 0, 6, 13. An empty list or a trailing comma yields an empty item,
    // which is skipped.
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(at, end - at);
        at = end + 1;
        TrimWhitespace(item);
        if (item.empty()) continue;
        const fs::path candidate = JoinModPath(g.baseFolder, item);
        if (!IsPathInsideFolder(g.modFolder, candidate)) continue;
        std::error_code ec;
        // Only a real folder is expanded. A path that does not exist goes into the list as a file,
        // so that the caller's read fails on it and logs its name.
        if (fs::is_directory(fs::symlink_status(candidate, ec))) {
            std::vector<fs::path> inside = DictionariesIn(candidate, g.modFolder);
            files.insert(files.end(), inside.begin(), inside.end());
        } else {
            files.push_back(candidate);
        }
    }
    return files;
}

// A texture addition: `key` ends in '+'; `value` lists dictionaries.
void AddTextureAddition(const Group& g, const std::string& key, const std::string& value) {
    // The caller has checked that the key ends in '+', so it holds at least one character.
    // "Hud.txd +" becomes "Hud.txd" here; a key of only '+' becomes empty and fails the extension
    // test below.
    std::string bare = key.substr(0, key.size() - 1);
    TrimWhitespace(bare);
    std::string name = LowerAscii(bare);
    if (!name.ends_with(kDictionaryExtension)) {
        LogError(kLogName, "{}: [{}] {}+= only works on .txd files", g.mod.name, g.sectionName, bare);
        return;
    }
    // One entry gathers the textures of all files on the line. Its path stays empty until a first
    // file has been parsed.
    ReplaceEntry entry {g.archive, std::move(name), {}, g.archiveIsPattern, g.fromIncludeFolder, true, {}};
    for (const fs::path& file : CollectDictionaries(g, value)) {
        std::string bytes;
        // A file that cannot be read or parsed costs only its own textures; the loop goes on with
        // the next one.
        if (!os::ReadRegularFile(file, kModDictionaryFileLimit, bytes)) {
            LogError(kLogName, "{}: [{}] {}: file does not exist: {}", g.mod.name, g.sectionName, bare, file.string());
            continue;
        }
        TextureDictionary dictionary;
        std::string message;
        if (!ReadTextureDictionary(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), dictionary, message)) {
            LogError(kLogName, "{}: [{}] {}: {}: {}", g.mod.name, g.sectionName, bare, file.string(), message);
            continue;
        }
        // A different version is only reported. The textures are still taken.
        if (dictionary.version != kGameDictionaryVersion)
            LogWarning(kLogName, "{}: {}: RW version {:#x} does not match the game (0x1c020037)", g.mod.name,
                       file.string(), dictionary.version);
        if (entry.path.empty()) entry.path = file;
        std::move(dictionary.textures.begin(), dictionary.textures.end(), std::back_inserter(entry.addedTextures));
    }
    // Reached with nothing when each file failed or held no textures; such an entry is not
    // recorded.
    if (entry.addedTextures.empty()) {
        LogError(kLogName, "{}: [{}] {}+=: no texture to add", g.mod.name, g.sectionName, bare);
        return;
    }
    g.mod.AddReplaceEntry(std::move(entry));
}

} // namespace

void LoadReplaceIni(const fs::path& modFolder, const fs::path& iniPath, ModRecord& mod, bool fromIncludeFolder) {
    const std::optional<IniFile> ini = ReadOptionalModIni(iniPath, kLogName);
    if (!ini) return;
    const fs::path baseFolder = iniPath.parent_path();
    for (const auto& [sectionName, section] : ini->Sections()) {
        std::string trimmedName = sectionName;
        TrimWhitespace(trimmedName);
        std::string archive = NormaliseArchivePath(trimmedName);
        // Tested once per section, after normalising; each entry of the section then carries the
        // flag along with the archive name.
        const bool pattern = archive.find_first_of("*?") != std::string::npos;
        const Group group {mod, modFolder, baseFolder, sectionName, std::move(archive), pattern, fromIncludeFolder};
        for (const auto& [rawKey, rawValue] : section->Entries()) {
            std::string key = rawKey, value = rawValue;
            TrimWhitespace(key);
            TrimWhitespace(value);
            if (key.empty() || key.front() == '#') continue;
            // Checked per line and not per section, so each stray line is logged with its own key
            // while blank and '#' keys stay silent.
            if (group.archive.empty()) {
                LogError(kLogName, "{}: {}: {} is not under an [archive] group", mod.name, iniPath.string(), key);
                continue;
            }
            if (key.back() == '+') AddTextureAddition(group, key, value);
            else AddPlainEntry(group, key, value);
        }
    }
}
