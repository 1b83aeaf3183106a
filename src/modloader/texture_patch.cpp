/*
 * Builds the new bytes of a dictionary member: fetch the base, parse it, merge the added textures,
 * then write the whole chunk tree again. The base comes from a replacement file or from guest
 * memory, where a packed member first passes through the LZ77 unpacker. The final size is worked
 * out before the output is allocated, and the inputs and guest memory are only read. A null result
 * covers both having nothing to add and a failure, so a caller cannot tell these apart by the
 * pointer.
 */
#include "modloader/texture_patch.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/log.h"
#include "os/os.h"
#include "runtime/guest_memory.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "Mod Loader";

// Long copies reach this far back at most; short copies 256.
constexpr uint32_t kLongWindow = 8192;
constexpr uint32_t kShortWindow = 256;
// The struct chunk's data: u16 count, u16 device id.
constexpr uint32_t kStructDataSize = 4;
// Grown output is never reserved beyond this up front (a damaged record may
// claim 4 GiB); past it the buffer grows as bytes arrive.
constexpr uint32_t kMaxUnpackReserve = 64u << 20;

// The packed stream, read byte by byte, with its control bits.
class PackedReader {
public:
    explicit PackedReader(std::span<const uint8_t> input) : input_(input) {}

    // Control bits and data bytes share one stream, and a control byte is fetched only when a bit
    // is asked for and none is left. The order of Bit and Byte calls thus decides which byte is
    // control: loading the next eight bits early would swallow a data byte.
    bool Bit(uint32_t& bit) {
        if (bitsLeft_ == 0) {
            if (!Byte(control_)) return false;
            bitsLeft_ = 8;
        }
        bit = control_ & 1;
        control_ >>= 1;
        --bitsLeft_;
        return true;
    }

    bool Byte(uint32_t& byte) {
        if (next_ >= input_.size()) return false;
        byte = input_[next_++];
        return true;
    }

private:
    std::span<const uint8_t> input_;
    size_t next_ = 0;
    uint32_t control_ = 0;
    int bitsLeft_ = 0;
};

// Returns false in every case so that callers can write `return Fail(...)`; `why` may be null.
bool Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// `size` counts the data after the header, not the 12 bytes written here.
void PutChunkHeader(std::vector<uint8_t>& out, uint32_t type, uint32_t size, uint32_t version) {
    PutU32(out, type);
    PutU32(out, size);
    PutU32(out, version);
}

// The base dictionary's bytes: the replacement file, or the member in guest
// memory. False (logged where the caller must tell) when there is none.
bool ReadBase(std::string_view archiveName, const ReplaceEntry* replacement, const uint8_t* guestBase,
              const ArchiveMemberView& member, const std::string& displayName, std::vector<uint8_t>& base) {
    if (replacement) {
        std::string contents;
        if (!os::ReadRegularFile(replacement->path, kModDictionaryFileLimit, contents)) return false;
        base.assign(contents.begin(), contents.end());
        return true;
    }
    // The member's size is its unpacked size. The packed length is not known here, so the unpacker
    // runs until the end code.
    if (member.flags & loaded_archive::kMemberCompressed) {
        if (UnpackArchiveMember(guestBase, member.data, member.size, base)) return true;
        LogError(kLogName, "[{}] {}: could not unpack the original file", archiveName, displayName);
        return false;
    }
    // Added in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass the test.
    if (uint64_t(member.data) + member.size > kGuestMemorySize) {
        LogError(kLogName, "[{}] {}: can't add textures, {}", archiveName, displayName,
                 "the member lies outside guest memory");
        return false;
    }
    base.assign(guestBase + member.data, guestBase + member.data + member.size);
    return true;
}

} // namespace

// Each round reads one control bit: 1 is a literal, 0 a copy, whose next bit picks the long (1) or
// short (0) form. On failure `out` keeps the bytes produced so far, so callers must go by the
// return value.
bool UnpackArchiveMember(std::span<const uint8_t> input, uint32_t size, std::vector<uint8_t>& out, std::string* why) {
    out.clear();
    out.reserve(std::min(size, kMaxUnpackReserve));
    PackedReader in(input);
    const std::string ended = "the packed data ends before its end code";
    for (;;) {
        uint32_t bit = 0;
        if (!in.Bit(bit)) return Fail(why, ended);
        if (bit) {
            uint32_t literal = 0;
            // Tested before the push, as the copy test below is, so `out` does not grow past
            // `size`.
            if (out.size() == size) return Fail(why, "a literal goes past the unpacked size");
            if (!in.Byte(literal)) return Fail(why, ended);
            out.push_back(uint8_t(literal));
            continue;
        }
        uint32_t count = 0;
        uint32_t distance = 0;
        if (!in.Bit(bit)) return Fail(why, ended);
        if (bit) {
            uint32_t low = 0, high = 0;
            if (!in.Byte(low) || !in.Byte(high)) return Fail(why, ended);
            const uint32_t word = low | (high << 8);
            // A zero word is the end code, and it counts as success only when exactly `size` bytes
            // are out. This takes away one copy form: at the full distance of 8192 only the counts
            // 3 to 9 from the low bits remain.
            if (word == 0) {
                if (out.size() == size) return true;
                return Fail(why, "the end code comes after " + std::to_string(out.size()) + " of " +
                                     std::to_string(size) + " bytes");
            }
            // The upper 13 bits give the distance, the lower 3 the count. Bytes FA FF make 0xFFFA:
            // distance 8192 - 8191 = 1 and count 2 + 2 = 4, so the last byte is repeated four
            // times.
            distance = kLongWindow - (word >> 3);
            count = word & 7;
            // Low bits of 0 mean the count follows in a byte of its own, where 0 stands for 1 and
            // 255 for 256.
            if (count == 0) {
                if (!in.Byte(count)) return Fail(why, ended);
                count += 1;
            } else {
                count += 2;
            }
        } else {
            uint32_t a = 0, b = 0, c = 0;
            // The two count bits must be taken before the distance byte, since fetching a bit may
            // itself consume a stream byte.
            if (!in.Bit(a) || !in.Bit(b) || !in.Byte(c)) return Fail(why, ended);
            // Bits 1 and 0 give a count of 4; a byte of 255 gives distance 1, a byte of 0 distance
            // 256.
            count = 2 * a + b + 2;
            distance = kShortWindow - c;
        }
        // The distance is at least 1 in both forms, so after this test the copy starts on a byte
        // that exists.
        if (distance > out.size()) return Fail(why, "a copy reaches before the first byte");
        if (uint64_t(out.size()) + count > size) return Fail(why, "a copy goes past the unpacked size");
        // One byte at a time: a copy may overlap the bytes it produces.
        const size_t start = out.size() - distance;
        // With "ab" at the end, distance 2 and count 5 append "ababa": the later bytes are ones
        // this loop has just written. A block copy would read them too soon.
        for (uint32_t k = 0; k < count; ++k) out.push_back(out[start + k]);
    }
}

