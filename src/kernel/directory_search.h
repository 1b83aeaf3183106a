// Directory search: the host replacements of the game library's find-first
// and find-next routines. Find-first lists everything the search names at
// once into a FindHandle (a kernel object in the physical heap, closed by the
// game with NtClose); find-next walks that snapshot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "kernel/kernel_object.h"
#include "runtime/x86_context.h"

// One file or folder of a listing.
struct DirectoryEntry {
    std::string name;  // without folders
    uint64_t size = 0; // 0 for a folder; all ones when it cannot be read
    bool directory = false;
};

// Entries in the order they were added, each name once: a later entry whose
// name matches an earlier one without regard to letter case is dropped, so
// the first folder listed wins.
struct DirectoryListing {
    std::vector<DirectoryEntry> entries;
    absl::flat_hash_map<std::string, uint32_t> index; // lower-case name -> entry

    // Adds `entry` unless its name is already listed; returns whether it was added.
    bool Add(DirectoryEntry entry);
    // Adds every entry of `folder` (not recursing). A folder that does not
    // exist or cannot be read adds nothing.
    void AddFolder(const std::filesystem::path& folder);
};

// What a search pattern names: a folder to list (it ends in "\*", "/*",
// "\*.*" or "/*.*"; `path` is the text before those), or one file or folder
// (`path` is the whole pattern; no wildcard matching is done).
struct SearchPattern {
    std::string_view path;
    bool folderSearch = false;
};
SearchPattern ParseSearchPattern(std::string_view pattern);

// The entries the search `pattern` finds: for a folder, the folder mirrored
// in each loaded mod's include folders first, then the folder itself; for a
// single name, that file or folder (a miss is logged). "u:\*" lists one
// folder "save" when the main save file exists and nothing otherwise.
DirectoryListing ListSearchPattern(std::string_view pattern);

// The kernel object behind a search handle: the listing and the entry last
// reported.
class FindHandle : public KernelObject {
public:
    explicit FindHandle(DirectoryListing listing);
    // Searches are never signalled: the wait times out at once.
    uint32_t Wait(uint32_t timeoutMs) override;

    DirectoryListing listing;
    size_t cursor = 0;
};

// The game's find record.
constexpr uint32_t kFindRecordNameOffset = 44;
constexpr uint32_t kFindRecordNameSize = 260;

// Writes `entry` into the guest find record at `record`: attributes, zero
// times, the size halves and the name. A name that does not fit the name
// field with its terminating zero is cut.
void WriteFindRecord(uint8_t* record, const DirectoryEntry& entry);

// Starts a search for `pattern` (guest text) and writes the first entry into
// `record`. Returns the host address of the new FindHandle, or that of guest
// 0xFFFFFFFF when nothing is found. Called directly by translated code. Any
// game thread.
void* XFindFirstFile(const char* pattern, uint8_t* record);

// Reports the next entry of `search` into `record`; false once the listing is
// exhausted (and on every later call), with nothing written.
bool FindNextEntry(FindHandle& search, uint8_t* record);

// Guest entries (guest-call shape, stdcall, two words each).
void XapiFindFirstFile(X86Context& ctx, uint8_t* base); // pattern, record
void XapiFindNextFile(X86Context& ctx, uint8_t* base);  // handle, record
