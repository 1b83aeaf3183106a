// Where a guest texture's levels and faces lie and how they are laid out for
// the upload, and the copy rule of each storage, palette conversion included
// (its temporary block comes from the physical guest heap).
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "gpu/guest_texture_layout.h"
#include "gpu/xbox_format_converter.h"
#include "gpu/xbox_texture_format.h"
#include "morton_reference.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/log_capture.h"

namespace {

constexpr uint32_t kA8R8G8B8 = 0x06;
constexpr uint32_t kLinA8R8G8B8 = 0x12;

// The 2 is the dimension count: the volume test below builds its own word and passes 3 in that
// place.
uint32_t Word(uint32_t code, uint32_t levels, bool cube = false) {
    return MakeXboxFormatWord(code, levels, 2, cube);
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // 29 is odd, so each run of 256 bytes holds every value once, and the (i >> 8) term shifts the
    // next run by one: byte 0 is 3, byte 1 is 32 and byte 256 is 4. A copy that is off by a byte,
    // by a row or by a whole 256-byte pitch therefore gives other data.
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 29 + (i >> 8) + 3);
    return bytes;
}

} // namespace

TEST(GuestTextureLayout, SingleLevelCases) {
    struct Case {
        const char* what;
        uint32_t code, width, height;
        uint32_t sourcePitch, destinationPitch, rows;
        // Both sizes are for the whole texture. The source size is pitch times rows with no
        // padding, while the upload size is rounded up to 512: the 10x3 cases have 3 rows of 256
        // bytes, 768 in all, and take 1024.
        uint64_t sourceSize, uploadSize;
    };
    // clang-format off
    const Case cases[] = {
        // 16 block rows of 128 bytes, written 256 bytes apart.
        {"64x64 DXT1",          kXboxFormatDXT1, 64, 64,   128, 256, 16,   2048, 4096},
        {"64x64 DXT5",          0x0F,            64, 64,   256, 256, 16,   4096, 4096},
        {"6x6 DXT1",            kXboxFormatDXT1, 6, 6,     16, 256, 2,     32, 512},
        // 400 bytes a row rounded up to 512.
        {"100x100 A8R8G8B8",    kA8R8G8B8,       100, 100, 400, 512, 100,  40000, 51200},
        // 16 indices a row become 64 bytes of colour, rounded up to 256.
        {"16x16 P8",            kXboxFormatP8,   16, 16,   16, 256, 16,    256, 4096},
        // A code past the table is 16-bit linear data.
        {"10x3 of code 0x45",   0x45,            10, 3,    20, 256, 3,     60, 1024},
        {"10x3 of empty 0x08",  0x08,            10, 3,    20, 256, 3,     60, 1024},
        {"64x2 LIN_A8R8G8B8",   kLinA8R8G8B8,    64, 2,    256, 256, 2,    512, 512},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuestTextureLayout layout = LayOutGuestTexture(Word(c.code, 1), 0, c.width, c.height, 1);
        EXPECT_EQ(layout.formatCode, c.code);
        EXPECT_EQ(layout.levelCount, 1u);
        EXPECT_EQ(layout.faceCount, 1u);
        // This stops the case if it fails, because the next line takes a reference to element 0.
        ASSERT_EQ(layout.subresources.size(), 1u);
        const TextureSubresource& s = layout.subresources[0];
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.depth, 1u);
        EXPECT_EQ(s.sourceOffset, 0u);
        EXPECT_EQ(s.destinationOffset, 0u);
        EXPECT_EQ(s.sourceRowPitch, c.sourcePitch);
        EXPECT_EQ(s.destinationRowPitch, c.destinationPitch);
        // Rows are block rows for the DXT codes, so 6x6 DXT1 has 2 of them: the 4x4 blocks round
        // the 6 texels up to two blocks each way, and two blocks of 8 bytes make the 16-byte
        // source pitch.
        EXPECT_EQ(s.rowCount, c.rows);
        EXPECT_EQ(layout.sourceSize, c.sourceSize);
        EXPECT_EQ(layout.uploadSize, c.uploadSize);
    }
}