bool UnpackArchiveMember(const uint8_t* guestBase, uint32_t address, uint32_t size, std::vector<uint8_t>& out,
                         std::string* why) {
    const size_t available = static_cast<size_t>(kGuestMemorySize - address);
    return UnpackArchiveMember(std::span<const uint8_t>(guestBase + address, available), size, out, why);
}

SharedBytes PatchTextureDictionary(std::string_view archiveName, const ReplaceEntry* replacement,
                                   const uint8_t* guestBase, const ArchiveMemberView& member,
                                   std::span<const ReplaceEntry* const> additions) {
    if (additions.empty()) return nullptr;
    // Falls back on the last addition's member name, which needs the list to be non-empty, as
    // tested above.
    const std::string displayName = replacement ? replacement->path.string() : additions.back()->name;
    std::vector<uint8_t> base;
    if (!ReadBase(archiveName, replacement, guestBase, member, displayName, base)) return nullptr;

    TextureDictionary dictionary;
    std::string message;
    if (!ReadTextureDictionary(base.data(), base.size(), dictionary, message)) {
        LogError(kLogName, "[{}] {}: can't add textures, {}", archiveName, displayName, message);
        return nullptr;
    }
    base = {}; // the dictionary holds copies of what is kept

    // Only appended textures count as added: a base of 10 with one replaced and two new ones is
    // reported as 12 textures, 2 added.
    const size_t before = dictionary.textures.size();
    for (const ReplaceEntry* addition : additions) {
        for (const TextureNative& added : addition->addedTextures) {
            // Both names were lower-cased by the reader, so plain equality ignores ASCII case. The
            // search also covers textures appended by earlier additions: when two mods bring the
            // same new name, the later data takes the earlier one's place and no duplicate arises.
            auto same = std::find_if(dictionary.textures.begin(), dictionary.textures.end(),
                                     [&](const TextureNative& t) { return t.name == added.name; });
            if (same == dictionary.textures.end()) {
                dictionary.textures.push_back(added);
                continue;
            }
            LogSuccess(kLogName, "[{}] {}: texture {} replaced", archiveName, addition->name, added.name);
            same->data = added.data;
        }
    }

    // Sizes in 64 bits: the result must fit the chunk's u32 size and the
    // member record's u32 size.
    uint64_t texturesSize = 0;
    for (const TextureNative& texture : dictionary.textures) texturesSize += texture.data.size();
    // A base without an extension still gets an empty one of 12 bytes. This must agree with what
    // is written at the end, or the size in the header would be wrong.
    const uint64_t extensionSize = dictionary.extension.empty() ? kChunkHeaderSize : dictionary.extension.size();
    // With 1000 bytes of textures and no extension this is 12 + 4 + 1000 + 12 = 1028, and the
    // total with the outer header is 1040.
    const uint64_t chunkSize = kChunkHeaderSize + kStructDataSize + texturesSize + extensionSize;
    const uint64_t total = kChunkHeaderSize + chunkSize;
    if (total > std::numeric_limits<uint32_t>::max()) {
        LogError(kLogName, "[{}] {}: can't add textures, {}", archiveName, displayName,
                 "the dictionary would grow beyond 4 GiB");
        return nullptr;
    }

    auto out = std::make_shared<std::vector<uint8_t>>();
    out->reserve(static_cast<size_t>(total));
    // The new headers take the base's version stamp, while each texture chunk keeps the stamp it
    // came with.
    PutChunkHeader(*out, kChunkTextureDictionary, uint32_t(chunkSize), dictionary.version);
    PutChunkHeader(*out, kChunkStruct, kStructDataSize, dictionary.version);
    PutU16(*out, uint16_t(dictionary.textures.size()));
    PutU16(*out, dictionary.deviceId);
    for (const TextureNative& texture : dictionary.textures)
        out->insert(out->end(), texture.data.begin(), texture.data.end());
    if (dictionary.extension.empty()) PutChunkHeader(*out, kChunkExtension, 0, dictionary.version);
    else out->insert(out->end(), dictionary.extension.begin(), dictionary.extension.end());

    LogSuccess(kLogName, "[{}] {}: {} textures, {} added by mods", archiveName, displayName, dictionary.textures.size(),
               dictionary.textures.size() - before);
    return out;
}
