/*
 * Builds texture dictionaries and two kinds of archive in memory, returning each as one byte
 * vector. Dictionaries are nested from the inside out: each payload is finished first, then
 * WriteChunk puts its size in front. The archive writers instead reserve their tables at full
 * size, then append member data and fill in offsets as they go. They store member bytes exactly as
 * given, so a caller who wants compressed members runs PackArchiveMember on the data first.
 */
#include "archive_writer.h"

#include <algorithm>
#include <cstring>

namespace {

// Overwrites four bytes that must already exist, since nothing here grows the vector. The bytes go
// out in the host's order, which matches the magics' spelling on a little-endian machine.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    std::memcpy(out.data() + at, &v, sizeof v);
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    const size_t at = out.size();
    out.resize(at + 4);
    PutU32(out, at, v);
}

void AppendU16(std::vector<uint8_t>& out, uint16_t v) {
    const size_t at = out.size();
    out.resize(at + 2);
    std::memcpy(out.data() + at, &v, sizeof v);
}

// `name` in a field of `size` bytes, NUL-padded, cut when longer.
void PutName(std::vector<uint8_t>& out, size_t at, const std::string& name, size_t size) {
    // Writes no padding itself: the NULs are the zeros the vector was sized with, so the field
    // must be untouched before this. A name that fills the field has no terminator.
    std::memcpy(out.data() + at, name.data(), std::min(name.size(), size));
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

constexpr uint32_t kStruct = 0x01;
constexpr uint32_t kExtension = 0x03;
constexpr uint32_t kTextureNative = 0x15;
constexpr uint32_t kDictionary = 0x16;

constexpr size_t kTextureNameSize = 32;
constexpr uint32_t kTextureFilter = 0x1102; // linear filtering, wrapped addressing

constexpr uint32_t kOneMagic = 0x4E4F5754; // "TWON"
constexpr size_t kOneHeaderSize = 176;
constexpr size_t kOneCountOffset = 28;
constexpr size_t kOneEntrySize = 56;
constexpr size_t kOneNameSize = 44;

constexpr uint32_t kAfsMagic = 0x00534641; // "AFS\0"
constexpr size_t kAfsRecordSize = 48;
constexpr size_t kAfsNameSize = 32;
constexpr size_t kAfsAlignment = 0x800;

size_t AlignUp(size_t v, size_t a) {
    return (v + a - 1) / a * a;
}

} // namespace

// The stored size counts the payload only, not the 12 header bytes, so a chunk with an empty
// payload is 12 bytes long and says 0.
std::vector<uint8_t> WriteChunk(uint32_t type, uint32_t version, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    out.reserve(12 + data.size());
    AppendU32(out, type);
    AppendU32(out, static_cast<uint32_t>(data.size()));
    AppendU32(out, version);
    Append(out, data);
    return out;
}

std::vector<uint8_t> WriteTextureNative(const DictionaryTexture& texture, uint32_t version) {
    std::vector<uint8_t> fields(8 + kTextureNameSize);
    PutU32(fields, 0, texture.platform);
    PutU32(fields, 4, kTextureFilter);
    PutName(fields, 8, texture.name, kTextureNameSize);
    std::vector<uint8_t> body = WriteChunk(kStruct, version, fields);
    Append(body, texture.pixels);
    return WriteChunk(kTextureNative, version, body);
}

// The count is written as the spec gives it and is not compared with the number of children.
std::vector<uint8_t> WriteTextureDictionary(const DictionarySpec& spec) {
    std::vector<uint8_t> counts;
    AppendU16(counts, spec.countField);
    AppendU16(counts, spec.deviceId);
    std::vector<uint8_t> body = WriteChunk(kStruct, spec.version, counts);
    for (const std::vector<uint8_t>& child : spec.children) Append(body, child);
    return WriteChunk(kDictionary, spec.version, body);
}

std::vector<uint8_t> WriteSimpleDictionary(const std::vector<DictionaryTexture>& textures, uint32_t version) {
    DictionarySpec spec;
    spec.version = version;
    spec.countField = static_cast<uint16_t>(textures.size());
    for (const DictionaryTexture& t : textures) spec.children.push_back(WriteTextureNative(t, version));
    // The closing extension chunk is a child too, but the count above covers textures only.
    spec.children.push_back(WriteChunk(kExtension, version, {}));
    return WriteTextureDictionary(spec);
}

std::vector<uint8_t> WriteOneArchive(const std::vector<ArchiveMember>& members, ArchiveLayout* layout) {
    std::vector<uint8_t> out(kOneHeaderSize + kOneEntrySize * members.size());
    PutU32(out, 0, kOneMagic);
    PutU32(out, 4, 1);
    PutU32(out, kOneCountOffset, static_cast<uint32_t>(members.size()));
    for (size_t i = 0; i < members.size(); ++i) {
        const size_t entry = kOneHeaderSize + kOneEntrySize * i;
        PutName(out, entry, members[i].name, kOneNameSize);
        PutU32(out, entry + 44, static_cast<uint32_t>(members[i].data.size()));
        // The offset is the vector's current end, so it must be taken before the member is
        // appended. With two members the first starts at 176 + 2 * 56 = 288.
        PutU32(out, entry + 48, static_cast<uint32_t>(out.size()));
        PutU32(out, entry + 52, members[i].flags);
        Append(out, members[i].data);
    }
    if (layout) *layout = {static_cast<uint32_t>(kOneCountOffset), static_cast<uint32_t>(kOneHeaderSize), 0};
    return out;
}

