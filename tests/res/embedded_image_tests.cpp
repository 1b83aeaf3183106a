// Embedded data: the generated emblem unpacks to the image the generator
// drew, and damaged blobs are refused with a reason.
#include <gtest/gtest.h>

#include <zstd.h>

#include <vector>

#include "base/error.h"
#include "res/ui_images.h"
#include "support/file_text.h"

namespace {

std::vector<uint8_t> Packed(const std::string& bytes) {
    std::vector<uint8_t> packed(ZSTD_compressBound(bytes.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), bytes.data(), bytes.size(), 3));
    return packed;
}

} // namespace

TEST(EmbeddedImage, TheEmblemIsTheGeneratorsPngDrawnAsAnOpaqueTileWithTransparentCorners) {
    std::optional<std::vector<uint8_t>> png = UnpackEmbeddedBlob(GameIconImage);
    ASSERT_TRUE(png);
    const std::string written = ReadFileText(std::string(TW_TEST_BINARY_DIR) + "/generated/res/images/game_icon.png");
    EXPECT_EQ(std::string(png->begin(), png->end()), written);

    Error error;
    std::optional<RgbaImage> icon = DecodeEmbeddedImage(GameIconImage, &error);
    ASSERT_TRUE(icon) << error.Message();
    ASSERT_EQ(icon->width, 128);
    ASSERT_EQ(icon->height, 128);
    auto alpha = [&](int x, int y) { return icon->pixels[(size_t(y) * 128 + x) * 4 + 3]; };
    for (auto [x, y] : {std::pair {0, 0}, {127, 0}, {0, 127}, {127, 127}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
    for (auto [x, y] : {std::pair {64, 64}, {20, 64}, {64, 110}}) EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
    // The letter in the middle is white; the tile around it is not.
    const uint8_t* centre = &icon->pixels[(size_t(70) * 128 + 64) * 4]; // on the stem
    EXPECT_GT(centre[0] + centre[1] + centre[2], 3 * 240);
    const uint8_t* tile = &icon->pixels[(size_t(64) * 128 + 14) * 4];
    EXPECT_LT(tile[0], tile[2]); // blue
}

TEST(EmbeddedImage, TheArrowsAreFourCellsEachPointingItsWayAndClearOfItsCellEdges) {
    Error error;
    std::optional<RgbaImage> image = DecodeEmbeddedImage(ArrowImage, &error);
    ASSERT_TRUE(image) << error.Message();
    ASSERT_EQ(image->width, 48);
    ASSERT_EQ(image->height, 48);
    auto alpha = [&](int x, int y) { return image->pixels[(size_t(y) * 48 + x) * 4 + 3]; };
    auto brightness = [&](int x, int y) {
        const uint8_t* p = &image->pixels[(size_t(y) * 48 + x) * 4];
        return p[0] + p[1] + p[2];
    };
    // Cells: left, right, up, down. The point of each arrow is where its ink
    // is narrowest: measure the ink across at the two ends of its axis.
    struct Cell {
        const char* name;
        int x0, y0;
        bool horizontal;  // the arrow's axis
        bool pointsToLow; // the point is at the low end of the axis
    };
    const Cell cells[] = {{"left", 0, 0, true, true},
                          {"right", 24, 0, true, false},
                          {"up", 0, 24, false, true},
                          {"down", 24, 24, false, false}};
    for (const Cell& cell : cells) {
        int ink = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const bool edge = x == 0 || y == 0 || x == 23 || y == 23;
                if (edge) {
                    EXPECT_EQ(alpha(cell.x0 + x, cell.y0 + y), 0) << cell.name << " " << x << "," << y;
                }
                ink += alpha(cell.x0 + x, cell.y0 + y) > 128;
            }
        }
        EXPECT_GT(ink, 100) << cell.name;
        // The middle is bright.
        EXPECT_GT(brightness(cell.x0 + 12, cell.y0 + 12), 3 * 200) << cell.name;
        // Ink across the axis, a quarter in from each end.
        auto across = [&](int along) {
            int count = 0;
            for (int k = 0; k < 24; ++k) {
                const int x = cell.horizontal ? along : k, y = cell.horizontal ? k : along;
                count += alpha(cell.x0 + x, cell.y0 + y) > 128;
            }
            return count;
        };
        const int low = across(7), high = across(16);
        if (cell.pointsToLow) {
            EXPECT_LT(low, high) << cell.name;
        } else {
            EXPECT_GT(low, high) << cell.name;
        }
    }
}

TEST(EmbeddedImage, DamagedBlobsAreRefusedWithTheReason) {
    std::vector<uint8_t> packed = Packed("not a picture");
    struct Case {
        const char* name;
        EmbeddedBlob blob;
        const char* reason;
    } cases[] = {
        {"not zstd", {reinterpret_cast<const uint8_t*>("garbage!"), 8, 13}, "zstd: "},
        {"wrong size", {packed.data(), packed.size(), 20}, "unpacked to 13 bytes instead of 20"},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_FALSE(UnpackEmbeddedBlob(c.blob, &error)) << c.name;
        EXPECT_EQ(error.Message().rfind(c.reason, 0), 0u) << c.name << ": " << error.Message();
    }
    Error error;
    EXPECT_FALSE(DecodeEmbeddedImage({packed.data(), packed.size(), 13}, &error));
    EXPECT_EQ(error.Message().rfind("PNG: ", 0), 0u) << error.Message();
}
