// The achievement menu's art as the generator draws it: the backdrop an
// opaque RGB image, the frame pieces' bars and strip in the texel regions
// the menu samples and nothing elsewhere, and each language's title inside
// its region of the titles image with clear texels between the regions.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "res/ui_images.h"

namespace {

struct Image {
    RgbaImage rgba;
    uint8_t Alpha(int x, int y) const { return rgba.pixels[(size_t(y) * rgba.width + x) * 4 + 3]; }
    // Texels of [x0, x1) x [y0, y1) that are not clear.
    int Ink(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Alpha(x, y) != 0;
        return n;
    }
};

Image Decode(const EmbeddedBlob& blob, int width, int height) {
    Error error;
    std::optional<RgbaImage> image = DecodeEmbeddedImage(blob, &error);
    EXPECT_TRUE(image) << error.Message();
    if (!image) return {};
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    return {std::move(*image)};
}

// The PNG's colour type (IHDR byte 9): 2 RGB, 6 RGBA.
int PngColourType(const EmbeddedBlob& blob) {
    const std::optional<std::vector<uint8_t>> png = UnpackEmbeddedBlob(blob);
    if (!png || png->size() < 26 || std::memcmp(png->data() + 12, "IHDR", 4) != 0) return -1;
    return (*png)[25];
}

} // namespace

TEST(AchievementArt, TheBackdropIsAnOpaqueRgbImage) {
    EXPECT_EQ(PngColourType(AchievementBackgroundImage), 2);
    const Image backdrop = Decode(AchievementBackgroundImage, 512, 256);
    ASSERT_EQ(backdrop.rgba.width, 512);
    EXPECT_EQ(backdrop.Ink(0, 0, 512, 256), 512 * 256);
}

TEST(AchievementArt, TheFramePiecesLieWhereTheMenuSamplesThem) {
    EXPECT_EQ(PngColourType(AchievementFrameImage), 6);
    const Image frame = Decode(AchievementFrameImage, 512, 370);
    ASSERT_EQ(frame.rgba.width, 512);
    // The bar fills texels (505, 0) to (511, 325), the strip (0, 329) to (512, 339).
    EXPECT_EQ(frame.Ink(505, 0, 511, 325), 6 * 325);
    EXPECT_EQ(frame.Ink(0, 329, 512, 339), 512 * 10);
    // Nothing elsewhere.
    EXPECT_EQ(frame.Ink(0, 0, 505, 329), 0);
    EXPECT_EQ(frame.Ink(511, 0, 512, 329), 0);
    EXPECT_EQ(frame.Ink(505, 325, 511, 329), 0);
    EXPECT_EQ(frame.Ink(0, 339, 512, 370), 0);
}

TEST(AchievementArt, EachTitleStaysInItsLanguageRegion) {
    EXPECT_EQ(PngColourType(AchievementTitlesImage), 6);
    const Image titles = Decode(AchievementTitlesImage, 350, 350);
    ASSERT_EQ(titles.rgba.width, 350);
    struct Region {
        int u, v, w, h;
    };
    const Region regions[] = {
        {79, 0, 187, 58}, {123, 119, 104, 57}, {129, 186, 95, 41}, {127, 242, 96, 55}, {121, 300, 114, 50}};
    int inside = 0;
    for (const Region& r : regions) {
        SCOPED_TRACE(r.v);
        const int ink = titles.Ink(r.u, r.v, r.u + r.w, r.v + r.h);
        // Lettering: a good share of the region, never all of it.
        EXPECT_GT(ink, r.w * r.h / 10);
        EXPECT_LT(ink, r.w * r.h * 9 / 10);
        inside += ink;
    }
    EXPECT_EQ(titles.Ink(0, 0, 350, 350), inside);
}
