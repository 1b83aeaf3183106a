// The DDS reader on files written by the test: kinds, sizes and formats, the
// legacy pixel formats, the upload layout, refused and converted files, and
// damaged files that must never be read past their end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dds_writer.h"
#include "gpu/dds_file.h"
#include "support/guarded_bytes.h"

namespace {

using namespace dds_writer;
using plume::RenderFormat;

constexpr uint32_t kDxgiBC1 = 71;
constexpr uint32_t kDxgiB8G8R8A8 = 87;
constexpr uint32_t kDxgiR8G8B8A8 = 28;
constexpr uint32_t kDxgiR16G16B16A16Float = 10;

// Bytes the subresources of `texture` take in the file.
size_t SourceBytes(const DdsTexture& texture) {
    // Takes the subresources as packed in order, so that the last one ends furthest into the file.
    // The list must not be empty. The result counts from dataOffset, not from the start of the
    // file.
    const TextureSubresource& last = texture.subresources.back();
    // Widened before multiplying, since pitch times rows can pass 32 bits.
    return last.sourceOffset + uint64_t(last.sourceRowPitch) * last.rowCount * last.depth;
}

// Leans on the defaults of Header for the rest: 32 bits a texel with BGRA masks and no extension.
// Tests that want another legacy format change bits, masks or flags afterwards.
Header Bgra(uint32_t width, uint32_t height) {
    Header header;
    header.width = width;
    header.height = height;
    return header;
}

// Bits and masks are cleared so that the FourCC alone decides the format.
Header Bc1(uint32_t width, uint32_t height, uint32_t mips) {
    Header header;
    header.width = width;
    header.height = height;
    header.mipCount = mips;
    header.pixelFlags = kPixelFourCC;
    header.fourCC = FourCC("DXT1");
    header.bits = 0;
    for (uint32_t& mask : header.masks) mask = 0;
    return header;
}

// Dimension is 2 for 1D, 3 for 2D and 4 for 3D. A cube is dimension 3 with miscFlags 0x4, which
// callers set themselves.
Header Dx10(uint32_t dxgi, uint8_t dimension, uint32_t width, uint32_t height, uint32_t depth, uint32_t array) {
    Header header;
    header.extension = true;
    header.dxgiFormat = dxgi;
    header.dimension = dimension;
    header.width = width;
    header.height = height;
    header.depth = depth;
    header.arraySize = array;
    return header;
}

// Enough texels for any header of this file (the parse reads only what the
// header asks for).
std::vector<uint8_t> WithTexels(const Header& header, size_t bytes = 1 << 20) {
    // With 1 MiB behind the header, a small file that is refused is refused for what its header
    // says and not for missing texels.
    return Write(header, Pattern(bytes));
}

TEST(DdsFile, ThePartCasesReadAsDescribed) {
    // A mip count of 0 gives one level; a width of 0 counts as 1.
    {
        Header header = Bgra(8, 4);
        header.mipCount = 0;
        std::vector<uint8_t> file = WithTexels(header);
        auto texture = ParseDdsFile(file.data(), file.size());
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->mipCount, 1u);
        EXPECT_EQ(texture->subresources.size(), 1u);
    }
    {
        Header header = Bgra(0, 4);
        std::vector<uint8_t> file = WithTexels(header);
        auto texture = ParseDdsFile(file.data(), file.size());
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->width, 1u);
        // The pitch must come from the corrected width, 1 texel of 4 bytes; worked out from the
        // raw 0 it would be 0.
        EXPECT_EQ(texture->subresources[0].sourceRowPitch, 4u);
    }
    // BC1 256x256 with 9 levels: 8 bytes a 4x4 block, pitches 512, 256, ...,
    // down to one block; every level at a multiple of 512 in the upload.
    {
        std::vector<uint8_t> file = WithTexels(Bc1(256, 256, 9));
        auto texture = ParseDdsFile(file.data(), file.size());
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->format, RenderFormat::BC1_UNORM);
        EXPECT_EQ(texture->blockSize, 4u);
        // For block formats an element is a whole 4x4 block, so this is 8 bytes a block and not
        // bits per texel.
        EXPECT_EQ(texture->bitsPerElement, 64u);
        ASSERT_EQ(texture->subresources.size(), 9u);
        // Level 0 is 256 / 4 = 64 blocks of 8 bytes, hence 512. From level 6 (4x4 texels) on,
        // sizes 4, 2 and 1 all round up to one block, so pitch and rows stop shrinking at 8 and 1.
        const uint32_t pitches[9] = {512, 256, 128, 64, 32, 16, 8, 8, 8};
        const uint32_t rows[9] = {64, 32, 16, 8, 4, 2, 1, 1, 1};
        uint64_t source = 0;
        for (uint32_t level = 0; level < 9; ++level) {
            const TextureSubresource& sub = texture->subresources[level];
            SCOPED_TRACE("level " + std::to_string(level));
            EXPECT_EQ(sub.width, std::max(256u >> level, 1u));
            EXPECT_EQ(sub.sourceRowPitch, pitches[level]);
            EXPECT_EQ(sub.rowCount, rows[level]);
            // Upload rows are at least 256 bytes and a multiple of 256. The division rounds down,
            // which is enough only because the pitches above 256 in this table are multiples of
            // it; a pitch of 300 would need rounding up.
            EXPECT_EQ(sub.destinationRowPitch, std::max(pitches[level], 256u) / 256 * 256);
            EXPECT_EQ(sub.destinationOffset % 512, 0u);
            // In the file the levels follow each other with no gaps, level 1 starting at 512 x 64
            // = 32768. Alignment applies to the upload offsets only.
            EXPECT_EQ(sub.sourceOffset, source);
            source += uint64_t(pitches[level]) * rows[level];
        }
        EXPECT_EQ(texture->uploadSize % 512, 0u);
    }
    // A DX10 cube with array size 1: six slices, a cube.
    {
        Header header = Dx10(kDxgiB8G8R8A8, 3, 16, 16, 0, 1);
        header.miscFlags = 0x4;
        std::vector<uint8_t> file = WithTexels(header);
        auto texture = ParseDdsFile(file.data(), file.size());
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->kind, DdsKind::Cube);
        EXPECT_EQ(texture->sliceCount, 6u);
        // 4 bytes of magic, 124 of header and 20 of extension; without the extension the texels
        // start at 128.
        EXPECT_EQ(texture->dataOffset, 148u);
        ASSERT_EQ(texture->subresources.size(), 6u);
        // With one level a face, each face takes 16 x 16 x 4 = 1024 bytes, so the sixth starts at
        // 5120.
        EXPECT_EQ(texture->subresources[5].sourceOffset, 5u * 16 * 16 * 4);
    }
    // 32-bit masks R 0xFF0000, G 0xFF00, B 0xFF, alpha 0: B8G8R8A8.
    {
        Header header = Bgra(4, 4);
        header.masks[3] = 0;
        std::vector<uint8_t> file = WithTexels(header);
        auto texture = ParseDdsFile(file.data(), file.size());
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->format, RenderFormat::B8G8R8A8_UNORM);
        // 88 is the variant whose fourth byte carries no alpha. The host format is the same as for
        // 87, so the conversion has to be asked for separately, or whatever the file holds in that
        // byte would be used as alpha.
        EXPECT_EQ(texture->dxgiFormat, 88u);
        EXPECT_EQ(texture->conversion, DdsTexelConversion::OpaqueAlpha);
    }
}

