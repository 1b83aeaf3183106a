/*
 * Answers what an Xbox texture format code means: bits per texel, memory layout, block size and
 * host format. A constant table holds one row per code and is indexed by the code itself; the size
 * and storage queries go through its bounds-checked lookup. Block size and host format are decided
 * from the code alone, so a changed table row does not alter them and the switch must be kept in
 * step by hand. Nothing here changes at run time, so calls need no order or lock.
 */
#include "gpu/xbox_texture_format.h"

namespace {

// Desktop Direct3D 9 format numbers (D3DFORMAT).
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    // The first character lands in the lowest byte, so the code reads as text in little-endian
    // memory: 'D', 'X', 'T', '1' gives 0x31545844. The cast to uint8_t keeps a negative char from
    // spreading its sign into the higher bytes.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
// These numbers fill the table's seventh column and are a different numbering from the Xbox codes
// in its first: Xbox code 0x06 is A8R8G8B8, which is 21 here.
constexpr uint32_t kD3dA8R8G8B8 = 21;
constexpr uint32_t kD3dX8R8G8B8 = 22;
constexpr uint32_t kD3dR5G6B5 = 23;
constexpr uint32_t kD3dX1R5G5B5 = 24;
constexpr uint32_t kD3dA1R5G5B5 = 25;
constexpr uint32_t kD3dA4R4G4B4 = 26;
constexpr uint32_t kD3dA8B8G8R8 = 32;
constexpr uint32_t kD3dL8 = 50;
constexpr uint32_t kD3dA8L8 = 51;
constexpr uint32_t kD3dV8U8 = 60;
constexpr uint32_t kD3dL6V5U5 = 61;
constexpr uint32_t kD3dV16U16 = 64;
constexpr uint32_t kD3dD24S8 = 75;
constexpr uint32_t kD3dD16 = 80;
constexpr uint32_t kD3dL16 = 81;
constexpr uint32_t kD3dD24FS8 = 83;
constexpr uint32_t kD3dDXT1 = FourCC('D', 'X', 'T', '1');
constexpr uint32_t kD3dDXT3 = FourCC('D', 'X', 'T', '3');
constexpr uint32_t kD3dDXT5 = FourCC('D', 'X', 'T', '5');
constexpr uint32_t kD3dYUY2 = FourCC('Y', 'U', 'Y', '2');
constexpr uint32_t kD3dUYVY = FourCC('U', 'Y', 'V', 'Y');

// Short names that keep each table row on one line. Storage describes how the texels lie in guest
// memory, so a swizzled code and its LIN_ form differ in it while sharing an encoding, as 0x06 and
// 0x12 do.
constexpr XboxTextureStorage kSwz = XboxTextureStorage::Swizzled;
constexpr XboxTextureStorage kLin = XboxTextureStorage::Linear;
constexpr XboxTextureStorage kCmp = XboxTextureStorage::Compressed;
constexpr XboxTextureUsage kTex = XboxTextureUsage::Texture;
constexpr XboxTextureUsage kRt = XboxTextureUsage::RenderTarget;
constexpr XboxTextureUsage kDepth = XboxTextureUsage::DepthBuffer;
using Enc = XboxComponentEncoding;

// Fills a gap in the numbering so that later rows keep their index. Such a row has a null name,
// zero bits and no storage, and lookups still return it, so a non-null row does not prove that the
// format exists.
constexpr XboxFormatInfo Empty(uint32_t code) {
    return {code, nullptr, 0, XboxTextureStorage::None, XboxTextureUsage::None, Enc::None, 0, nullptr};
}

} // namespace

