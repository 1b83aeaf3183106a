// The demo game's textures, in the console's own layouts: a swizzled
// A8R8G8B8 texture with non-square mip levels, a 64x64 DXT1 texture and a
// swizzled P8 texture with its palette. The build-time writer (tools/) lays
// them out with its own swizzle; the texels every level should show are
// given here, so tests can check what the host makes of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace demo {

constexpr const char* kTextureFile = "data/textures.bin";
constexpr const char* kTextureFileGuestPath = "D:\\Data\\Textures.bin";

// textures.bin: a header, `textureCount` records, then each texture's data
// (its levels one after another, as the console keeps them) and palette.
constexpr uint32_t kTextureMagic = 0x58545754; // "TWTX"
struct TextureFileHeader {
    uint32_t magic;
    uint32_t textureCount;
    uint32_t reserved[2];
};
static_assert(sizeof(TextureFileHeader) == 16);

struct TextureRecord {
    uint32_t format; // the Xbox Format header word (dimensionality, format code, mip levels)
    uint32_t size;   // the Xbox Size header word: 0 (not a linear texture)
    uint16_t width, height, depth, reserved;
    uint32_t dataOffset; // from the start of the file
    uint32_t dataSize;
    uint32_t paletteOffset; // A8R8G8B8 colours; 0 when the texture has no palette
    uint32_t paletteEntries;
};
static_assert(sizeof(TextureRecord) == 32);

enum DemoTexture : uint32_t {
    kArgbTexture = 0, // 32x16 A8R8G8B8, swizzled, 6 levels down to 1x1
    kDxt1Texture = 1, // 64x64 DXT1, one level
    kP8Texture = 2,   // 16x16 P8, swizzled, 256 palette entries
    kTextureCount = 3,
};

struct TextureShape {
    uint32_t formatCode;
    uint32_t width, height, levels;
};
// clang-format off
constexpr TextureShape kTextureShapes[kTextureCount] = {
    {0x06, 32, 16, 6},
    {0x0C, 64, 64, 1},
    {0x0B, 16, 16, 1},
};
// clang-format on
constexpr uint32_t kTwoDimensional = 2; // the Format word's dimensionality of a 2D texture
constexpr uint32_t kPaletteEntries = 256;

// The demo's button texture: 16x16 A8R8G8B8, one level, one colour (so its
// swizzled texels are its linear ones). It is made in code, not read from
// the file; the program's controller-icon packs are keyed to it
// (tools/make_icon_packs.cpp).
constexpr uint32_t kButtonSide = 16;
constexpr uint32_t kButtonTexel = 0xFF3050D0;
constexpr uint32_t kButtonFormatCode = 0x06;

inline uint32_t TextureFormatWord(DemoTexture texture) {
    const TextureShape& s = kTextureShapes[texture];
    return kTwoDimensional << 4 | s.formatCode << 8 | s.levels << 16;
}

// The P8 texture's palette and indices.
inline uint32_t PaletteColor(uint32_t index) {
    return 0xFF000000u | index << 16 | (255 - index) << 8 | ((index * 37) & 0xFF);
}
inline uint8_t PaletteIndex(uint32_t x, uint32_t y) {
    return static_cast<uint8_t>(x * 16 + y);
}