TEST(DdsFile, KindsFollowTheExtensionOrTheCaps) {
    struct Case {
        const char* name;
        Header header;
        DdsKind kind;
        uint32_t depth, slices;
    };
    Header volume = Bgra(4, 4);
    // The depth field counts only when caps2 or the header flag marks a volume. The cube and flat
    // headers below carry depths of 5 and 7 to show that these are ignored and read as 1.
    volume.depth = 3;
    volume.caps2 = kCaps2Volume;
    Header depthFlag = Bgra(4, 4);
    depthFlag.depth = 2;
    depthFlag.headerFlags |= kHeaderFlagDepth;
    Header cube = Bgra(4, 4);
    cube.depth = 5;
    cube.caps2 = kCaps2Cube | kCaps2AllFaces;
    Header flat = Bgra(4, 4);
    flat.depth = 7;
    // The height must be 1 here: a 1D texture with more rows is refused, as
    // RefusedFilesGiveNothing checks.
    Header oneD = Dx10(kDxgiR8G8B8A8, 2, 16, 1, 4, 3);
    Header threeD = Dx10(kDxgiR8G8B8A8, 4, 8, 8, 4, 5);
    // Dimension 9 is none of the known ones and falls back to 2D, keeping its array size of 2 but
    // dropping its depth of 4.
    Header other = Dx10(kDxgiR8G8B8A8, 9, 8, 8, 4, 2);
    const Case cases[] = {
        {"caps2 volume", volume, DdsKind::Texture3D, 3, 1},
        {"depth flag", depthFlag, DdsKind::Texture3D, 2, 1},
        {"legacy cube", cube, DdsKind::Cube, 1, 6},
        {"legacy 2D", flat, DdsKind::Texture2D, 1, 1},
        {"DX10 1D array", oneD, DdsKind::Texture1D, 1, 3},
        {"DX10 3D, array forced to 1", threeD, DdsKind::Texture3D, 4, 1},
        {"DX10 other dimension", other, DdsKind::Texture2D, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = WithTexels(c.header);
        auto texture = ParseDdsFile(file.data(), file.size());
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->kind, c.kind);
        EXPECT_EQ(texture->depth, c.depth);
        EXPECT_EQ(texture->sliceCount, c.slices);
    }
}

