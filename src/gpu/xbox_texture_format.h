// The console's texture formats: one row per Xbox format code with its size
// and storage, the host format a guest texture gets, and the fields of the
// texture's Format header word. Tables and pure functions; any thread.
#pragma once

#include <cstdint>

#include "plume/render_types.h"

enum class XboxTextureStorage : uint8_t {
    None = 0, // empty rows
    Swizzled = 1,
    Linear = 2,
    Compressed = 3,
};

enum class XboxTextureUsage : uint8_t {
    None = 0,
    Texture = 1,
    RenderTarget = 2,
    DepthBuffer = 3,
};

// How a texel's components lie in memory. None for the depth formats (and
// the empty rows): the host never reads their components.
enum class XboxComponentEncoding : uint8_t {
    None = 0,
    L8,
    AL8,
    A1R5G5B5,
    X1R5G5B5,
    A4R4G4B4,
    R5G6B5,
    A8R8G8B8,
    X8R8G8B8,
    PaletteIndex8, // 8-bit index into 256 A8R8G8B8 colours
    DXT1,
    DXT3,
    DXT5,
    R8B8,
    G8B8,
    A8,
    A8L8,
    YUY2,
    UYVY,
    L6V5U5,
    V8U8,
    L16,
    V16U16,
    R5G5B5A1,
    R4G4B4A4,
    A8B8G8R8,
    B8G8R8A8,
    R8G8B8A8,
};

struct XboxFormatInfo {
    uint32_t code;         // the row's own format code
    const char* name;      // "A8R8G8B8"; null for empty rows
    uint32_t bitsPerTexel; // per texel on average for the block formats; 0 for empty rows
    XboxTextureStorage storage;
    XboxTextureUsage usage;
    XboxComponentEncoding encoding;
    uint32_t d3d9Format;        // the matching desktop Direct3D 9 format (D3DFORMAT), 0 for empty rows
    const char* conversionNote; // "X_D3DFMT_AL8 -> D3DFMT_L8" where the host format differs; else null
};

// Rows for the codes 0x00-0x41 (bits 8-15 of the Format word).
constexpr uint32_t kXboxFormatTableSize = 0x42;
extern const XboxFormatInfo XboxFormatTable[kXboxFormatTableSize];

// Format codes the render core names.
constexpr uint32_t kXboxFormatP8 = 0x0B;
constexpr uint32_t kXboxFormatDXT1 = 0x0C;
// A code outside the table that host records use for 16-bit unsigned data.
constexpr uint32_t kXboxFormatHostR16Uint = 101;

// The row of `code`, or null for a code past the table (an unknown format:
// 16 bits, linear, no usage, no conversion).
const XboxFormatInfo* FindXboxFormat(uint32_t code);

// Bits per texel as uploads count them: the row's, or 16 for an empty row
// and a code past the table.
uint32_t XboxFormatBitsPerTexel(uint32_t code);

// Storage as uploads treat it: the row's, linear for a code past the table.
XboxTextureStorage XboxFormatStorage(uint32_t code);

// Bytes of one 4x4 block of a compressed format: 8 for DXT1, 16 for the others.
uint32_t XboxFormatBlockBytes(uint32_t code);

// The host format a guest texture of `code` is created with.
plume::RenderFormat XboxFormatToRenderFormat(uint32_t code);

// Fields of a texture's Format header word (Xbox resource header word 3).
inline bool XboxFormatWordIsCubeMap(uint32_t formatWord) {
    return formatWord & (1u << 2);
}
inline uint32_t XboxFormatWordDimensionality(uint32_t formatWord) {
    return (formatWord >> 4) & 0xF;
}
inline uint32_t XboxFormatWordCode(uint32_t formatWord) {
    return (formatWord >> 8) & 0xFF;
}
inline uint32_t XboxFormatWordMipLevels(uint32_t formatWord) {
    return (formatWord >> 16) & 0xF;
}
// A Format word from its fields (tests and the demo's data).
constexpr uint32_t MakeXboxFormatWord(uint32_t code, uint32_t mipLevels, uint32_t dimensionality, bool cubeMap) {
    return (cubeMap ? 1u << 2 : 0u) | (dimensionality & 0xF) << 4 | (code & 0xFF) << 8 | (mipLevels & 0xF) << 16;
}
