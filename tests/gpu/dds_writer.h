// Writes DDS headers the way the format defines them, for files ImageMagick
// cannot write (the DX10 extension, cube maps, volumes) and for damaged ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace dds_writer {

constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelAlphaPixels = 0x1;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kPixelAlpha = 0x2;
constexpr uint32_t kPixelBump = 0x80000;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kHeaderFlagDepth = 0x800000;

constexpr uint32_t FourCC(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

struct Header {
    uint32_t width = 1, height = 1, depth = 0, mipCount = 0;
    uint32_t headerFlags = 0x1007; // caps, height, width, pixel format
    uint32_t pixelFlags = kPixelRgb;
    uint32_t fourCC = 0;
    uint32_t bits = 32;
    uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    uint32_t caps2 = 0;
    // The DX10 extension, written when `extension` is set.
    bool extension = false;
    uint32_t dxgiFormat = 0;
    uint8_t dimension = 3;
    uint32_t miscFlags = 0;
    uint32_t arraySize = 1;
};

inline void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// The header (128 or 148 bytes) followed by `texels`.
inline std::vector<uint8_t> Write(const Header& header, const std::vector<uint8_t>& texels) {
    std::vector<uint8_t> bytes(header.extension ? 148 : 128, 0);
    PutWord(bytes, 0, 0x20534444);
    PutWord(bytes, 4, 124);
    PutWord(bytes, 8, header.headerFlags);
    PutWord(bytes, 12, header.height);
    PutWord(bytes, 16, header.width);
    PutWord(bytes, 24, header.depth);
    PutWord(bytes, 28, header.mipCount);
    PutWord(bytes, 76, 32);
    PutWord(bytes, 80, header.extension ? kPixelFourCC : header.pixelFlags);
    PutWord(bytes, 84, header.extension ? FourCC("DX10") : header.fourCC);
    PutWord(bytes, 88, header.bits);
    for (int i = 0; i < 4; ++i) PutWord(bytes, 92 + 4 * i, header.masks[i]);
    PutWord(bytes, 108, 0x1000);
    PutWord(bytes, 112, header.caps2);
    if (header.extension) {
        PutWord(bytes, 128, header.dxgiFormat);
        PutWord(bytes, 132, header.dimension);
        PutWord(bytes, 136, header.miscFlags);
        PutWord(bytes, 140, header.arraySize);
    }
    bytes.insert(bytes.end(), texels.begin(), texels.end());
    return bytes;
}

// Texel bytes that each position can be told apart by.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 0) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 131 + (i >> 8) * 7 + seed * 29 + 1);
    return bytes;
}

} // namespace dds_writer