TEST(DdsFile, LegacyPixelFormatsMapInRowOrder) {
    // All fields take part in the match and the first fitting row wins. Some FourCC values are
    // plain numbers instead of four characters, such as 113, which gives 10.
    struct Case {
        // The alpha mask matters for some layouts and not for others. The 16-bit masks 0xF00,
        // 0xF0, 0xF give 115 with alpha 0xF000 but nothing with alpha 0, while the 24-bit row
        // gives 88 even with the odd mask 0x12345678. With flags 0 nothing matches, however well
        // the masks fit.
        uint32_t flags, fourCC, bits, r, g, b, a;
        // 0 stands for no match, and DdsHostFormat turns 0 into UNKNOWN.
        uint32_t dxgi;
    };
    // clang-format off
    const Case cases[] = {
        {kPixelFourCC, FourCC("DXT1"), 0, 0, 0, 0, 0, 71},
        {kPixelFourCC, FourCC("DXT3"), 0, 0, 0, 0, 0, 74},
        {kPixelFourCC, FourCC("DXT4"), 0, 0, 0, 0, 0, 77},
        {kPixelFourCC, FourCC("BC4S"), 0, 0, 0, 0, 0, 81},
        {kPixelFourCC, FourCC("ATI2"), 0, 0, 0, 0, 0, 83},
        {kPixelFourCC, FourCC("GRGB"), 0, 0, 0, 0, 0, 69},
        {kPixelFourCC, FourCC("YUY2"), 0, 0, 0, 0, 0, 107},
        {kPixelFourCC, 113, 0, 0, 0, 0, 0, 10},
        {kPixelFourCC, 26, 0, 0, 0, 0, 0, 115},
        {kPixelFourCC, 28, 0, 0, 0, 0, 0, 61},
        {kPixelFourCC, FourCC("XXXX"), 0, 0, 0, 0, 0, 0},
        // FourCC rows come first even when the RGB flag is set too.
        {kPixelFourCC | kPixelRgb, FourCC("DXT5"), 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 77},
        {kPixelRgb, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 28},
        {kPixelRgb | kPixelAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 87},
        {kPixelRgb, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 24},
        {kPixelRgb, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, 35},
        {kPixelRgb, 0, 32, 0xFFFFFFFF, 0, 0, 0, 41},
        {kPixelRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0x12345678, 88},
        {kPixelRgb, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 86},
        {kPixelRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0, 85},
        {kPixelRgb, 0, 16, 0xF00, 0xF0, 0xF, 0xF000, 115},
        {kPixelRgb, 0, 16, 0xF00, 0xF0, 0xF, 0, 0},
        {kPixelLuminance, 0, 8, 0xFF, 0, 0, 0, 61},
        {kPixelLuminance, 0, 8, 0xFF, 0, 0, 0xFF00, 49},
        {kPixelLuminance, 0, 16, 0xFFFF, 0, 0, 0, 56},
        {kPixelLuminance, 0, 16, 0xFF, 0, 0, 0xFF00, 49},
        {kPixelAlpha, 0, 8, 0, 0, 0, 0xFF, 65},
        {kPixelBump, 0, 16, 0xFF, 0xFF00, 0, 0, 51},
        {kPixelBump, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 31},
        {kPixelBump, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, 37},
        {0, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The flags are streamed in hex and the stream keeps that mode, so it is set back to
        // decimal before the bit count.
        EXPECT_EQ(LegacyDdsDxgiFormat(c.flags, c.fourCC, c.bits, c.r, c.g, c.b, c.a), c.dxgi)
            << std::hex << "flags 0x" << c.flags << " fourCC 0x" << c.fourCC << " bits " << std::dec << c.bits;
    }
}

TEST(DdsFile, HostFormatsKeepTheirNameOrHaveNone) {
    struct Case {
        uint32_t dxgi;
        // UNKNOWN makes the parse refuse the file. That is why 29, the sRGB form of R8G8B8A8, is
        // UNKNOWN instead of mapping to 28: the colours would otherwise be read as linear without
        // notice. 88 is the exception that shares the host format of 87, because OpaqueAlpha makes
        // up the difference.
        RenderFormat host;
    };
    // Includes 0 and 0xFFFFFFFF, since the number can come straight from a file's extension and
    // any 32-bit value must get an answer.
    const Case cases[] = {
        {1, RenderFormat::R32G32B32A32_TYPELESS},
        {6, RenderFormat::R32G32B32_FLOAT},
        {19, RenderFormat::UNKNOWN},
        {24, RenderFormat::UNKNOWN},
        {26, RenderFormat::UNKNOWN},
        {28, RenderFormat::R8G8B8A8_UNORM},
        {29, RenderFormat::UNKNOWN},
        {32, RenderFormat::R8G8B8A8_SINT},
        {40, RenderFormat::D32_FLOAT},
        {45, RenderFormat::UNKNOWN},
        {55, RenderFormat::D16_UNORM},
        {61, RenderFormat::R8_UNORM},
        {65, RenderFormat::UNKNOWN},
        {67, RenderFormat::UNKNOWN},
        {68, RenderFormat::UNKNOWN},
        {72, RenderFormat::BC1_UNORM_SRGB},
        {84, RenderFormat::BC5_SNORM},
        {85, RenderFormat::UNKNOWN},
        {86, RenderFormat::UNKNOWN},
        {87, RenderFormat::B8G8R8A8_UNORM},
        {88, RenderFormat::B8G8R8A8_UNORM},
        {89, RenderFormat::UNKNOWN},
        {91, RenderFormat::UNKNOWN},
        {93, RenderFormat::UNKNOWN},
        {95, RenderFormat::BC6H_UF16},
        {98, RenderFormat::BC7_UNORM},
        {100, RenderFormat::UNKNOWN},
        {115, RenderFormat::UNKNOWN},
        {0, RenderFormat::UNKNOWN},
        {0xFFFFFFFF, RenderFormat::UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DdsHostFormat(c.dxgi), c.host)
            << "DXGI " << c.dxgi << " gave " << RenderFormatName(DdsHostFormat(c.dxgi));
}

TEST(DdsFile, RefusedFilesGiveNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        // Rows that leave this out are parsed with the default limits; only the last row narrows
        // them.
        DdsLimits limits {};
    };
    // Exactly 8 x 8 x 4 = 256 bytes of texels and no spare, so taking a single byte off the end
    // must already be refused.
    std::vector<uint8_t> valid = Write(Bgra(8, 8), Pattern(8 * 8 * 4));
    std::vector<uint8_t> shortData(valid.begin(), valid.end() - 1);
    // One byte less than the 128 of magic and header.
    std::vector<uint8_t> shortHeader(valid.begin(), valid.begin() + 127);
    std::vector<uint8_t> dx10Valid = Write(Dx10(kDxgiR8G8B8A8, 3, 4, 4, 0, 1), Pattern(64));
    // 128 + 19 bytes: the header announces an extension whose last byte is missing.
    std::vector<uint8_t> shortExtension(dx10Valid.begin(), dx10Valid.begin() + 147);
    Header missingFace = Bgra(4, 4);
    // Five of the six face bits remain. The file is still marked as a cube, so it must be refused
    // and not read as a smaller array.
    missingFace.caps2 = kCaps2Cube | (kCaps2AllFaces & ~0x800u);
    Header a8;
    a8.pixelFlags = kPixelAlpha;
    a8.bits = 8;
    Header b5g6r5 = Bgra(4, 4);
    b5g6r5.bits = 16;
    b5g6r5.masks[0] = 0xF800, b5g6r5.masks[1] = 0x7E0, b5g6r5.masks[2] = 0x1F, b5g6r5.masks[3] = 0;
    Header unknown = Bgra(4, 4);
    unknown.pixelFlags = kPixelFourCC;
    unknown.fourCC = FourCC("ABCD");
    Header tooManyMips = Bgra(8, 8);
    // The chain of 8x8 is 8, 4, 2, 1, four levels, so 5 is the first count too many.
    tooManyMips.mipCount = 5;
    // 0xFFFFFFFF texels of 4 bytes do not fit 32 bits. The sizes have to be checked before they
    // are multiplied, or a wrapped product could look small enough for the file.
    Header huge = Bgra(0xFFFFFFFF, 0xFFFFFFFF);
    huge.mipCount = 0xFFFFFFFF;
    Header hugeArray = Dx10(kDxgiR8G8B8A8, 3, 4, 4, 0, 0xFFFFFFFF);
    Header noArray = Dx10(kDxgiR8G8B8A8, 3, 4, 4, 0, 0);
    Header tallOneD = Dx10(kDxgiR8G8B8A8, 2, 4, 4, 0, 1);
    // Array size 2 with the cube flag means two cubes; only a single one is accepted.
    Header cubeArray = Dx10(kDxgiR8G8B8A8, 3, 4, 4, 0, 2);
    cubeArray.miscFlags = 0x4;
    Header srgb = Dx10(29, 3, 4, 4, 0, 1);
    // Takes 2048 blocks of 8 bytes, 16384 in all, which the texels cover, so the 4096 limit is
    // left as the reason to refuse it.
    Header wideBc1 = Bc1(8192, 4, 1);
    DdsLimits small;
    small.maxSize2D = 4096;
    const Case cases[] = {
        {"no magic", {'P', 'N', 'G', ' '}},
        {"header of 127 bytes", shortHeader},
        {"extension of 19 bytes", shortExtension},
        {"texels one byte short", shortData},
        {"cube without a face", WithTexels(missingFace)},
        {"A8 has no host format", WithTexels(a8)},
        {"B5G6R5 has no host format", WithTexels(b5g6r5)},
        {"an unknown FourCC", WithTexels(unknown)},
        {"more levels than the chain", WithTexels(tooManyMips)},
        {"sizes past the limits", WithTexels(huge)},
        {"an array past the limits", WithTexels(hugeArray)},
        {"an array of 0", WithTexels(noArray)},
        {"1D with rows", WithTexels(tallOneD)},
        {"a cube array", WithTexels(cubeArray)},
        {"sRGB R8G8B8A8", WithTexels(srgb)},
        {"wider than the device allows", WithTexels(wideBc1), small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Places the bytes so that they end at an unreadable page: a parse that looks beyond a
        // truncated header faults here instead of passing by luck.
        GuardedSource guarded(c.file);
        EXPECT_FALSE(ParseDdsFile(guarded.data(), c.file.size(), c.limits));
    }
}

TEST(DdsFile, TwentyFourBitRgbIsWidenedWithOpaqueAlpha) {
    Header header = Bgra(3, 2);
    header.bits = 24;
    // No alpha mask, as three bytes a texel leave no room for one.
    header.masks[3] = 0;
    std::vector<uint8_t> texels = Pattern(3 * 2 * 3);
    std::vector<uint8_t> file = Write(header, texels);
    // The last texel ends at the last byte of the file, so a copy that read four bytes for each
    // three-byte texel would fault.
    GuardedSource guarded(file);
    auto texture = ParseDdsFile(guarded.data(), file.size());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->format, RenderFormat::B8G8R8A8_UNORM);
    EXPECT_EQ(texture->conversion, DdsTexelConversion::Rgb24ToBgra);
    // 3 texels x 3 bytes: rows in the file are not padded to a multiple of 4. In the upload a row
    // holds 3 x 4 = 12 bytes and is padded to 256.
    EXPECT_EQ(texture->subresources[0].sourceRowPitch, 9u);
    EXPECT_EQ(texture->subresources[0].destinationRowPitch, 256u);
    // Filled with 0xEE so that an alpha byte the copy left alone cannot pass for the expected
    // 0xFF.
    std::vector<uint8_t> upload(texture->uploadSize, 0xEE);
    CopyDdsSubresource(*texture, 0, guarded.data() + texture->dataOffset, upload.data());
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            // The three colour bytes keep their order, since file and host format both start with
            // blue; only the fourth byte is added.
            for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(upload[y * 256 + x * 4 + c], texels[y * 9 + x * 3 + c]);
            EXPECT_EQ(upload[y * 256 + x * 4 + 3], 0xFF);
        }
    }
}

