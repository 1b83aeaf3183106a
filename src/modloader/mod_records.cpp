/*
 * Holds the list of kept mods and the name and path rules that lookups in it depend on. Member
 * names are found by a hash of their lower-cased form, archive names by comparing normalised text
 * or a pattern, so a key must be normalised the same way as the entry. Joining a path works on
 * text only; whether the result stays inside a folder is a separate check that resolves links.
 */
#include "modloader/mod_records.h"

#include <algorithm>

#include <xxhash.h>

#include "base/folders.h"
#include "kernel/host_path_lookup.h"

namespace fs = std::filesystem;

std::vector<ModRecord> LoadedMods;
bool HasReplaceEntries = false;
const std::string ModLoader::GameDirectory = MakeGameDirectory();

namespace {

char LowerAsciiChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

void ModRecord::AddReplaceEntry(ReplaceEntry&& entry) {
    // Must run before the push and the move below: size() is then the position the entry is about
    // to take, and the name is still there to hash. Names whose hashes collide share one list.
    replaceIndex[HashMemberName(entry.name)].push_back(static_cast<uint32_t>(replaceEntries.size()));
    replaceEntries.push_back(std::move(entry));
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAsciiChar(c);
    return out;
}

// The steps build on each other: "D:\Foo\Bar.ONE" becomes "d:/foo/bar.one", then "foo/bar.one",
// then "foo/bar". Lower-casing and slash conversion come first because the later searches look
// only for ":/" and ".one".
std::string NormaliseArchivePath(std::string_view name) {
    std::string s = LowerAscii(name);
    std::replace(s.begin(), s.end(), '\\', '/');
    if (s.size() >= 2) {
        if (size_t drive = s.find(":/"); drive != std::string::npos) s.erase(0, drive + 2);
    }
    size_t skip = 0;
    while (s.size() - skip >= 2 && s.compare(skip, 2, "./") == 0) skip += 2;
    while (skip < s.size() && s[skip] == '/') ++skip;
    s.erase(0, skip);
    constexpr std::string_view kOne = ".one";
    if (s.ends_with(kOne)) s.resize(s.size() - kOne.size());
    return s;
}

uint64_t HashMemberName(std::string_view name) {
    // Member names are at most 44 bytes in the game's archives: lower-case
    // them on the stack, longer ones in a string.
    char buffer[64];
    // Both branches hash the same lower-cased bytes, so the buffer size affects cost, not the key.
    if (name.size() <= sizeof buffer) {
        for (size_t i = 0; i < name.size(); ++i) buffer[i] = LowerAsciiChar(name[i]);
        return XXH3_64bits(buffer, name.size());
    }
    const std::string lowered = LowerAscii(name);
    return XXH3_64bits(lowered.data(), lowered.size());
}

bool MatchArchivePattern(std::string_view pattern, std::string_view text) {
    size_t p = 0, t = 0;
    size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        // Tested before the literal comparison, so a '*' in the text cannot use up the wildcard.
        // With "a*c" on "abcc" the star first takes nothing, then "b", then "bc", and the match
        // succeeds.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // The latest '*' takes one more character.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool ArchiveNameMatches(const ReplaceEntry& entry, std::string_view key) {
    return entry.archiveIsPattern ? MatchArchivePattern(entry.archive, key) : entry.archive == key;
}

fs::path JoinModPath(const fs::path& folder, std::string_view relative) {
    std::string r(relative);
    std::replace(r.begin(), r.end(), '\\', '/');
    // Folds ".." as text, so the result can leave `folder`: "mods/a" with "../b" gives "mods/b".
    // ReadIncludeFolders therefore passes the result to IsPathInsideFolder.
    return (folder / fs::path(r)).lexically_normal();
}

bool IsPathInsideFolder(const fs::path& folder, const fs::path& path) {
    if (folder.native().find('\0') != std::string::npos || path.native().find('\0') != std::string::npos) return false;
    return HostPathInside(folder, path);
}

void TrimWhitespace(std::string& text) {
    size_t end = text.size();
    while (end > 0 && IsTrimmed(text[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && IsTrimmed(text[begin])) ++begin;
    // The tail is cut first because erasing the front would shift what `end` refers to. Text of
    // blanks only ends up empty.
    text.erase(end);
    text.erase(0, begin);
}
