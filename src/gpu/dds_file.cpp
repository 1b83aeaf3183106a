/*
 * Reads a DDS image from memory and lays out its texels for upload to the GPU. ParseDdsFile checks
 * the magic and size, has ReadHeader settle kind, sizes and format, has WithinLimits hold them to
 * the device, and then gives each mip of each slice its place in the file and in the upload
 * buffer. A pixel format goes through two steps, from the legacy masks or FourCC to a DXGI code
 * and from that code to a host format, and a code with no host format refuses the file.
 * CopyDdsSubresource then moves one subresource at a time using the layout worked out by the
 * parse.
 */
#include "gpu/dds_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

using plume::RenderFormat;

namespace {

// Header offsets.
constexpr uint64_t kFlagsOffset = 8;
// These offsets count from the start of the file, so they include the four magic bytes.
constexpr uint64_t kHeightOffset = 12;
constexpr uint64_t kWidthOffset = 16;
constexpr uint64_t kDepthOffset = 24;
constexpr uint64_t kMipCountOffset = 28;
constexpr uint64_t kPixelFlagsOffset = 80;
constexpr uint64_t kFourCCOffset = 84;
constexpr uint64_t kBitCountOffset = 88;
constexpr uint64_t kRedMaskOffset = 92;
constexpr uint64_t kGreenMaskOffset = 96;
constexpr uint64_t kBlueMaskOffset = 100;
constexpr uint64_t kAlphaMaskOffset = 104;
constexpr uint64_t kCaps2Offset = 112;
// This word and the three after it exist only in the extended header, so ReadHeader checks the
// larger size before reading them.
constexpr uint64_t kDxgiFormatOffset = 128;
constexpr uint64_t kDimensionOffset = 132;
constexpr uint64_t kMiscFlagsOffset = 136;
constexpr uint64_t kArraySizeOffset = 140;

constexpr uint32_t kHeaderFlagDepth = 0x800000;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kPixelAlpha = 0x2;
constexpr uint32_t kPixelBump = 0x80000;
constexpr uint32_t kCaps2Cube = 0x200;
// Six bits, one for each face; ReadHeader wants all of them set.
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kDimension1D = 2;
constexpr uint32_t kDimension2D = 3;
constexpr uint32_t kDimension3D = 4;
constexpr uint32_t kMiscCube = 0x4;
constexpr uint32_t kCubeFaceCount = 6;

// The array of five is four letters and the closing zero. The first letter lands in the lowest
// byte, as Word reads it from the file: "DX10" gives 0x30315844.
constexpr uint32_t FourCC(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}
constexpr uint32_t kFourCCDx10 = FourCC("DX10");

// DXGI format numbers this file names.
namespace Dxgi {
constexpr uint32_t R32G32B32A32_FLOAT = 2;
constexpr uint32_t R16G16B16A16_FLOAT = 10;
constexpr uint32_t R16G16B16A16_UNORM = 11;
constexpr uint32_t R16G16B16A16_SNORM = 13;
constexpr uint32_t R32G32_FLOAT = 16;
constexpr uint32_t R10G10B10A2_UNORM = 24;
constexpr uint32_t R8G8B8A8_UNORM = 28;
constexpr uint32_t R8G8B8A8_SNORM = 31;
constexpr uint32_t R16G16_FLOAT = 34;
constexpr uint32_t R16G16_UNORM = 35;
constexpr uint32_t R16G16_SNORM = 37;
constexpr uint32_t R32_FLOAT = 41;
constexpr uint32_t R8G8_UNORM = 49;
constexpr uint32_t R8G8_SNORM = 51;
constexpr uint32_t R16_FLOAT = 54;
constexpr uint32_t R16_UNORM = 56;
constexpr uint32_t R8_UNORM = 61;
constexpr uint32_t A8_UNORM = 65;
constexpr uint32_t R8G8_B8G8_UNORM = 68;
constexpr uint32_t G8R8_G8B8_UNORM = 69;
constexpr uint32_t BC1_UNORM = 71;
constexpr uint32_t BC2_UNORM = 74;
constexpr uint32_t BC3_UNORM = 77;
constexpr uint32_t BC4_UNORM = 80;
constexpr uint32_t BC4_SNORM = 81;
constexpr uint32_t BC5_UNORM = 83;
constexpr uint32_t BC5_SNORM = 84;
constexpr uint32_t B5G6R5_UNORM = 85;
constexpr uint32_t B5G5R5A1_UNORM = 86;
constexpr uint32_t B8G8R8A8_UNORM = 87;
constexpr uint32_t B8G8R8X8_UNORM = 88;
constexpr uint32_t YUY2 = 107;
constexpr uint32_t B4G4R4A4_UNORM = 115;
// Codes from here on have no host format.
constexpr uint32_t FirstWithoutHostFormat = 100;
} // namespace Dxgi

// One row of the legacy pixel-format table. A FourCC row matches its code;
// a mask row matches its bit count and the masks named in `compared`.
struct LegacyFormatRow {
    uint32_t flag; // the pixel-format flag the row is for
    uint32_t fourCC;
    uint32_t bits;
    uint32_t red, green, blue, alpha;
    uint8_t compared; // bit 0 red, 1 green, 2 blue, 3 alpha
    // May be a code without a host format, such as YUY2 (107). The row then still names the
    // format, but DdsHostFormat gives UNKNOWN and the file is refused.
    uint32_t dxgi;
};
// Leaves the alpha mask out of the comparison; the 24-bit row uses it, so whatever stands in that
// field does not stop the match.
constexpr uint8_t kRgb = 0x7;
// Compares all four masks, so a zero in a row must be a zero in the file too. That is how 32-bit
// B8G8R8X8 (alpha mask 0) is told apart from B8G8R8A8 (0xFF000000).
constexpr uint8_t kRgba = 0xF;

// clang-format off
constexpr LegacyFormatRow kLegacyFormats[] = {
    {kPixelFourCC, FourCC("DXT1"), 0, 0, 0, 0, 0, 0, Dxgi::BC1_UNORM},
    {kPixelFourCC, FourCC("DXT2"), 0, 0, 0, 0, 0, 0, Dxgi::BC2_UNORM},
    {kPixelFourCC, FourCC("DXT3"), 0, 0, 0, 0, 0, 0, Dxgi::BC2_UNORM},
    {kPixelFourCC, FourCC("DXT4"), 0, 0, 0, 0, 0, 0, Dxgi::BC3_UNORM},
    {kPixelFourCC, FourCC("DXT5"), 0, 0, 0, 0, 0, 0, Dxgi::BC3_UNORM},
    {kPixelFourCC, FourCC("ATI1"), 0, 0, 0, 0, 0, 0, Dxgi::BC4_UNORM},
    {kPixelFourCC, FourCC("BC4U"), 0, 0, 0, 0, 0, 0, Dxgi::BC4_UNORM},
    {kPixelFourCC, FourCC("BC4S"), 0, 0, 0, 0, 0, 0, Dxgi::BC4_SNORM},
    {kPixelFourCC, FourCC("ATI2"), 0, 0, 0, 0, 0, 0, Dxgi::BC5_UNORM},
    {kPixelFourCC, FourCC("BC5U"), 0, 0, 0, 0, 0, 0, Dxgi::BC5_UNORM},
    {kPixelFourCC, FourCC("BC5S"), 0, 0, 0, 0, 0, 0, Dxgi::BC5_SNORM},
    {kPixelFourCC, FourCC("RGBG"), 0, 0, 0, 0, 0, 0, Dxgi::R8G8_B8G8_UNORM},
    {kPixelFourCC, FourCC("GRGB"), 0, 0, 0, 0, 0, 0, Dxgi::G8R8_G8B8_UNORM},
    {kPixelFourCC, FourCC("YUY2"), 0, 0, 0, 0, 0, 0, Dxgi::YUY2},
    // Direct3D 9 format numbers given as the FourCC.
    {kPixelFourCC, 36,  0, 0, 0, 0, 0, 0, Dxgi::R16G16B16A16_UNORM},
    {kPixelFourCC, 110, 0, 0, 0, 0, 0, 0, Dxgi::R16G16B16A16_SNORM},
    {kPixelFourCC, 111, 0, 0, 0, 0, 0, 0, Dxgi::R16_FLOAT},
    {kPixelFourCC, 112, 0, 0, 0, 0, 0, 0, Dxgi::R16G16_FLOAT},
    {kPixelFourCC, 113, 0, 0, 0, 0, 0, 0, Dxgi::R16G16B16A16_FLOAT},
    {kPixelFourCC, 114, 0, 0, 0, 0, 0, 0, Dxgi::R32_FLOAT},
    {kPixelFourCC, 115, 0, 0, 0, 0, 0, 0, Dxgi::R32G32_FLOAT},
    {kPixelFourCC, 116, 0, 0, 0, 0, 0, 0, Dxgi::R32G32B32A32_FLOAT},
    {kPixelFourCC, 23,  0, 0, 0, 0, 0, 0, Dxgi::B5G6R5_UNORM},
    {kPixelFourCC, 25,  0, 0, 0, 0, 0, 0, Dxgi::B5G5R5A1_UNORM},
    {kPixelFourCC, 26,  0, 0, 0, 0, 0, 0, Dxgi::B4G4R4A4_UNORM},
    {kPixelFourCC, 28,  0, 0, 0, 0, 0, 0, Dxgi::R8_UNORM},
    {kPixelFourCC, 31,  0, 0, 0, 0, 0, 0, Dxgi::R10G10B10A2_UNORM},
    // RGB masks.
    {kPixelRgb, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, kRgba, Dxgi::R8G8B8A8_UNORM},
    {kPixelRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, kRgba, Dxgi::B8G8R8A8_UNORM},
    {kPixelRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, kRgba, Dxgi::B8G8R8X8_UNORM},
    {kPixelRgb, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, kRgba, Dxgi::R10G10B10A2_UNORM},
    {kPixelRgb, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, kRgba, Dxgi::R16G16_UNORM},
    {kPixelRgb, 0, 32, 0xFFFFFFFF, 0, 0, 0, kRgba, Dxgi::R32_FLOAT},
    {kPixelRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, kRgb, Dxgi::B8G8R8X8_UNORM},
    {kPixelRgb, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, kRgba, Dxgi::B5G5R5A1_UNORM},
    {kPixelRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0, kRgba, Dxgi::B5G6R5_UNORM},
    {kPixelRgb, 0, 16, 0xF00, 0xF0, 0xF, 0xF000, kRgba, Dxgi::B4G4R4A4_UNORM},
    // Luminance, alpha only and bump data.
    {kPixelLuminance, 0, 8, 0xFF, 0, 0, 0, kRgba, Dxgi::R8_UNORM},
    {kPixelLuminance, 0, 8, 0xFF, 0, 0, 0xFF00, kRgba, Dxgi::R8G8_UNORM},
    {kPixelLuminance, 0, 16, 0xFFFF, 0, 0, 0, kRgba, Dxgi::R16_UNORM},
    {kPixelLuminance, 0, 16, 0xFF, 0, 0, 0xFF00, kRgba, Dxgi::R8G8_UNORM},
    {kPixelAlpha, 0, 8, 0, 0, 0, 0, 0, Dxgi::A8_UNORM},
    {kPixelBump, 0, 16, 0xFF, 0xFF00, 0, 0, kRgba, Dxgi::R8G8_SNORM},
    {kPixelBump, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, kRgba, Dxgi::R8G8B8A8_SNORM},
    {kPixelBump, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, kRgba, Dxgi::R16G16_SNORM},
};
// clang-format on

// The host formats of DXGI codes 0-99: runs of consecutive codes that keep
// their own format ({first DXGI code, count, first host format}); every
// other code has none, B8G8R8X8 becomes B8G8R8A8.
struct HostFormatRun {
    uint32_t firstDxgi;
    uint32_t count;
    // The codes of a run are mapped by counting up from here, so RenderFormat must list the run's
    // formats in the same order as DXGI, without gaps.
    RenderFormat firstHost;
};
// clang-format off
constexpr HostFormatRun kHostFormatRuns[] = {
    {1, 18, RenderFormat::R32G32B32A32_TYPELESS}, // R32G32B32A32, R32G32B32, R16G16B16A16, R32G32
    {27, 2, RenderFormat::R8G8B8A8_TYPELESS},     // R8G8B8A8 typeless and unorm (sRGB has none)
    {30, 3, RenderFormat::R8G8B8A8_UINT},
    {33, 6, RenderFormat::R16G16_TYPELESS},
    {39, 2, RenderFormat::R32_TYPELESS},          // R32 typeless, D32_FLOAT
    {41, 3, RenderFormat::R32_FLOAT},
    {48, 17, RenderFormat::R8G8_TYPELESS},        // R8G8, R16, R8 families
    {70, 15, RenderFormat::BC1_TYPELESS},         // BC1-BC5
    {87, 2, RenderFormat::B8G8R8A8_UNORM},        // B8G8R8A8 and B8G8R8X8 (shown as B8G8R8A8)
    {94, 6, RenderFormat::BC6H_TYPELESS},         // BC6H, BC7
};
// clang-format on

constexpr std::array<RenderFormat, Dxgi::FirstWithoutHostFormat> BuildHostFormats() {
    // The empty braces set every entry to zero, which is UNKNOWN, so codes outside the runs need
    // no entry of their own.
    std::array<RenderFormat, Dxgi::FirstWithoutHostFormat> table {};
    for (const HostFormatRun& run : kHostFormatRuns) {
        for (uint32_t i = 0; i < run.count; ++i) {
            // B8G8R8X8 maps onto B8G8R8A8 rather than the host format after it.
            uint32_t offset = run.firstHost == RenderFormat::B8G8R8A8_UNORM ? 0 : i;
            // For example R16_UNORM, code 56, is i = 8 in the run that starts at 48 and becomes
            // the eighth format after R8G8_TYPELESS.
            table[run.firstDxgi + i] = static_cast<RenderFormat>(static_cast<uint32_t>(run.firstHost) + offset);
        }
    }
    return table;
}
constexpr auto kHostFormats = BuildHostFormats();
// These checks sample the runs, their ends and the gaps between them, so a reordered RenderFormat
// or a wrong count stops the build instead of giving textures the wrong format.
static_assert(kHostFormats[Dxgi::R16G16B16A16_SNORM] == RenderFormat::R16G16B16A16_SNORM);
static_assert(kHostFormats[Dxgi::R32G32_FLOAT] == RenderFormat::R32G32_FLOAT);
static_assert(kHostFormats[Dxgi::R8G8B8A8_SNORM] == RenderFormat::R8G8B8A8_SNORM);
static_assert(kHostFormats[Dxgi::R16G16_SNORM] == RenderFormat::R16G16_SNORM);
static_assert(kHostFormats[40] == RenderFormat::D32_FLOAT && kHostFormats[43] == RenderFormat::R32_SINT);
static_assert(kHostFormats[Dxgi::R16_UNORM] == RenderFormat::R16_UNORM);
static_assert(kHostFormats[64] == RenderFormat::R8_SINT && kHostFormats[Dxgi::A8_UNORM] == RenderFormat::UNKNOWN);
static_assert(kHostFormats[Dxgi::BC5_SNORM] == RenderFormat::BC5_SNORM);
static_assert(kHostFormats[Dxgi::B8G8R8X8_UNORM] == RenderFormat::B8G8R8A8_UNORM);
static_assert(kHostFormats[99] == RenderFormat::BC7_UNORM_SRGB);
static_assert(kHostFormats[29] == RenderFormat::UNKNOWN && kHostFormats[Dxgi::B5G6R5_UNORM] == RenderFormat::UNKNOWN);

// Little-endian word at `offset`; the caller checked the size.
uint32_t Word(const uint8_t* data, uint64_t offset) {
    // Copied rather than read through a cast pointer, since the file's bytes may lie at any
    // alignment.
    uint32_t value;
    std::memcpy(&value, data + offset, sizeof(value));
    return value;
}

// Divides instead of masking, so the alignment need not be a power of two, but it must not be
// zero. With an alignment of 256, 300 becomes 512 and 256 stays 256.
uint64_t RoundUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

uint64_t CeilDiv(uint64_t value, uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// Kind, sizes and format from the header; false for files refused here.
bool ReadHeader(const uint8_t* data, uint64_t size, DdsTexture& texture) {
    const uint32_t headerFlags = Word(data, kFlagsOffset);
    // A zero in a size field counts as 1, so a file that leaves out its depth or mip count is read
    // as one slice or one level, and the later divisions and shifts start from at least 1.
    texture.height = std::max(Word(data, kHeightOffset), 1u);
    texture.width = std::max(Word(data, kWidthOffset), 1u);
    texture.depth = std::max(Word(data, kDepthOffset), 1u);
    texture.mipCount = std::max(Word(data, kMipCountOffset), 1u);
    const uint32_t pixelFlags = Word(data, kPixelFlagsOffset);
    const uint32_t fourCC = Word(data, kFourCCOffset);
    const uint32_t caps2 = Word(data, kCaps2Offset);

    // The FourCC field counts only when its flag is set; without the flag, the same four bytes do
    // not select the extended header.
    if ((pixelFlags & kPixelFourCC) && fourCC == kFourCCDx10) {
        if (size < kDdsExtendedHeaderSize) return false;
        texture.dataOffset = kDdsExtendedHeaderSize;
        texture.dxgiFormat = Word(data, kDxgiFormatOffset);
        // An extension without an array size describes no texture.
        texture.arraySize = Word(data, kArraySizeOffset);
        if (texture.arraySize == 0) return false;
        switch (data[kDimensionOffset]) {
        case kDimension3D:
            texture.kind = DdsKind::Texture3D;
            // A volume's slices are counted by depth, so it is held to a single array layer
            // whatever the file says.
            texture.arraySize = 1;
            break;
        case kDimension2D:
            texture.kind = (Word(data, kMiscFlagsOffset) & kMiscCube) ? DdsKind::Cube : DdsKind::Texture2D;
            texture.depth = 1;
            break;
        case kDimension1D:
            texture.kind = DdsKind::Texture1D;
            texture.depth = 1;
            break;
        default: texture.kind = DdsKind::Texture2D; break;
        }
    } else {
        texture.dataOffset = kDdsHeaderSize;
        texture.arraySize = 1;
        // Either sign of depth is enough, and it is tested before the cube bit, so a header that
        // carries both is read as a volume.
        if ((caps2 & kCaps2Volume) || (headerFlags & kHeaderFlagDepth)) {
            texture.kind = DdsKind::Texture3D;
        } else if (caps2 & kCaps2Cube) {
            // A cube map that lacks a face is not taken as DDS at all.
            if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces) return false;
            texture.kind = DdsKind::Cube;
            texture.depth = 1;
        } else {
            texture.kind = DdsKind::Texture2D;
        }
        // Gives 0 when no row matches. Code 0 has no host format, so such a file is refused at the
        // end of this function.
        texture.dxgiFormat = LegacyDdsDxgiFormat(pixelFlags, fourCC, Word(data, kBitCountOffset),
                                                 Word(data, kRedMaskOffset), Word(data, kGreenMaskOffset),
                                                 Word(data, kBlueMaskOffset), Word(data, kAlphaMaskOffset));
        // The table maps 24-bit RGB to a 4-byte format; the file holds 3.
        if (texture.dxgiFormat == Dxgi::B8G8R8X8_UNORM && Word(data, kBitCountOffset) == 24)
            texture.conversion = DdsTexelConversion::Rgb24ToBgra;
    }
    // Only volumes have slices in depth.
    if (texture.kind != DdsKind::Texture3D) texture.depth = 1;

    // Leaves the 24-bit conversion chosen above alone, since that one writes the alpha byte
    // itself. The test stands outside both branches, so an extended header that names B8G8R8X8
    // gets opaque alpha as well.
    if (texture.conversion == DdsTexelConversion::None && texture.dxgiFormat == Dxgi::B8G8R8X8_UNORM)
        texture.conversion = DdsTexelConversion::OpaqueAlpha;
    texture.format = DdsHostFormat(texture.dxgiFormat);
    return texture.format != RenderFormat::UNKNOWN;
}

// Device limits and the mip chain; false when the texture passes them.
bool WithinLimits(const DdsTexture& texture, const DdsLimits& limits) {
    // For a volume the 3D limit applies to depth too; for the other kinds depth is already 1 here.
    const uint32_t maxSide = texture.kind == DdsKind::Texture3D ? limits.maxSize3D : limits.maxSize2D;
    if (texture.width > maxSide || texture.height > maxSide || texture.depth > maxSide) return false;
    // A one-dimensional texture has one row.
    if (texture.kind == DdsKind::Texture1D && texture.height != 1) return false;
    // A cube's faces are squares.
    if (texture.kind == DdsKind::Cube && texture.width != texture.height) return false;
    // Cube arrays have no view here.
    if (texture.kind == DdsKind::Cube && texture.arraySize != 1) return false;
    // A cube takes six layers of the device's limit.
    const uint64_t slices = uint64_t(texture.arraySize) * (texture.kind == DdsKind::Cube ? kCubeFaceCount : 1);
    if (slices > limits.maxArrayLayers) return false;
    // The bit width of the longest side is the number of levels down to 1: a 256 x 64 texture has
    // bit_width(256) = 9, for 256, 128 and so on to 1. Fewer levels are accepted, more are not.
    const uint32_t fullChain =
        static_cast<uint32_t>(std::bit_width(std::max({texture.width, texture.height, texture.depth})));
    return texture.mipCount <= fullChain;
}

} // namespace