TEST(DdsFile, SubresourcesAreCopiedToTheirDestination) {
    // An odd width and height, so level 1 checks the rounding down: 5x3 becomes 2x1.
    Header header = Dx10(kDxgiR16G16B16A16Float, 3, 5, 3, 0, 2);
    header.mipCount = 2;
    // Two elements of 5x3 and 2x1 texels of 8 bytes.
    std::vector<uint8_t> texels = Pattern(2 * (5 * 3 + 2 * 1) * 8);
    std::vector<uint8_t> file = Write(header, texels);
    auto texture = ParseDdsFile(file.data(), file.size());
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->subresources.size(), 4u);
    // 2 x (15 + 2) x 8 = 272 bytes, so the layout uses every texel byte with no gap or overlap in
    // total.
    EXPECT_EQ(SourceBytes(*texture), texels.size());
    std::vector<uint8_t> upload(texture->uploadSize, 0xEE);
    for (size_t i = 0; i < 4; ++i) CopyDdsSubresource(*texture, i, file.data() + 148, upload.data());
    for (const TextureSubresource& sub : texture->subresources) {
        for (uint32_t row = 0; row < sub.rowCount; ++row) {
            // Compares only the bytes a row has in the file, 40 for level 0 and 16 for level 1;
            // the rest of the 256-byte upload row is padding with no promised content. One depth
            // is enough to walk because these are 2D textures.
            EXPECT_EQ(0, std::memcmp(upload.data() + sub.destinationOffset + row * sub.destinationRowPitch,
                                     texels.data() + sub.sourceOffset + row * sub.sourceRowPitch, sub.sourceRowPitch));
        }
    }
}

