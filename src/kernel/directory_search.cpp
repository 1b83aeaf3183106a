#include "kernel/directory_search.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "kernel/guest_path.h"
#include "kernel/guest_string.h"
#include "kernel/host_path_lookup.h"
#include "kernel/mod_files.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

namespace fs = std::filesystem;

namespace {

// The one pattern that shows the save area as a folder (lower-case drive only).
constexpr std::string_view kSaveAreaPattern = "u:\\*";
constexpr std::string_view kSaveAreaFolderName = "save";

// Find record fields.
constexpr uint32_t kFindRecordAttributes = 0;
constexpr uint32_t kFindRecordTimes = 4; // creation, last access, last write: 8 bytes each
constexpr uint32_t kFindRecordTimesSize = 24;
constexpr uint32_t kFindRecordSizeHigh = 28;
constexpr uint32_t kFindRecordSizeLow = 32;
constexpr uint32_t kAttributeDirectory = 16;
constexpr uint32_t kAttributeNormal = 128;

constexpr uint64_t kUnknownSize = ~uint64_t {0};

uint64_t FileSizeOr(const fs::path& path, uint64_t fallback) {
    std::error_code ec;
    uint64_t size = fs::file_size(path, ec);
    return ec ? fallback : size;
}

// The folder of a search as it lies inside a mod's include folder: the guest
// folder with its drive part (up to the first ":\") removed, as the mod
// loader mirrors opened files. Empty when it would leave the include folder.
bool ModRelativeFolder(std::string_view guestFolder, fs::path& relative) {
    if (size_t drive = guestFolder.find(":\\"); drive != std::string_view::npos) guestFolder.remove_prefix(drive + 2);
    relative.clear();
    while (!guestFolder.empty()) {
        size_t end = guestFolder.find_first_of("\\/");
        std::string_view part = guestFolder.substr(0, end);
        guestFolder.remove_prefix(end == std::string_view::npos ? guestFolder.size() : end + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") return false;
        relative /= part;
    }
    return true;
}

} // namespace

// ------------------------------------------------------------- listings

bool DirectoryListing::Add(DirectoryEntry entry) {
    auto [it, inserted] = index.try_emplace(AsciiLower(entry.name), static_cast<uint32_t>(entries.size()));
    if (!inserted) return false;
    entries.push_back(std::move(entry));
    return true;
}

void DirectoryListing::AddFolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        const bool directory = it->is_directory(kind);
        uint64_t size = 0;
        if (!directory) {
            std::error_code sizeError;
            size = it->file_size(sizeError);
            if (sizeError) size = kUnknownSize;
        }
        Add({it->path().filename().string(), size, directory});
    }
}

SearchPattern ParseSearchPattern(std::string_view pattern) {
    for (std::string_view wildcard : {"\\*.*", "/*.*", "\\*", "/*"})
        if (pattern.ends_with(wildcard)) return {pattern.substr(0, pattern.size() - wildcard.size()), true};
    return {pattern, false};
}

DirectoryListing ListSearchPattern(std::string_view pattern) {
    DirectoryListing listing;
    if (pattern == kSaveAreaPattern) {
        // The game looks for its save area as one folder; it holds a save
        // exactly when the main save file exists.
        std::error_code ec;
        if (fs::is_regular_file(PathStatus(GetSaveFilePath(), ec)))
            listing.Add({std::string(kSaveAreaFolderName), 0, true});
        return listing;
    }

    const SearchPattern search = ParseSearchPattern(pattern);
    fs::path resolved;
    // A folder is listed from the game's copy with the include folders'
    // merged in below; a single name may be a mod's file.
    if (search.folderSearch) ResolveGamePath(resolved, search.path);
    else ResolvePath(resolved, search.path, false);
    if (resolved.empty()) return listing; // refused, and logged, by ResolvePath

    if (!search.folderSearch) {
        std::error_code ec;
        fs::file_status status = PathStatus(resolved, ec);
        if (ec || !fs::exists(status)) {
            LogWarning("XFindFirstFile", "File not found: {} (resolved to {})", pattern, resolved.string());
            return listing;
        }
        const bool directory = fs::is_directory(status);
        listing.Add({resolved.filename().string(), directory ? 0 : FileSizeOr(resolved, kUnknownSize), directory});
        return listing;
    }

    fs::path relative;
    if (ModRelativeFolder(search.path, relative)) {
        for (const fs::path& include : ModIncludeFolders) listing.AddFolder(include / relative);
    }
    listing.AddFolder(resolved);
    return listing;
}

// ----------------------------------------------------------- FindHandle

FindHandle::FindHandle(DirectoryListing l) : listing(std::move(l)) {
}

uint32_t FindHandle::Wait(uint32_t timeoutMs) {
    return TimeoutWait(timeoutMs);
}

void WriteFindRecord(uint8_t* record, const DirectoryEntry& entry) {
    GuestStore<uint32_t>(record, kFindRecordAttributes, entry.directory ? kAttributeDirectory : kAttributeNormal);
    std::memset(record + kFindRecordTimes, 0, kFindRecordTimesSize);
    GuestStore<uint32_t>(record, kFindRecordSizeHigh, static_cast<uint32_t>(entry.size >> 32));
    GuestStore<uint32_t>(record, kFindRecordSizeLow, static_cast<uint32_t>(entry.size));
    // The game reads the name as a C string: keep room for its terminator.
    const size_t length = std::min<size_t>(entry.name.size(), kFindRecordNameSize - 1);
    std::memcpy(record + kFindRecordNameOffset, entry.name.data(), length);
    std::memset(record + kFindRecordNameOffset + length, 0, kFindRecordNameSize - length);
}

void* XFindFirstFile(const char* pattern, uint8_t* record) {
    void* const invalid = GuestMemoryBase + kInvalidHandleValue;
    if (!pattern) return invalid;
    DirectoryListing listing = ListSearchPattern(pattern);
    if (listing.entries.empty()) return invalid;
    if (record) WriteFindRecord(record, listing.entries.front());
    FindHandle* search = NewKernelObject<FindHandle>(std::move(listing));
    if (!search) {
        LogError("XFindFirstFile", "Cannot search {}: the physical heap is exhausted", pattern);
        return invalid;
    }
    return search;
}

bool FindNextEntry(FindHandle& search, uint8_t* record) {
    const size_t count = search.listing.entries.size();
    if (search.cursor + 1 >= count) {
        search.cursor = count;
        return false;
    }
    ++search.cursor;
    if (record) WriteFindRecord(record, search.listing.entries[search.cursor]);
    return true;
}

void XapiFindFirstFile(X86Context& ctx, uint8_t* base) {
    GuestStdcall<&XFindFirstFile>(ctx, base);
}

void XapiFindNextFile(X86Context& ctx, uint8_t* base) {
    auto* search = static_cast<FindHandle*>(KernelObjectFromHandle(GuestArg(ctx, base, 0)));
    const bool found = search && FindNextEntry(*search, GuestArgPtr<uint8_t>(ctx, base, 1));
    SetGuestResult(ctx, found ? 1 : 0);
    GuestReturnStdcall(ctx, 2);
}

TW_GUEST_FUNCTION(0x002AD93C, XapiFindFirstFile)
TW_GUEST_FUNCTION(0x002ADA49, XapiFindNextFile)