bool IsDdsFile(const uint8_t* data, uint64_t size) {
    // The order matters: the pointer and the size are checked before Word reads the first four
    // bytes.
    return data && size >= sizeof(uint32_t) && Word(data, 0) == kDdsMagic;
}

// Walks the table from the top, and the first matching row wins, so the order of rows that could
// match the same header is part of the result.
uint32_t LegacyDdsDxgiFormat(uint32_t flags, uint32_t fourCC, uint32_t bits, uint32_t redMask, uint32_t greenMask,
                             uint32_t blueMask, uint32_t alphaMask) {
    const uint32_t masks[4] = {redMask, greenMask, blueMask, alphaMask};
    for (const LegacyFormatRow& row : kLegacyFormats) {
        // The flags may have several bits set. If the FourCC bit is set but no code matches, the
        // search goes on to the mask rows whose own flag is set.
        if (!(flags & row.flag)) continue;
        if (row.flag == kPixelFourCC) {
            if (fourCC == row.fourCC) return row.dxgi;
            continue;
        }
        if (bits != row.bits) continue;
        const uint32_t rowMasks[4] = {row.red, row.green, row.blue, row.alpha};
        bool matches = true;
        for (int channel = 0; channel < 4; ++channel) {
            // Tests one bit of `compared` for each channel. The alpha-only row has none set, so
            // its flag and a bit count of 8 are enough.
            if ((row.compared >> channel & 1) && masks[channel] != rowMasks[channel]) matches = false;
        }
        if (matches) return row.dxgi;
    }
    return 0;
}