// clang-format off
constexpr XboxFormatInfo XboxFormatTable[kXboxFormatTableSize] = {
    {0x00, "L8",           8,  kSwz, kTex,   Enc::L8,            kD3dL8,       nullptr},
    {0x01, "AL8",          8,  kSwz, kTex,   Enc::AL8,           kD3dL8,       "X_D3DFMT_AL8 -> D3DFMT_L8"},
    {0x02, "A1R5G5B5",     16, kSwz, kTex,   Enc::A1R5G5B5,      kD3dA1R5G5B5, nullptr},
    {0x03, "X1R5G5B5",     16, kSwz, kRt,    Enc::X1R5G5B5,      kD3dX1R5G5B5, nullptr},
    {0x04, "A4R4G4B4",     16, kSwz, kTex,   Enc::A4R4G4B4,      kD3dA4R4G4B4, nullptr},
    {0x05, "R5G6B5",       16, kSwz, kRt,    Enc::R5G6B5,        kD3dR5G6B5,   nullptr},
    {0x06, "A8R8G8B8",     32, kSwz, kRt,    Enc::A8R8G8B8,      kD3dA8R8G8B8, nullptr},
    {0x07, "X8R8G8B8",     32, kSwz, kRt,    Enc::X8R8G8B8,      kD3dX8R8G8B8, nullptr},
    Empty(0x08),
    Empty(0x09),
    Empty(0x0A),
    {0x0B, "P8",           8,  kSwz, kTex,   Enc::PaletteIndex8, kD3dA8R8G8B8, "X_D3DFMT_P8 -> D3DFMT_A8R8G8B8"},
    {0x0C, "DXT1",         4,  kCmp, kTex,   Enc::DXT1,          kD3dDXT1,     nullptr},
    Empty(0x0D),
    {0x0E, "DXT2/DXT3",    8,  kCmp, kTex,   Enc::DXT3,          kD3dDXT3,     nullptr},
    {0x0F, "DXT4/DXT5",    8,  kCmp, kTex,   Enc::DXT5,          kD3dDXT5,     nullptr},
    {0x10, "LIN_A1R5G5B5", 16, kLin, kTex,   Enc::A1R5G5B5,      kD3dA1R5G5B5, nullptr},
    {0x11, "LIN_R5G6B5",   16, kLin, kRt,    Enc::R5G6B5,        kD3dR5G6B5,   nullptr},
    {0x12, "LIN_A8R8G8B8", 32, kLin, kRt,    Enc::A8R8G8B8,      kD3dA8R8G8B8, nullptr},
    {0x13, "LIN_L8",       8,  kLin, kRt,    Enc::L8,            kD3dL8,       nullptr},
    Empty(0x14),
    Empty(0x15),
    {0x16, "LIN_R8B8",     16, kLin, kTex,   Enc::R8B8,          kD3dA8L8,     "X_D3DFMT_LIN_R8B8 -> D3DFMT_A8L8"},
    {0x17, "LIN_G8B8",     16, kLin, kRt,    Enc::G8B8,          kD3dA8L8,     "X_D3DFMT_LIN_G8B8 -> D3DFMT_A8L8"},
    Empty(0x18),
    {0x19, "A8",           8,  kSwz, kTex,   Enc::A8,            kD3dA8L8,     "X_D3DFMT_A8 -> D3DFMT_A8L8"},
    {0x1A, "A8L8",         16, kSwz, kTex,   Enc::A8L8,          kD3dA8L8,     nullptr},
    {0x1B, "LIN_AL8",      8,  kLin, kTex,   Enc::AL8,           kD3dL8,       "X_D3DFMT_LIN_AL8 -> D3DFMT_L8"},
    {0x1C, "LIN_X1R5G5B5", 16, kLin, kRt,    Enc::X1R5G5B5,      kD3dX1R5G5B5, nullptr},
    {0x1D, "LIN_A4R4G4B4", 16, kLin, kTex,   Enc::A4R4G4B4,      kD3dA4R4G4B4, nullptr},
    {0x1E, "LIN_X8R8G8B8", 32, kLin, kRt,    Enc::X8R8G8B8,      kD3dX8R8G8B8, nullptr},
    {0x1F, "LIN_A8",       8,  kLin, kTex,   Enc::A8,            kD3dA8L8,     "X_D3DFMT_LIN_A8 -> D3DFMT_A8L8"},
    {0x20, "LIN_A8L8",     16, kLin, kTex,   Enc::A8L8,          kD3dA8L8,     nullptr},
    Empty(0x21),
    Empty(0x22),
    Empty(0x23),
    {0x24, "YUY2",         16, kLin, kTex,   Enc::YUY2,          kD3dYUY2,     nullptr},
    {0x25, "UYVY",         16, kLin, kTex,   Enc::UYVY,          kD3dUYVY,     nullptr},
    Empty(0x26),
    {0x27, "L6V5U5",       16, kSwz, kTex,   Enc::L6V5U5,        kD3dL6V5U5,   nullptr},
    {0x28, "V8U8",         16, kSwz, kTex,   Enc::V8U8,          kD3dV8U8,     nullptr},
    {0x29, "R8B8",         16, kSwz, kTex,   Enc::R8B8,          kD3dA8L8,     "X_D3DFMT_R8B8 -> D3DFMT_A8L8"},
    {0x2A, "D24S8",        32, kSwz, kDepth, Enc::None,          kD3dD24S8,    nullptr},
    {0x2B, "F24S8",        32, kSwz, kDepth, Enc::None,          kD3dD24FS8,   nullptr},
    {0x2C, "D16",          16, kSwz, kDepth, Enc::None,          kD3dD16,      nullptr},
    {0x2D, "F16",          16, kSwz, kDepth, Enc::None,          kD3dD16,      "X_D3DFMT_F16 -> D3DFMT_D16"},
    {0x2E, "LIN_D24S8",    32, kLin, kDepth, Enc::None,          kD3dD24S8,    nullptr},
    {0x2F, "LIN_F24S8",    32, kLin, kDepth, Enc::None,          kD3dD24FS8,   nullptr},
    {0x30, "LIN_D16",      16, kLin, kDepth, Enc::None,          kD3dD16,      nullptr},
    {0x31, "LIN_F16",      16, kLin, kDepth, Enc::None,          kD3dD16,      "X_D3DFMT_LIN_F16 -> D3DFMT_D16"},
    {0x32, "L16",          16, kSwz, kTex,   Enc::L16,           kD3dL16,      nullptr},
    {0x33, "V16U16",       32, kSwz, kTex,   Enc::V16U16,        kD3dV16U16,   nullptr},
    Empty(0x34),
    {0x35, "LIN_L16",      16, kLin, kTex,   Enc::L16,           kD3dL16,      nullptr},
    {0x36, "LIN_V16U16",   32, kLin, kTex,   Enc::V16U16,        kD3dV16U16,   nullptr},
    {0x37, "LIN_L6V5U5",   16, kLin, kTex,   Enc::L6V5U5,        kD3dL6V5U5,   nullptr},
    {0x38, "R5G5B5A1",     16, kSwz, kTex,   Enc::R5G5B5A1,      kD3dA1R5G5B5, "X_D3DFMT_R5G5B5A1 -> D3DFMT_A1R5G5B5"},
    {0x39, "R4G4B4A4",     16, kSwz, kTex,   Enc::R4G4B4A4,      kD3dA4R4G4B4, "X_D3DFMT_R4G4B4A4 -> D3DFMT_A4R4G4B4"},
    {0x3A, "A8B8G8R8",     32, kSwz, kTex,   Enc::A8B8G8R8,      kD3dA8B8G8R8, nullptr},
    {0x3B, "B8G8R8A8",     32, kSwz, kTex,   Enc::B8G8R8A8,      kD3dA8R8G8B8, "X_D3DFMT_B8G8R8A8 -> D3DFMT_A8R8G8B8"},
    {0x3C, "R8G8B8A8",     32, kSwz, kTex,   Enc::R8G8B8A8,      kD3dA8R8G8B8, "X_D3DFMT_R8G8B8A8 -> D3DFMT_A8R8G8B8"},
    {0x3D, "LIN_R5G5B5A1", 16, kLin, kTex,   Enc::R5G5B5A1,      kD3dA1R5G5B5, "X_D3DFMT_LIN_R5G5B5A1 -> D3DFMT_A1R5G5B5"},
    {0x3E, "LIN_R4G4B4A4", 16, kLin, kTex,   Enc::R4G4B4A4,      kD3dA4R4G4B4, "X_D3DFMT_LIN_R4G4B4A4 -> D3DFMT_A4R4G4B4"},
    {0x3F, "LIN_A8B8G8R8", 32, kLin, kTex,   Enc::A8B8G8R8,      kD3dA8B8G8R8, nullptr},
    {0x40, "LIN_B8G8R8A8", 32, kLin, kTex,   Enc::B8G8R8A8,      kD3dA8R8G8B8, "X_D3DFMT_LIN_B8G8R8A8 -> D3DFMT_A8R8G8B8"},
    {0x41, "LIN_R8G8B8A8", 32, kLin, kTex,   Enc::R8G8B8A8,      kD3dA8R8G8B8, "X_D3DFMT_LIN_R8G8B8A8 -> D3DFMT_A8R8G8B8"},
};
// clang-format on