TEST(GuestTextureLayout, LevelsShrinkToOneAndSubresourcesStartAt512) {
    // A swizzled 256x256 A8R8G8B8 texture with nine levels.
    GuestTextureLayout layout = LayOutGuestTexture(Word(kA8R8G8B8, 9), 0, 256, 256, 1);
    ASSERT_EQ(layout.subresources.size(), 9u);
    uint64_t source = 0, destination = 0;
    // Nine levels are what 256 needs to come down to 1, as 256 >> 8 is 1. The two running sums are
    // the offsets expected for the level about to be checked, so they are advanced only at the end
    // of each round.
    for (uint32_t level = 0; level < 9; ++level) {
        const TextureSubresource& s = layout.subresources[level];
        SCOPED_TRACE(level);
        EXPECT_EQ(s.width, 256u >> level);
        EXPECT_EQ(s.height, 256u >> level);
        EXPECT_EQ(s.sourceOffset, source);
        EXPECT_EQ(s.destinationOffset, destination);
        EXPECT_EQ(s.destinationOffset % 512, 0u);
        // Taking the larger of the two is enough here because the widths are powers of two: 256,
        // 128 and 64 texels give 1024, 512 and 256 bytes, already multiples of 256, and the levels
        // from 32 texels down take the minimum of 256.
        EXPECT_EQ(s.destinationRowPitch, std::max(s.width * 4, 256u));
        source += uint64_t(s.width) * s.height * 4;
        // Only the 1x1 level really needs this rounding: it has one row of 256 bytes and takes up
        // 512. The 2x2 level fills 2 * 256 = 512 exactly.
        destination += (uint64_t(s.destinationRowPitch) * s.rowCount + 511) / 512 * 512;
    }
    EXPECT_EQ(layout.subresources[8].destinationRowPitch, 256u) << "1x1";
    EXPECT_EQ(layout.sourceSize, source);
    EXPECT_EQ(layout.uploadSize, destination);

    // Non-square: a 32x4 texture keeps halving its width after its height is 1.
    GuestTextureLayout narrow = LayOutGuestTexture(Word(kA8R8G8B8, 6), 0, 32, 4, 1);
    // A plain shift of the height would reach 0 at level 3 (4 >> 3), which would make the level
    // empty, so the expected height stays at 1 while the width goes on to 1 at level 5.
    const uint32_t widths[] = {32, 16, 8, 4, 2, 1}, heights[] = {4, 2, 1, 1, 1, 1};
    for (uint32_t level = 0; level < 6; ++level) {
        EXPECT_EQ(narrow.subresources[level].width, widths[level]);
        EXPECT_EQ(narrow.subresources[level].height, heights[level]);
    }
}

TEST(GuestTextureLayout, CubeFacesInSourceOrder) {
    // An 8x8 A8R8G8B8 cube with four levels: face by face, level by level.
    GuestTextureLayout layout = LayOutGuestTexture(Word(kA8R8G8B8, 4, true), 0, 8, 8, 1);
    EXPECT_EQ(layout.faceCount, 6u);
    EXPECT_EQ(layout.levelCount, 4u);
    ASSERT_EQ(layout.subresources.size(), 24u);
    const uint64_t levelSource[] = {0, 256, 320, 336}; // 8x8, 4x4, 2x2, 1x1 of 4 bytes
    // Each row takes 256 bytes, so the levels need 8, 4, 2 and 1 rows of that: 2048, 1024, 512 and
    // 256, the last rounded up to 512. One face thus ends at 4096.
    const uint64_t levelUpload[] = {0, 2048, 3072, 3584};
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < 4; ++level) {
            // The subresource index runs through all levels of one face before the next face
            // starts, so face 2, level 1 is number 9.
            const TextureSubresource& s = layout.subresources[face * 4 + level];
            SCOPED_TRACE(testing::Message() << "face " << face << " level " << level);
            EXPECT_EQ(s.width, 8u >> level);
            // The source faces follow each other without any alignment: a face is 256 + 64 + 16 +
            // 4 = 340 bytes, so face 5, level 1 starts at 5 * 340 + 256 = 1956. In the upload the
            // same level starts at 5 * 4096 + 2048 = 22528.
            EXPECT_EQ(s.sourceOffset, face * 340 + levelSource[level]);
            EXPECT_EQ(s.destinationOffset, face * 4096 + levelUpload[level]);
        }
    }
    EXPECT_EQ(layout.sourceSize, 6u * 340);
    EXPECT_EQ(layout.uploadSize, 6u * 4096);
}