std::vector<uint8_t> WriteAfsArchive(const std::vector<ArchiveMember>& members, ArchiveLayout* layout) {
    // Offset of the word pair that locates the name table, just after the 8-byte header and one
    // offset and size pair per member. Two members put it at 24, and the first data at 2048.
    const size_t tableWord = 8 + 8 * members.size();
    std::vector<uint8_t> out(AlignUp(tableWord + 8, kAfsAlignment));
    PutU32(out, 0, kAfsMagic);
    PutU32(out, 4, static_cast<uint32_t>(members.size()));
    for (size_t i = 0; i < members.size(); ++i) {
        PutU32(out, 8 + 8 * i, static_cast<uint32_t>(out.size()));
        PutU32(out, 12 + 8 * i, static_cast<uint32_t>(members[i].data.size()));
        Append(out, members[i].data);
        // Padding after each member keeps the next offset, and finally the name table, on a 2048
        // boundary: 3000 bytes at 2048 end at 5048, so the next member starts at 6144.
        out.resize(AlignUp(out.size(), kAfsAlignment));
    }
    const size_t table = out.size();
    PutU32(out, tableWord, static_cast<uint32_t>(table));
    PutU32(out, tableWord + 4, static_cast<uint32_t>(kAfsRecordSize * members.size()));
    out.resize(table + kAfsRecordSize * members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const size_t record = table + kAfsRecordSize * i;
        PutName(out, record, members[i].name, kAfsNameSize);
        // Date fields: 2024-01-01 00:00:00.
        const uint16_t date[6] = {2024, 1, 1, 0, 0, 0};
        std::memcpy(out.data() + record + kAfsNameSize, date, sizeof date);
        PutU32(out, record + 44, static_cast<uint32_t>(members[i].data.size()));
    }
    if (layout) *layout = {4, static_cast<uint32_t>(tableWord), static_cast<uint32_t>(table)};
    return out;
}

// ------------------------------------------------------------------ packing

namespace {

// Interleaves flag bits with whole bytes in one stream. A control byte is reserved only when a bit
// needs it, so it stands before the data bytes written after that bit, and a reader must fetch it
// equally late.
class PackWriter {
public:
    void Bit(uint32_t bit) {
        if (bitsUsed_ == 8) {
            controlAt_ = out_.size();
            out_.push_back(0);
            bitsUsed_ = 0;
        }
        // Bits fill from the lowest up. The control byte is reached by index because Byte may have
        // reallocated the vector since it was reserved.
        out_[controlAt_] |= uint8_t((bit & 1) << bitsUsed_);
        ++bitsUsed_;
    }
    void Byte(uint32_t byte) { out_.push_back(uint8_t(byte)); }
    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
    size_t controlAt_ = 0;
    // Starts as full, so the first Bit opens a control byte.
    int bitsUsed_ = 8;
};

} // namespace

// Greedy: each position takes the longest earlier match, then a code ends the stream. Empty input
// gives just that code, the bytes 2, 0, 0.
std::vector<uint8_t> PackArchiveMember(const std::vector<uint8_t>& data) {
    constexpr size_t kLongReach = 8191; // 8192 with the extra-byte form would be the end code
    constexpr size_t kShortReach = 256;
    constexpr size_t kLongest = 256;
    PackWriter w;
    size_t i = 0;
    while (i < data.size()) {
        size_t bestLength = 0, bestDistance = 0;
        for (size_t distance = 1; distance <= std::min(i, kLongReach); ++distance) {
            size_t length = 0;
            // A match may run past i into the bytes it is itself producing: in "aaaaa", position 1
            // matches 4 bytes at distance 1.
            while (length < kLongest && i + length < data.size() && data[i + length] == data[i - distance + length])
                ++length;
            // Strictly longer, so equal lengths keep the nearest distance, which gives the short
            // form its best chance.
            if (length > bestLength) {
                bestLength = length;
                bestDistance = distance;
            }
        }
        // Short form: two zero bits, length - 2 in two bits, high bit first, and one distance
        // byte. Length 4 at distance 1 gives bits 0, 0, 1, 0 and byte 255.
        if (bestLength >= 2 && bestLength <= 5 && bestDistance <= kShortReach) {
            const size_t n = bestLength - 2;
            w.Bit(0);
            w.Bit(0);
            w.Bit(uint32_t(n >> 1));
            w.Bit(uint32_t(n & 1));
            w.Byte(uint32_t(kShortReach - bestDistance));
        } else if (bestLength >= 3) {
            const uint32_t high = uint32_t(8192 - bestDistance) << 3;
            w.Bit(0);
            w.Bit(1);
            // The low three bits hold length - 2 for lengths 3 to 9; zero there announces an extra
            // length byte. Distance 300 with length 5 gives 7892 * 8 + 3 = 0xF6A3, stored as A3
            // F6.
            const uint32_t word = bestLength <= 9 ? high | uint32_t(bestLength - 2) : high;
            w.Byte(word & 0xFF);
            w.Byte(word >> 8);
            if (bestLength > 9) w.Byte(uint32_t(bestLength - 1));
        } else {
            // Also reached by a two-byte match beyond 256, which neither form can hold, so the
            // step must drop back to one byte.
            bestLength = 1;
            w.Bit(1);
            w.Byte(data[i]);
        }
        i += bestLength;
    }
    w.Bit(0);
    w.Bit(1);
    w.Byte(0);
    w.Byte(0);
    return w.Take();
}