namespace {

// Every code has its row, in code order (a missing row would leave a zeroed
// one at the end).
constexpr bool RowsInCodeOrder() {
    // Lookups index the table directly, so a misplaced row would silently describe another format.
    // Dropping the row for 0x08, for example, would put 0x09 at index 8, and the mismatch stops
    // the build at the assertion below.
    for (uint32_t code = 0; code < kXboxFormatTableSize; ++code) {
        if (XboxFormatTable[code].code != code) return false;
    }
    return true;
}
static_assert(RowsInCodeOrder());

} // namespace

const XboxFormatInfo* FindXboxFormat(uint32_t code) {
    // The index is checked first, so 0x41 gives the last row and 0x42 gives null. The pointer
    // refers to static data and never expires.
    return code < kXboxFormatTableSize ? &XboxFormatTable[code] : nullptr;
}

uint32_t XboxFormatBitsPerTexel(uint32_t code) {
    const XboxFormatInfo* row = FindXboxFormat(code);
    // The fallback of 16 covers both codes past the table and gap rows, whose zero would otherwise
    // reach size calculations. DXT1 answers 4, an average over its block: 8 bytes for 16 texels.
    return row && row->bitsPerTexel ? row->bitsPerTexel : 16;
}

XboxTextureStorage XboxFormatStorage(uint32_t code) {
    const XboxFormatInfo* row = FindXboxFormat(code);
    // Only codes past the table count as linear; a gap row such as 0x08 answers None, so callers
    // can meet both.
    return row ? row->storage : XboxTextureStorage::Linear;
}