TEST(GuestTextureLayout, LevelCountDepthAndVolumes) {
    // A non-zero Size word marks a linear texture: one level whatever the Format word says.
    EXPECT_EQ(LayOutGuestTexture(Word(kLinA8R8G8B8, 5), 0x00FF00FF, 64, 64, 1).levelCount, 1u);
    // No mip count still has its top level; depth 0 counts as 1.
    GuestTextureLayout flat = LayOutGuestTexture(Word(kA8R8G8B8, 0), 0, 4, 4, 0);
    ASSERT_EQ(flat.subresources.size(), 1u);
    EXPECT_EQ(flat.subresources[0].depth, 1u);
    // A 4x4x4 volume with three levels: depth halves too.
    GuestTextureLayout volume = LayOutGuestTexture(MakeXboxFormatWord(kA8R8G8B8, 3, 3, false), 0, 4, 4, 4);
    ASSERT_EQ(volume.subresources.size(), 3u);
    const uint32_t depths[] = {4, 2, 1};
    uint64_t upload = 0;
    for (uint32_t level = 0; level < 3; ++level) {
        const TextureSubresource& s = volume.subresources[level];
        EXPECT_EQ(s.depth, depths[level]);
        EXPECT_EQ(s.destinationOffset, upload);
        // The slices of a level lie directly behind one another and only the level as a whole is
        // rounded up to 512. The widest row has 16 bytes, so every row takes the 256-byte minimum:
        // the top level needs 4 * 4 * 256 = 4096 bytes, the next 1024 and the last 256, rounded to
        // 512.
        upload += (uint64_t(s.depth) * s.rowCount * 256 + 511) / 512 * 512;
    }
    // The source is packed: 256 bytes for 4x4x4 texels, 32 for 2x2x2 and 4 for the last texel, 292
    // in all.
    EXPECT_EQ(volume.sourceSize, 4u * 4 * 4 * 4 + 2 * 2 * 2 * 4 + 4);
    EXPECT_EQ(volume.uploadSize, upload);
}

