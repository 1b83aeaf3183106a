/*
 * Finds the parts of a texture dictionary by walking its chunks, and copies them out on request.
 * ReadTextureDictionaryLayout does all the checking and yields offsets; ReadTextureDictionary
 * calls it first and then copies from those offsets without further tests. Any new check therefore
 * belongs in the layout reader, where both callers get it.
 */
#include "modloader/texture_dictionary.h"

#include <algorithm>
#include <cstring>

#include <fmt/core.h>

namespace {

// Copied with memcpy because a chunk may start at an unaligned address. The bytes are taken in the
// host's order.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint16_t LoadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The minimum a dictionary has: its header, a struct header and 4 bytes of it.
constexpr size_t kDictionaryMinSize = 28;
// Two 12-byte headers and the u16 texture count come before it: 12 + 12 + 2 = 26. The count itself
// is not used; the chunks found decide.
constexpr size_t kDeviceIdOffset = 26;

std::string LowerCasedName(const uint8_t* bytes) {
    // A name may fill all 32 bytes with no zero after it, so the length must be bounded.
    const size_t length = strnlen(reinterpret_cast<const char*>(bytes), kTextureNameSize);
    std::string name(reinterpret_cast<const char*>(bytes), length);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

} // namespace

bool ReadTextureDictionaryLayout(const uint8_t* data, size_t size, TextureDictionaryLayout& out, std::string& message) {
    out = TextureDictionaryLayout {};
    auto fail = [&](std::string reason) {
        out = TextureDictionaryLayout {};
        message = std::move(reason);
        return false;
    };
    // The size test has to come first: it keeps the three loads after it inside the data.
    if (size < kDictionaryMinSize || LoadU32(data) != kChunkTextureDictionary ||
        LoadU32(data + kChunkHeaderSize) != kChunkStruct || LoadU32(data + kChunkHeaderSize + 4) < 4)
        return fail("not a texture dictionary");

    out.version = LoadU32(data + 8);
    out.deviceId = LoadU16(data + kDeviceIdOffset);
    // Sums in 64 bits: a size near 4 GiB must not wrap past the bounds check.
    const uint64_t end = std::min<uint64_t>(kChunkHeaderSize + uint64_t(LoadU32(data + 4)), size);
    // The first child after the struct: with the usual 4 bytes of struct data, 24 + 4 = 28. A
    // struct size past `end` skips the loop and gives a dictionary without textures.
    uint64_t position = 2 * kChunkHeaderSize + uint64_t(LoadU32(data + kChunkHeaderSize + 4));
    while (position + kChunkHeaderSize <= end) {
        const uint8_t* chunk = data + position;
        const uint32_t type = LoadU32(chunk);
        const uint32_t chunkSize = LoadU32(chunk + 4);
        const uint64_t chunkEnd = position + kChunkHeaderSize + chunkSize;
        if (chunkEnd > end) return fail("chunk goes past the end of the file");
        if (type == kChunkExtension) {
            out.extensionOffset = size_t(position);
            out.extensionSize = size_t(chunkEnd - position);
        } else if (type == kChunkTextureNative) {
            // The minimum of 52 data bytes makes the fixed-offset reads below fit, since the name
            // ends at 32 + 32 = 64, which is 12 + 52.
            if (chunkSize < kTextureNativeMinSize || LoadU32(chunk + kChunkHeaderSize) != kChunkStruct)
                return fail("broken texture chunk");
            const uint32_t platform = LoadU32(chunk + kTexturePlatformOffset);
            if (platform != kPlatformXbox)
                return fail(fmt::format("texture is not Xbox platform (platform {})", platform));
            out.textures.push_back(
                {LowerCasedName(chunk + kTextureNameOffset), size_t(position), size_t(chunkEnd - position)});
        }
        position = chunkEnd;
    }
    return true;
}

bool ReadTextureDictionary(const uint8_t* data, size_t size, TextureDictionary& out, std::string& message) {
    out = TextureDictionary {};
    TextureDictionaryLayout layout;
    if (!ReadTextureDictionaryLayout(data, size, layout, message)) return false;
    out.version = layout.version;
    out.deviceId = layout.deviceId;
    out.textures.reserve(layout.textures.size());
    for (TextureChunkPlace& place : layout.textures)
        out.textures.push_back({std::move(place.name), {data + place.offset, data + place.offset + place.size}});
    // Without an extension chunk both offset and size are 0, so this assigns an empty range.
    out.extension.assign(data + layout.extensionOffset, data + layout.extensionOffset + layout.extensionSize);
    return true;
}
