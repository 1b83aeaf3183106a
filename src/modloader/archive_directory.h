// The member names of the game's archive files: ".afs" stream archives and
// ".one" archives of named members. Only the header and the name list are
// read, never the member data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// AFS: magic "AFS\0", u32 count, count x {u32 offset, u32 size}, then the
// name table's u32 offset and u32 size; the name table holds one 48-byte
// record per member, the name in its first 32 bytes (NUL-ended when shorter).
constexpr uint32_t kAfsMagic = 0x00534641;
constexpr uint32_t kAfsMaxMembers = 0x10000;
constexpr uint32_t kAfsHeaderSize = 8;
constexpr uint32_t kAfsEntrySize = 8;
constexpr uint32_t kAfsNameRecordSize = 48;
constexpr uint32_t kAfsNameSize = 32;

// ONE: a 176-byte header with the u32 member count at 28, then one 56-byte
// entry per member, the name in its first 44 bytes (NUL-ended when shorter);
// the rest of an entry is laid out as a loaded archive's member record.
constexpr uint32_t kOneHeaderSize = 176;
constexpr uint32_t kOneCountOffset = 28;
constexpr uint32_t kOneMaxMembers = 0x4000;
constexpr uint32_t kOneEntrySize = 56;
constexpr uint32_t kOneNameSize = 44;

// Bytes of an archive, read by offset. One reader at a time.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    // The number of bytes there are.
    virtual uint64_t Size() const = 0;
    // Copies `bytes` bytes from `offset` to `dest`; false when they are not
    // all there or cannot be read.
    virtual bool ReadAt(uint64_t offset, void* dest, size_t bytes) = 0;
};

// An archive held in memory (tests, members of other archives).
class MemoryArchiveSource final : public ArchiveSource {
public:
    MemoryArchiveSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* dest, size_t bytes) override;

private:
    const uint8_t* data_;
    size_t size_;
};

// An archive file. Only a regular file is opened: a FIFO or device at the
// path is refused without waiting on it.
class FileArchiveSource final : public ArchiveSource {
public:
    // Whether the file is open; when not, every read fails.
    explicit FileArchiveSource(const std::filesystem::path& path);
    bool IsOpen() const { return stream_.is_open(); }
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* dest, size_t bytes) override;

private:
    std::ifstream stream_;
    uint64_t size_ = 0;
};

// The member names of an AFS archive, lower-cased (ASCII), in archive order.
// False, with `names` empty, when the magic is wrong, the count exceeds
// kAfsMaxMembers, the name table is smaller than 48 bytes per member, or a
// part cannot be read. No state: any thread.
bool ReadAfsMemberNames(ArchiveSource& source, std::vector<std::string>& names);

// The member names of a ONE archive, likewise; false when the header or the
// entries cannot be read or the count exceeds kOneMaxMembers.
bool ReadOneMemberNames(ArchiveSource& source, std::vector<std::string>& names);