TEST(GuestTextureLayout, CopyRulePerStorage) {
    // Linear rows of the same pitch go in one piece; other pitches row by row;
    // DXT block rows likewise; swizzled levels are unswizzled.
    struct Case {
        const char* what;
        uint32_t code, width, height;
    };
    const Case cases[] = {
        {"LIN_A8R8G8B8 64x4, equal pitches", kLinA8R8G8B8, 64, 4},
        {"code 0x45 10x3, row by row", 0x45, 10, 3},
        {"DXT1 64x64, 16 block rows 256 apart", kXboxFormatDXT1, 64, 64},
        {"DXT5 12x8", 0x0F, 12, 8},
        {"A8R8G8B8 16x8, swizzled", kA8R8G8B8, 16, 8},
        {"R5G6B5 8x8, swizzled", 0x05, 8, 8},
        {"L8 32x2, swizzled", 0x00, 32, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuestTextureLayout layout = LayOutGuestTexture(Word(c.code, 1), 0, c.width, c.height, 1);
        const TextureSubresource& s = layout.subresources[0];
        const std::vector<uint8_t> source = Pattern(layout.sourceSize);
        // Both buffers start out as 0xEE and are compared whole at the end, so a write into the
        // padding between rows fails the case just as a wrong texel does.
        std::vector<uint8_t> upload(layout.uploadSize, 0xEE);
        // No palette is passed, since none of these codes is P8.
        ASSERT_TRUE(CopyGuestTextureSubresource(c.code, s, source.data(), source.size(), upload.data(), nullptr, 0));
        std::vector<uint8_t> expected(layout.uploadSize, 0xEE);
        // The expected texels come from a separate Morton reference, so the copy is not checked
        // against its own arithmetic.
        if (XboxFormatStorage(c.code) == XboxTextureStorage::Swizzled) {
            morton_reference::Unswizzle(source.data(), source.size(), s.width, s.height, 1,
                                        XboxFormatBitsPerTexel(c.code) / 8, expected.data(), s.destinationRowPitch,
                                        s.destinationRowPitch * s.rowCount);
        } else {
            // The row loop gives the expected bytes for both ways of copying. With equal pitches,
            // as for 64x4 at 256 and 256, it writes the same bytes as one large copy would; with
            // unequal ones it leaves the gap after each row at 0xEE.
            for (uint32_t row = 0; row < s.rowCount; ++row) {
                std::memcpy(&expected[size_t(row) * s.destinationRowPitch], &source[size_t(row) * s.sourceRowPitch],
                            s.sourceRowPitch);
            }
        }
        EXPECT_EQ(upload, expected);
    }
}

TEST(GuestTextureLayout, CopyReadsNoFurtherThanTheSourceGoes) {
    // The second level of a linear-looking layout, given only part of its bytes.
    GuestTextureLayout layout = LayOutGuestTexture(Word(0x45, 2), 0, 10, 4, 1);
    const TextureSubresource& second = layout.subresources[1]; // 5x2 at source offset 80, 10-byte rows
    // The vector holds the bytes of both levels although the call below admits only 85 of them.
    // Reading too far thus does not fault but brings in pattern bytes, such as 164 at offset 85,
    // where zeros are expected.
    const std::vector<uint8_t> source = Pattern(layout.sourceSize);
    std::vector<uint8_t> upload(layout.uploadSize, 0xEE);
    // The limit counts from the start of the texture, not of the level: 85 - 80 leaves 5 bytes,
    // half of the first 10-byte row and nothing of the second.
    CopyGuestTextureSubresource(0x45, second, source.data(), 85, upload.data(), nullptr, 0);
    const uint8_t* row0 = &upload[second.destinationOffset];
    EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 5), std::vector<uint8_t>(source.begin() + 80, source.begin() + 85));
    // Bytes of a row that the source cannot supply are written as zero; they do not keep the 0xEE
    // that was there. The second row, 256 bytes on, has no source at all and becomes zero in full.
    EXPECT_EQ(std::vector<uint8_t>(row0 + 5, row0 + 10), std::vector<uint8_t>(5, 0));
    EXPECT_EQ(std::vector<uint8_t>(row0 + 256, row0 + 266), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(row0[10], 0xEE) << "padding past the row stays";
}

// Palette conversion: the indices pass through a temporary physical-heap block.
class PaletteConversionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The reservation belongs to the process, so it is made only if nothing has made it yet.
        // The heap is set up after it, and a failed reservation returns before that point.
        if (!GuestMemoryBase) {
            ASSERT_TRUE(ReserveGuestMemory());
        }
        GuestHeap::Init();
    }

    // A swizzled 16x16 P8 level whose index at (x, y) is x * 16 + y.
    static std::vector<uint8_t> Indices() {
        std::vector<uint8_t> swizzled(256);
        for (uint32_t y = 0; y < 16; ++y) {
            for (uint32_t x = 0; x < 16; ++x) {
                // The 16x16 values are all different and not symmetric: (1, 0) holds 16 and (0, 1)
                // holds 1. Swapped axes or a level left swizzled therefore give wrong colours.
                swizzled[morton_reference::SwizzledIndex(x, y, 0, 16, 16, 1)] = uint8_t(x * 16 + y);
            }
        }
        return swizzled;
    }
    // The top bit keeps every colour apart from transparent black, even Color(0), which is
    // 0x80000000. The factor gives the bytes different values, as in Color(1) = 0x80010203, so a
    // wrong byte order shows.
    static uint32_t Color(uint32_t index) { return 0x80000000u | index * 0x010203u; }

    // Converts through the copy rule and reads back the texels.
    static std::vector<uint32_t> Convert(const uint32_t* palette, uint32_t entries, bool* result = nullptr) {
        GuestTextureLayout layout = LayOutGuestTexture(Word(kXboxFormatP8, 1), 0, 16, 16, 1);
        const TextureSubresource& s = layout.subresources[0];
        EXPECT_EQ(s.destinationRowPitch, 256u);
        std::vector<uint8_t> upload(layout.uploadSize, 0xEE);
        const std::vector<uint8_t> source = Indices();
        // The count is taken just before the copy and compared just after it, so a temporary block
        // that is not freed shows as a difference, whether or not a palette was given.
        const uint64_t heapBefore = GuestHeap::PhysicalAllocatedBytes();
        bool ok = CopyGuestTextureSubresource(kXboxFormatP8, s, source.data(), source.size(), upload.data(), palette,
                                              entries);
        if (result) *result = ok;
        EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), heapBefore) << "the temporary block is freed";
        std::vector<uint32_t> texels(256);
        // The upload rows are 256 bytes apart but hold only 16 texels of 4 bytes, so 64 bytes of
        // each are gathered into a tight 16x16 array.
        for (uint32_t y = 0; y < 16; ++y) std::memcpy(&texels[y * 16], &upload[y * 256], 64);
        EXPECT_EQ(upload[64], 0xEE) << "the row's padding is not written";
        return texels;
    }
};