uint32_t XboxFormatBlockBytes(uint32_t code) {
    // The size of one 4x4 block, meaningful only for compressed codes, since uncompressed ones
    // also get 16. A 64x64 DXT1 level has 16 x 16 blocks, so 256 * 8 = 2048 bytes.
    return code == kXboxFormatDXT1 ? 8 : 16;
}

plume::RenderFormat XboxFormatToRenderFormat(uint32_t code) {
    using plume::RenderFormat;
    // A code whose texel lies in memory as another's gets that code's host
    // format (a linear or opaque form of a swizzled format); the 16-bit codes
    // without a host format of their own keep the 16-bit texel unchanged, as
    // A1R5G5B5 does; every depth code is the depth format, so a depth surface
    // is a depth target. Codes the table marks as missing a conversion (their
    // texels are uploaded unchanged, with a warning) and 8-bit codes read
    // one channel.
    switch (code) {
    // The whole 16-bit word arrives as one normalised channel, so its reader must split the
    // fields. Pure red in R5G6B5 is 0xF800, read as 63488 / 65535, about 0.969; multiplying by
    // 65535 and rounding restores the word.
    case 0x02: // A1R5G5B5
    case 0x03: // X1R5G5B5
    case 0x04: // A4R4G4B4
    case 0x05: // R5G6B5
    case 0x10: // LIN_A1R5G5B5
    case 0x11: // LIN_R5G6B5
    case 0x1C: // LIN_X1R5G5B5
    case 0x1D: // LIN_A4R4G4B4
    case 0x1A: // A8L8
    case 0x20: // LIN_A8L8
    case 0x24: // YUY2
    case 0x25: // UYVY
    case 0x27: // L6V5U5
    case 0x28: // V8U8
    case 0x32: // L16
    case 0x35: // LIN_L16
    case 0x37: // LIN_L6V5U5
        return RenderFormat::R16_UNORM;
    // A little-endian A8R8G8B8 word stores blue first: 0x80FF4020 lies in memory as 20 40 FF 80,
    // which is the B, G, R, A order of this format. For the X8 forms the unused byte arrives as
    // alpha.
    case 0x06: // A8R8G8B8
    case 0x07: // X8R8G8B8
    // The guest's 8-bit indices are 32-bit palette colours once Convert has run, so the host
    // texture has four bytes per texel, not one.
    case kXboxFormatP8:
    case 0x12: // LIN_A8R8G8B8
    case 0x1E: // LIN_X8R8G8B8
        return RenderFormat::B8G8R8A8_UNORM;
    case 0x3A: // A8B8G8R8: bytes R, G, B, A
    case 0x3F: // LIN_A8B8G8R8
        return RenderFormat::R8G8B8A8_UNORM;
    // The signed format maps the components to -1 to 1; an unsigned one would turn small negative
    // values into values near 1.
    case 0x33: // V16U16: two signed 16-bit components, U first
    case 0x36: // LIN_V16U16
        return RenderFormat::R16G16_SNORM;
    // The compressed formats keep the guest's blocks as they are, so sizes and pitches must be
    // counted in blocks rather than texels.
    case kXboxFormatDXT1: return RenderFormat::BC1_UNORM;
    case 0x0E: return RenderFormat::BC2_UNORM; // DXT2/DXT3
    case 0x0F: return RenderFormat::BC3_UNORM; // DXT4/DXT5
    // The host texel is a 4-byte float whatever the guest depth layout, so 16-bit and 24-bit depth
    // values need converting before they can fill such a surface.
    case 0x2A:                                 // D24S8
    case 0x2B:                                 // F24S8
    case 0x2C:                                 // D16
    case 0x2D:                                 // F16
    case 0x2E:                                 // LIN_D24S8
    case 0x2F:                                 // LIN_F24S8
    case 0x30:                                 // LIN_D16
    case 0x31:                                 // LIN_F16
        return RenderFormat::D32_FLOAT;
    // An integer format: shaders read the raw 0 to 65535 value, with no scaling to 0 to 1 as in
    // R16_UNORM.
    case kXboxFormatHostR16Uint: return RenderFormat::R16_UINT;
    // Reached by L8, AL8 and A8, by gap rows and by codes past the table, so the function never
    // reports an unknown format. A new code that needs more than one channel must get its own case
    // above.
    default: return RenderFormat::R8_UNORM;
    }
}