RenderFormat DdsHostFormat(uint32_t dxgiFormat) {
    // The bound is needed because the code may come straight from the file and can be any 32-bit
    // number.
    return dxgiFormat < kHostFormats.size() ? kHostFormats[dxgiFormat] : RenderFormat::UNKNOWN;
}

std::optional<DdsTexture> ParseDdsFile(const uint8_t* data, uint64_t size, const DdsLimits& limits) {
    // ReadHeader reads the basic header's words without checking the size again, so this test has
    // to come first.
    if (!IsDdsFile(data, size) || size < kDdsHeaderSize) return std::nullopt;
    DdsTexture texture;
    if (!ReadHeader(data, size, texture) || !WithinLimits(texture, limits)) return std::nullopt;

    // Rows and columns below are counted in elements: a 4 x 4 block for the compressed formats, a
    // single texel for the others.
    texture.blockSize = plume::RenderFormatIsBlockCompressed(texture.format) ? 4 : 1;
    texture.bitsPerElement = plume::RenderFormatElementSize(texture.format) * 8;
    // Only the file's side changes for 24-bit texels: they take 3 bytes there, while the upload
    // side keeps the host format's size.
    const uint32_t sourceBits = texture.conversion == DdsTexelConversion::Rgb24ToBgra ? 24 : texture.bitsPerElement;
    // WithinLimits has held this same product to maxArrayLayers, so it fits in 32 bits.
    texture.sliceCount = texture.arraySize * (texture.kind == DdsKind::Cube ? kCubeFaceCount : 1);

    // Every quantity below is bounded by the limits (sides to 2^14, slices
    // to 2^11, 128 bits a texel), so 64 bits cannot overflow.
    uint64_t sourceOffset = 0;
    uint64_t destinationOffset = 0;
    // Done after the limit checks, so a header with huge counts cannot ask for a huge reservation.
    texture.subresources.reserve(uint64_t(texture.sliceCount) * texture.mipCount);
    // Slices are the outer loop because the file stores the whole mip chain of one slice before
    // the next. The index of a subresource is therefore slice x mipCount + level.
    for (uint32_t slice = 0; slice < texture.sliceCount; ++slice) {
        for (uint32_t level = 0; level < texture.mipCount; ++level) {
            TextureSubresource sub;
            // Halves rounding down and stops at 1: a width of 5 gives 5, 2, 1, 1. The mip limit
            // keeps `level` below 32, so the shift is defined.
            sub.width = std::max(texture.width >> level, 1u);
            sub.height = std::max(texture.height >> level, 1u);
            sub.depth = std::max(texture.depth >> level, 1u);
            // Partial blocks count as whole ones: 5 texels of BC1 are 2 blocks of 64 bits, or 16
            // bytes. For 24-bit texels a width of 5 gives 15 bytes here and 20 in hostPitch.
            const uint64_t sourcePitch = CeilDiv(CeilDiv(sub.width, texture.blockSize) * sourceBits, 8);
            const uint64_t hostPitch = CeilDiv(CeilDiv(sub.width, texture.blockSize) * texture.bitsPerElement, 8);
            sub.sourceRowPitch = static_cast<uint32_t>(sourcePitch);
            // Rows in the file are packed tightly, while those in the upload buffer are padded to
            // the copy alignment, so the two pitches often differ.
            sub.destinationRowPitch = static_cast<uint32_t>(RoundUp(hostPitch, kUploadRowPitchAlignment));
            sub.rowCount = static_cast<uint32_t>(CeilDiv(sub.height, texture.blockSize));
            // Counted from the first byte after the header, not from the start of the file.
            sub.sourceOffset = sourceOffset;
            // Each subresource must start on its own alignment, so the gap goes in before the
            // offset is recorded.
            destinationOffset = RoundUp(destinationOffset, kUploadSubresourceAlignment);
            sub.destinationOffset = destinationOffset;
            sourceOffset += sourcePitch * sub.rowCount * sub.depth;
            destinationOffset += uint64_t(sub.destinationRowPitch) * sub.rowCount * sub.depth;
            texture.subresources.push_back(sub);
        }
    }
    texture.uploadSize = RoundUp(destinationOffset, kUploadSubresourceAlignment);
    // The file must hold every subresource.
    if (sourceOffset > size - texture.dataOffset) return std::nullopt;
    return texture;
}

