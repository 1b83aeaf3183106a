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