// Valid files with random bytes changed, each ending at a page that cannot
// be read: whatever the parse accepts is copied whole, so any read past the
// file faults.
TEST(DdsFile, DamagedFilesAreNeverReadPastTheirEnd) {
    Header cube = Bgra(8, 8);
    cube.caps2 = kCaps2Cube | kCaps2AllFaces;
    cube.mipCount = 4;
    Header array = Dx10(kDxgiR8G8B8A8, 3, 8, 4, 0, 3);
    array.mipCount = 3;
    Header volume = Bgra(4, 4);
    volume.depth = 4;
    volume.caps2 = kCaps2Volume;
    Header rgb24 = Bgra(7, 5);
    rgb24.bits = 24;
    rgb24.masks[3] = 0;
    // One header for each way the size is worked out: plain rows, blocks with levels, faces, array
    // elements with levels, depth slices and widened 24-bit rows.
    const std::vector<Header> headers = {Bgra(16, 8), Bc1(32, 32, 6), cube, array, volume, rgb24};
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    int accepted = 0;
    for (const Header& header : headers) {
        // Parsed once with plenty of texels just to learn the size. The file is then written again
        // with exactly that many, so damage that makes the texture larger by even a byte reaches
        // past the end.
        std::vector<uint8_t> roomy = WithTexels(header);
        auto sized = ParseDdsFile(roomy.data(), roomy.size());
        ASSERT_TRUE(sized);
        const std::vector<uint8_t> file = Write(header, Pattern(SourceBytes(*sized)));
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> damaged = file;
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i) {
                // Mostly the header's words, sometimes anywhere.
                size_t at = random() % 4 ? random() % std::min<size_t>(damaged.size(), 148) : random() % damaged.size();
                // Three times in four the position is within the first 148 bytes, which hold the
                // header and, for DX10 files, the extension. The new byte can equal the old one,
                // so a round may leave the file valid.
                damaged[at] = uint8_t(random());
            }
            // About one file in five is also cut to a random shorter length, possibly 0. This
            // comes before the guard is set up, so the unreadable page follows the shortened end.
            if (random() % 5 == 0) damaged.resize(random() % damaged.size());
            GuardedSource guarded(damaged);
            auto texture = ParseDdsFile(guarded.data(), damaged.size());
            // A refusal is a correct answer to damage; only accepted files have a layout to check.
            if (!texture) continue;
            ++accepted;
            // Checked before the copies, so a layout that is too large is reported as a failed
            // test with its numbers and not as a fault in CopyDdsSubresource.
            ASSERT_LE(texture->dataOffset + SourceBytes(*texture), damaged.size());
            std::vector<uint8_t> upload(texture->uploadSize);
            for (size_t i = 0; i < texture->subresources.size(); ++i)
                CopyDdsSubresource(*texture, i, guarded.data() + texture->dataOffset, upload.data());
        }
    }
    // The damage leaves many files valid, so the copies ran.
    EXPECT_GT(accepted, 100);
}

} // namespace