// `texels` points at the byte after the header and `upload` at the start of a buffer of at least
// uploadSize bytes. Nothing is checked here: `index` must be below the number of subresources, and
// the texture must come from a successful parse of the same file.
void CopyDdsSubresource(const DdsTexture& texture, size_t index, const uint8_t* texels, uint8_t* upload) {
    const TextureSubresource& sub = texture.subresources[index];
    const uint8_t* source = texels + sub.sourceOffset;
    uint8_t* destination = upload + sub.destinationOffset;
    // The depth slices of a volume follow one another without extra padding on both sides, so they
    // can be treated as one long run of rows.
    const uint64_t rows = uint64_t(sub.rowCount) * sub.depth;
    // With equal pitches, everything goes in one copy. The conversion must be None as well, since
    // OpaqueAlpha can have equal pitches and still has bytes to change.
    if (texture.conversion == DdsTexelConversion::None && sub.sourceRowPitch == sub.destinationRowPitch) {
        std::memcpy(destination, source, rows * sub.sourceRowPitch);
        return;
    }
    for (uint64_t row = 0; row < rows; ++row) {
        const uint8_t* from = source + row * sub.sourceRowPitch;
        uint8_t* to = destination + row * sub.destinationRowPitch;
        switch (texture.conversion) {
        // Copies the file's pitch, the shorter of the two, so the padding at the end of the upload
        // row is not written.
        case DdsTexelConversion::None: std::memcpy(to, from, sub.sourceRowPitch); break;
        case DdsTexelConversion::Rgb24ToBgra:
            // Each texel grows from 3 bytes to 4, so texel 2 moves from bytes 6-8 to bytes 8-11.
            // The colour order stays, because the 24-bit row's masks already put blue in the first
            // byte.
            for (uint32_t x = 0; x < sub.width; ++x) {
                to[x * 4 + 0] = from[x * 3 + 0];
                to[x * 4 + 1] = from[x * 3 + 1];
                to[x * 4 + 2] = from[x * 3 + 2];
                to[x * 4 + 3] = 0xFF;
            }
            break;
        case DdsTexelConversion::OpaqueAlpha:
            std::memcpy(to, from, sub.sourceRowPitch);
            // The fourth byte is unused in B8G8R8X8 but is read as alpha in the B8G8R8A8 host
            // format, so it is set to opaque after the row copy, which would otherwise overwrite
            // it.
            for (uint32_t x = 0; x < sub.width; ++x) to[x * 4 + 3] = 0xFF;
            break;
        }
    }
}