// The DXT1 texture: every 4x4 block has two colour end points (R5G6B5) and
// uses only indices 0 and 1, which decode to the end points exactly.
inline uint16_t Dxt1Endpoint(uint32_t blockX, uint32_t blockY, uint32_t which) {
    uint32_t r = which ? 31 - blockX * 2 : blockX * 2;
    uint32_t g = which ? 63 - blockY * 4 : blockY * 4;
    uint32_t b = (blockX + blockY + which * 16) & 31;
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}
inline uint32_t Dxt1Index(uint32_t x, uint32_t y) {
    return (x + y + x / 4) & 1;
}
inline uint32_t ExpandR5G6B5(uint16_t c) {
    uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// The colour (0xAARRGGBB) texel (x, y) of `level` shows.
inline uint32_t TextureTexel(DemoTexture texture, uint32_t level, uint32_t x, uint32_t y) {
    switch (texture) {
    case kArgbTexture:
        return (0xFFu - level * 0x11) << 24 | ((x * 8 + level * 3) & 0xFF) << 16 | ((y * 16 + level * 5) & 0xFF) << 8 |
               (((x ^ y) * 7 + level * 0x29) & 0xFF);
    case kDxt1Texture: return ExpandR5G6B5(Dxt1Endpoint(x / 4, y / 4, Dxt1Index(x, y)));
    case kP8Texture: return PaletteColor(PaletteIndex(x, y));
    case kTextureCount: break;
    }
    return 0;
}

// Position of texel (x, y) in a swizzled w x h level: the coordinates' bits
// interleaved from bit 0 upwards, x first, a side that has run out of bits
// taking none.
inline uint32_t SwizzledPosition(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    uint32_t position = 0, bit = 0;
    for (uint32_t shift = 0; (1u << shift) < w || (1u << shift) < h; ++shift) {
        if ((1u << shift) < w) position |= ((x >> shift) & 1) << bit++;
        if ((1u << shift) < h) position |= ((y >> shift) & 1) << bit++;
    }
    return position;
}

template <typename Texel>
void AppendBytes(std::vector<uint8_t>& out, const std::vector<Texel>& texels) {
    size_t at = out.size();
    out.resize(at + texels.size() * sizeof(Texel));
    std::memcpy(out.data() + at, texels.data(), texels.size() * sizeof(Texel));
}

// The texture's levels as the console keeps them.
inline std::vector<uint8_t> TextureData(DemoTexture texture) {
    const TextureShape& s = kTextureShapes[texture];
    std::vector<uint8_t> data;
    for (uint32_t level = 0; level < s.levels; ++level) {
        uint32_t w = s.width >> level ? s.width >> level : 1;
        uint32_t h = s.height >> level ? s.height >> level : 1;
        if (texture == kDxt1Texture) {
            std::vector<uint16_t> blocks; // {colour 0, colour 1, indices low, indices high}
            for (uint32_t by = 0; by < (h + 3) / 4; ++by) {
                for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
                    uint32_t indices = 0;
                    for (uint32_t i = 0; i < 16; ++i) indices |= Dxt1Index(bx * 4 + i % 4, by * 4 + i / 4) << (2 * i);
                    blocks.insert(blocks.end(), {Dxt1Endpoint(bx, by, 0), Dxt1Endpoint(bx, by, 1),
                                                 static_cast<uint16_t>(indices), static_cast<uint16_t>(indices >> 16)});
                }
            }
            AppendBytes(data, blocks);
        } else if (texture == kP8Texture) {
            std::vector<uint8_t> indices(w * h);
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x) indices[SwizzledPosition(x, y, w, h)] = PaletteIndex(x, y);
            }
            AppendBytes(data, indices);
        } else {
            std::vector<uint32_t> texels(w * h);
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x)
                    texels[SwizzledPosition(x, y, w, h)] = TextureTexel(texture, level, x, y);
            }
            AppendBytes(data, texels);
        }
    }
    return data;
}

inline std::vector<uint8_t> MakeTextureFile() {
    std::vector<uint8_t> file(sizeof(TextureFileHeader) + kTextureCount * sizeof(TextureRecord));
    TextureFileHeader header {kTextureMagic, kTextureCount, {0, 0}};
    std::memcpy(file.data(), &header, sizeof header);
    for (uint32_t t = 0; t < kTextureCount; ++t) {
        const auto texture = static_cast<DemoTexture>(t);
        const TextureShape& s = kTextureShapes[t];
        std::vector<uint8_t> data = TextureData(texture);
        TextureRecord record {TextureFormatWord(texture),
                              0,
                              static_cast<uint16_t>(s.width),
                              static_cast<uint16_t>(s.height),
                              1,
                              0,
                              static_cast<uint32_t>(file.size()),
                              static_cast<uint32_t>(data.size()),
                              0,
                              0};
        AppendBytes(file, data);
        if (texture == kP8Texture) {
            std::vector<uint32_t> palette(kPaletteEntries);
            for (uint32_t i = 0; i < kPaletteEntries; ++i) palette[i] = PaletteColor(i);
            record.paletteOffset = static_cast<uint32_t>(file.size());
            record.paletteEntries = kPaletteEntries;
            AppendBytes(file, palette);
        }
        std::memcpy(file.data() + sizeof header + t * sizeof record, &record, sizeof record);
    }
    return file;
}

} // namespace demo
