// A game source as the installer reads it: a flat, read-only catalogue of
// every file of an extracted game folder or an Xbox disc image, keyed by the
// file's lower-case '/'-separated path, and one operation that streams a
// file's bytes through the caller's buffer into the caller's callback.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include <absl/container/flat_hash_map.h>

class VirtualFileSystem {
public:
    // One file of the source.
    struct Entry {
        std::filesystem::path hostPath; // a folder source's file; empty for a disc image
        uint64_t offset = 0;            // a disc image's byte offset of the data; 0 for a folder
        uint64_t size = 0;              // the file's size in bytes
    };

    // Called with each chunk of a file: its bytes and length. False stops the load.
    using ChunkCallback = std::function<bool(const uint8_t* data, size_t length)>;

    virtual ~VirtualFileSystem() = default;

    // The file at `path` ('/'-separated, any ASCII letter case), or null when
    // the source has none. Separators are not converted: a path written with
    // '\\' finds nothing. The pointer lives as long as this object.
    const Entry* find(const char* path) const;

    // Streams `entry`'s bytes through `buffer` (not empty) in chunks of
    // min(buffer length, bytes remaining) into `callback`. True when all of
    // the entry's bytes were read and every call returned true; a file of
    // size 0 calls nothing and is true. False on a read failure, a file that
    // is no longer the one catalogued, or a false answer. Never throws.
    virtual bool load(const Entry& entry, std::span<uint8_t> buffer, const ChunkCallback& callback) const = 0;

    // The catalogue: lower-case path -> entry. Filled once by the factory.
    absl::flat_hash_map<std::string, Entry> entries;

protected:
    // The chunk loop of both sources: `read(position, into, length)` reads
    // exactly `length` bytes at `position` bytes into the file.
    template <typename Read>
    static bool StreamChunks(uint64_t size, std::span<uint8_t> buffer, const ChunkCallback& callback, Read&& read) {
        for (uint64_t position = 0; position < size;) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - position));
            if (!read(position, buffer.data(), chunk) || !callback(buffer.data(), chunk)) return false;
            position += chunk;
        }
        return true;
    }
};

// The key of `path` in a catalogue: every byte through the "C" locale's
// tolower (ASCII letters lower-cased, every other byte as it is).
std::string CatalogueKey(std::string_view path);

// An extracted game folder.
class DirectoryFileSystem final : public VirtualFileSystem {
public:
    // Catalogues every regular file below `root` (links to files are
    // followed; links to folders are not entered; folders that deny access
    // are skipped). Two names that differ only in case give one entry, the
    // one the walk meets later. Null when opening or advancing the walk, or
    // a status or size query, fails: never a partial catalogue.
    static std::unique_ptr<VirtualFileSystem> create(const std::filesystem::path& root);

    // Reads the entry's host file, which must still be a regular file of the
    // catalogued size. The open never blocks.
    bool load(const Entry& entry, std::span<uint8_t> buffer, const ChunkCallback& callback) const override;
};

// Where a test makes the folder walk fail, since a real walk or status
// failure cannot be made when the tests run as root.
enum class DirectoryWalkStep {
    Advance, // moving the walk past `path` (the entry just handled)
    Status,  // the status query of `path`
};
// Returns the error to report at that step of the walk, or none.
using DirectoryWalkFault = std::error_code (*)(DirectoryWalkStep step, const std::filesystem::path& path);
// Puts `fault` in place (null: none). Tests only; not thread-safe.
void SetDirectoryWalkFaultForTesting(DirectoryWalkFault fault);