TEST_F(PaletteConversionTest, FullPaletteGivesEachIndexItsColour) {
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i) palette[i] = Color(i);
    bool ok = false;
    std::vector<uint32_t> texels;
    EXPECT_EQ(CaptureLog([&] { texels = Convert(palette.data(), 256, &ok); }), "");
    EXPECT_TRUE(ok);
    for (uint32_t y = 0; y < 16; ++y) {
        // This takes in the unswizzling and the lookup together: the texel at x 2, y 3 is number
        // 50, has index 35 and must be 0x80234669.
        for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(texels[y * 16 + x], Color(x * 16 + y)) << x << "," << y;
    }
}

TEST_F(PaletteConversionTest, ShortPaletteLeavesTheRestTransparentBlack) {
    // The vector has exactly as many entries as are announced, so indices from 100 on have no
    // colour to read. At x 6, y 3 the index is 99, the last with a colour; at x 6, y 4 it is 100
    // and the texel must be 0.
    std::vector<uint32_t> palette(100);
    for (uint32_t i = 0; i < 100; ++i) palette[i] = Color(i);
    std::vector<uint32_t> texels = Convert(palette.data(), 100);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const uint32_t index = x * 16 + y;
            ASSERT_EQ(texels[y * 16 + x], index < 100 ? Color(index) : 0u) << x << "," << y;
        }
    }
}

TEST_F(PaletteConversionTest, NoPaletteIsTransparentBlackAndSaidOnce) {
    std::vector<uint32_t> first, second;
    const std::string log = CaptureLog([&] {
        // The entry count stays at 256, so the null pointer alone has to lead to the transparent
        // result. Both conversions run within one capture, which is how the log can show a single
        // line for the two.
        first = Convert(nullptr, 256);
        second = Convert(nullptr, 256);
    });
    EXPECT_EQ(first, std::vector<uint32_t>(256, 0u));
    EXPECT_EQ(second, std::vector<uint32_t>(256, 0u));
    EXPECT_EQ(log, "[XBFormatComponentConverter] A P8 texture has no palette; its texels are transparent black\n");
}

TEST_F(PaletteConversionTest, OtherFormatsAreNotConverted) {
    std::vector<uint8_t> source(64, 1), destination(256, 0xEE);
    // A palette is supplied, so a refusal can come only from the format code and not from a
    // missing palette.
    uint32_t palette[1] = {0xFFFFFFFF};
    for (uint32_t code : {0x06u, 0x01u, 0x45u}) {
        // Starting from true makes sure that the false seen below was returned by the call.
        bool ok = true;
        const std::string log = CaptureLog([&] {
            ok = XBFormatComponentConverter::Convert(code, source.data(), source.size(), 4, 4, 4, 16,
                                                     destination.data(), 16, 64, 1, palette, 1);
        });
        EXPECT_FALSE(ok) << code;
        EXPECT_EQ(log, code == 0x01 ? "[*] XBFormatComponentConverter: Missing function conversion for texture!\n" : "")
            << code;
        // A refused conversion must leave the destination as it was, with no partly written rows.
        EXPECT_EQ(destination, std::vector<uint8_t>(256, 0xEE)) << code;
    }
}
