// The mod loader's shared records and helpers: the record of one mod and the
// list of kept mods, one replacement entry and the archive pattern rule, the
// game's layout of a loaded archive, the normal form of archive names, the
// key of archive members, and the path helpers that keep a mod's files
// inside its folder.
//
// The records are filled once by ModLoader::Init on the main thread, before
// any guest thread exists, and only read afterwards (without locks).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "modloader/texture_dictionary.h"

// One accepted line of a replace.ini.
struct ReplaceEntry {
    std::string archive;                      // group name, trimmed and normalised (NormaliseArchivePath); never empty
    std::string name;                         // member name, trimmed, lower-case ("+" removed for an addition)
    std::filesystem::path path;               // the replacement file; for an addition its first dictionary that parsed
    bool archiveIsPattern = false;            // `archive` holds '*' or '?'
    bool fromIncludeFolder = false;           // from the replace.ini beside an include folder
    bool isTextureAddition = false;           // a "+=" line
    std::vector<TextureNative> addedTextures; // an addition's textures, in list order
};

// One mod that takes part in redirection, archive serving and texture patching.
struct ModRecord {
    std::string name;        // mod.ini "Name"
    std::string author;      // "Author"
    std::string description; // "Description"
    std::string version;     // "Version"
    std::string modId;       // "ModID"
    bool redirectMainSave = false;
    // The mod's own folder; nothing the mod supplies may lead outside it.
    // Empty in records made by hand (tests): each folder then confines itself.
    std::filesystem::path folder;
    // Folders that mirror the game folder, in the mod's IncludeDir order:
    // JoinModPath(mod folder, value + "/game"); they need not exist.
    std::vector<std::filesystem::path> includeFolders;
    // JoinModPath(mod folder, "game") when that exists, else empty.
    std::filesystem::path gameFolder;
    // The replacement entries, in the order they were accepted.
    std::vector<ReplaceEntry> replaceEntries;
    // HashMemberName of a member name -> positions in replaceEntries, in
    // insertion order.
    absl::flat_hash_map<uint64_t, std::vector<uint32_t>> replaceIndex;

    // Lists the entry under HashMemberName of its name and appends it.
    void AddReplaceEntry(ReplaceEntry&& entry);
};

// The kept mods, first enabled first. Filled by ModLoader::Init; read without
// a lock afterwards (also by the guest runtime's directory search).
extern std::vector<ModRecord> LoadedMods;

// Whether a kept mod has replacement entries. Fixed by ModLoader::Init.
extern bool HasReplaceEntries;

namespace ModLoader {
// The game folder in 8-bit form, as MakeGameDirectory gives it ("./game").
extern const std::string GameDirectory;
} // namespace ModLoader

// --------------------------------------------------- loaded archives (guest)

// The game's archive object, its member table and member records, as the
// game lays them out in guest memory (offsets in bytes, little-endian).
namespace loaded_archive {
constexpr uint32_t kInlineName = 0;     // 8-bit text, NUL-ended
constexpr uint32_t kInlineNameMax = 38; // bytes of it that are read
constexpr uint32_t kOwnedBuffer = 44;   // u32 guest address, 0 when none
constexpr uint32_t kMemberTable = 52;   // u32 guest address, 0 when none
constexpr uint32_t kTableCount = 16;    // member table: u32 member count
constexpr uint32_t kTableRecords = 52;  // record i at table + 52 + 56 * i
constexpr uint32_t kFirstMember = 2;    // records 0 and 1 are never used
constexpr uint32_t kMemberRecordSize = 56;
constexpr uint32_t kMemberName = 0; // 44 bytes, NUL-ended when shorter
constexpr uint32_t kMemberNameSize = 44;
constexpr uint32_t kMemberSize = 44;      // u32 bytes the game allocates and reads
constexpr uint32_t kMemberData = 48;      // u32 guest address of the data
constexpr uint32_t kMemberFlags = 52;     // u32
constexpr uint32_t kMemberCompressed = 1; // flag: the data is stored compressed

// Guest address of member record `index` of the table at `table`.
constexpr uint64_t MemberRecord(uint32_t table, uint32_t index) {
    return uint64_t(table) + kTableRecords + uint64_t(kMemberRecordSize) * index;
}
} // namespace loaded_archive

// ------------------------------------------------------------ the helpers
// They keep no state: any thread.

// The normal form of an archive or file name: lower case (ASCII), '/' for
// '\', no drive part up to the first ":/", no leading "./" pairs or '/', no
// trailing ".one". So a ".one" archive's key has no extension, an ".afs"
// archive's keeps it.
std::string NormaliseArchivePath(std::string_view name);

// XXH3-64 (seed 0) of `name` lower-cased (ASCII): the key of a member name.
uint64_t HashMemberName(std::string_view name);

// Whether `pattern` ('?' one character, '*' any run, the empty run too)
// matches the whole of `text`. Only the latest '*' is a back-track point.
bool MatchArchivePattern(std::string_view pattern, std::string_view text);

// Whether `entry`'s archive name matches `key`: by the pattern rule when it is
// a pattern, else by equal bytes.
bool ArchiveNameMatches(const ReplaceEntry& entry, std::string_view key);

// `relative` ('\' taken as '/') appended to `folder` (an absolute `relative`
// replaces it), in lexically normal form; touches no file.
std::filesystem::path JoinModPath(const std::filesystem::path& folder, std::string_view relative);

// Whether `path` is `folder` or lies inside it once both have their symbolic
// links resolved. False when either cannot be resolved (a loop) or holds a
// NUL byte (the system would cut the name there).
bool IsPathInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// Removes blanks, tabs, CRs and LFs from both ends of `text`.
void TrimWhitespace(std::string& text);

// `text` with ASCII letters lower-cased.
std::string LowerAscii(std::string_view text);
