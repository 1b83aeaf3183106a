/*
 * Pulls the member names out of an archive without loading its members. Both readers fetch a fixed
 * header through an ArchiveSource, check the count against a limit, fetch one block of equal-sized
 * records and hand it to TakeNames. The sources check bounds themselves, so a truncated file ends
 * in Fail, which empties the list.
 */
#include "modloader/archive_directory.h"

#include <cstring>

#include "os/os.h"

namespace {

// Uses memcpy because a field may lie at an unaligned address. The bytes are taken in the host's
// order, so little-endian fields need a little-endian host.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Names of `count` records of `recordSize` bytes, each at most `nameSize`
// bytes up to its first NUL, lower-cased.
void TakeNames(const std::vector<uint8_t>& records, uint32_t count, uint32_t recordSize, uint32_t nameSize,
               std::vector<std::string>& names) {
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(records.data() + size_t(i) * recordSize);
        std::string& lowered = names.emplace_back(name, strnlen(name, nameSize));
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

// Reads `bytes` bytes at `offset` into `out`. The size is checked against the
// source first, so a damaged count never makes a large request.
bool ReadBlock(ArchiveSource& source, uint64_t offset, uint64_t bytes, std::vector<uint8_t>& out) {
    // The offset is tested first so that the subtraction cannot wrap; offset + bytes could.
    if (offset > source.Size() || bytes > source.Size() - offset) return false;
    out.resize(bytes);
    return source.ReadAt(offset, out.data(), bytes);
}

bool Fail(std::vector<std::string>& names) {
    names.clear();
    return false;
}

} // namespace

bool MemoryArchiveSource::ReadAt(uint64_t offset, void* dest, size_t bytes) {
    if (offset > size_ || bytes > size_ - offset) return false;
    if (bytes) std::memcpy(dest, data_ + offset, bytes);
    return true;
}

FileArchiveSource::FileArchiveSource(const std::filesystem::path& path) {
    os::PinnedFile pinned;
    if (!pinned.Pin(path)) return;
    stream_.open(pinned.OpenPath(), std::ios::binary);
    if (!stream_.is_open()) return;
    stream_.seekg(0, std::ios::end);
    const std::streamoff end = stream_.tellg();
    // A failed tellg gives -1; closing the stream makes IsOpen report the failure.
    if (end < 0) {
        stream_.close();
        return;
    }
    size_ = static_cast<uint64_t>(end);
}

bool FileArchiveSource::ReadAt(uint64_t offset, void* dest, size_t bytes) {
    if (!stream_.is_open() || offset > size_ || bytes > size_ - offset) return false;
    // A read that ran past the end leaves failbit set, and seekg does nothing until it is cleared.
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(static_cast<char*>(dest), static_cast<std::streamsize>(bytes));
    return stream_.gcount() == static_cast<std::streamsize>(bytes);
}

bool ReadAfsMemberNames(ArchiveSource& source, std::vector<std::string>& names) {
    names.clear();
    uint8_t header[kAfsHeaderSize];
    if (!source.ReadAt(0, header, sizeof header)) return Fail(names);
    const uint32_t count = LoadU32(header + 4);
    if (LoadU32(header) != kAfsMagic || count > kAfsMaxMembers) return Fail(names);

    uint8_t table[8];
    // The name table's offset and size follow the last entry: with 3 members they lie at 8 + 8 * 3
    // = 32, and the table must then have at least 48 * 3 = 144 bytes.
    if (!source.ReadAt(kAfsHeaderSize + uint64_t(kAfsEntrySize) * count, table, sizeof table)) return Fail(names);
    const uint64_t tableBytes = uint64_t(kAfsNameRecordSize) * count;
    if (LoadU32(table + 4) < tableBytes) return Fail(names);

    std::vector<uint8_t> records;
    if (!ReadBlock(source, LoadU32(table), tableBytes, records)) return Fail(names);
    TakeNames(records, count, kAfsNameRecordSize, kAfsNameSize, names);
    return true;
}

bool ReadOneMemberNames(ArchiveSource& source, std::vector<std::string>& names) {
    names.clear();
    uint8_t header[kOneHeaderSize];
    if (!source.ReadAt(0, header, sizeof header)) return Fail(names);
    const uint32_t count = LoadU32(header + kOneCountOffset);
    // No magic is compared for this format: a file passes when the count is within the limit and
    // the entries fit. A count of 0 succeeds with an empty list.
    if (count > kOneMaxMembers) return Fail(names);

    std::vector<uint8_t> entries;
    if (!ReadBlock(source, kOneHeaderSize, uint64_t(kOneEntrySize) * count, entries)) return Fail(names);
    TakeNames(entries, count, kOneEntrySize, kOneNameSize, names);
    return true;
}
