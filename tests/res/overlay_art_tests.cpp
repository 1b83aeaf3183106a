// The overlays' art as the generator draws it: the button icon sheet (every
// icon inside its 35x30 cell, clear of the cell's edges and of the rows the
// B and Y cells share, at the same place in every style), the options
// menu's banner and panel atlases (banner, flames, panel and light strips in
// the regions the UI samples, nothing where it does not draw), its
// background, its category icons and its gauge (each piece inside its cell
// with a clear texel round it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "base/error.h"
#include "res/ui_images.h"

namespace {

struct Image {
    RgbaImage rgba;
    uint8_t Alpha(int x, int y) const { return rgba.pixels[(size_t(y) * rgba.width + x) * 4 + 3]; }
    const uint8_t* At(int x, int y) const { return &rgba.pixels[(size_t(y) * rgba.width + x) * 4]; }
    // Whether any texel of the rectangle [x0, x1) x [y0, y1) is not clear.
    bool Ink(int x0, int y0, int x1, int y1) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Alpha(x, y)) return true;
        return false;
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

} // namespace

TEST(OverlayArt, EveryButtonIconStaysInsideItsCellClearOfItsNeighbours) {
    const Image sheet = Decode(ButtonIconsImage, 114, 120);
    ASSERT_EQ(sheet.rgba.width, 114);
    const int columns[] = {0, 40, 80};
    for (int c : columns) {
        const bool gameCube = c == 40;
        const int rows[] = {0, 30, 60, gameCube ? 85 : 88};
        for (int r : rows) {
            SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
            // The ink: rows 6-23, columns 9-26 of the cell, and opaque in the middle.
            EXPECT_TRUE(sheet.Ink(c + 9, r + 6, c + 27, r + 24));
            EXPECT_EQ(sheet.Alpha(c + 17, r + 15), 255);
            // Clear around it: the cell's first six rows and last six, and its
            // first nine and last texel columns (the Xbox column's cell ends
            // past the image, at 115).
            EXPECT_FALSE(sheet.Ink(c, r, std::min(c + 35, 114), r + 6));
            EXPECT_FALSE(sheet.Ink(c, r + 24, std::min(c + 35, 114), std::min(r + 30, 120)));
            EXPECT_FALSE(sheet.Ink(c, r, c + 9, std::min(r + 30, 120)));
            EXPECT_FALSE(sheet.Ink(c + 27, r, std::min(c + 35, 114), std::min(r + 30, 120)));
        }
        // Nothing between the columns.
        if (c < 80) {
            EXPECT_FALSE(sheet.Ink(c + 35, 0, c + 40, 120));
        }
    }
    // Each icon in the same place: the opaque extent of A matches across styles.
    auto extent = [&](int c, int r) {
        int top = 99, bottom = -1;
        for (int y = r; y < r + 30; ++y)
            for (int x = c; x < std::min(c + 35, 114); ++x)
                if (sheet.Alpha(x, y) > 128) top = std::min(top, y - r), bottom = std::max(bottom, y - r);
        return std::pair {top, bottom};
    };
    EXPECT_EQ(extent(0, 30), extent(80, 30));
    EXPECT_EQ(extent(40, 30), extent(80, 30));
}

TEST(OverlayArt, TheBannerAtlasHoldsTheBannerAndSixteenFlamesInTheirRows) {
    const Image banner = Decode(OptionsBannerImage, 512, 512);
    ASSERT_EQ(banner.rgba.width, 512);
    // The banner fills x 0-147, y 0-448; nothing below it or between it and
    // the flipbook.
    for (auto [x, y] : {std::pair {0, 0}, {146, 447}, {70, 200}}) EXPECT_GT(banner.Alpha(x, y), 200) << x << "," << y;
    EXPECT_FALSE(banner.Ink(0, 449, 512, 512));
    EXPECT_FALSE(banner.Ink(148, 0, 384, 449));
    EXPECT_FALSE(banner.Ink(384, 128, 512, 449));
    // Each flame cell holds ink, clear of its row bounds and its column edges.
    const int bounds[] = {0, 31, 63, 95, 128};
    for (int k = 0; k < 16; ++k) {
        const int x0 = 384 + 32 * (k % 4), y0 = bounds[k / 4], y1 = bounds[k / 4 + 1];
        SCOPED_TRACE(k);
        EXPECT_TRUE(banner.Ink(x0, y0, x0 + 32, y1));
        EXPECT_FALSE(banner.Ink(x0, y0, x0 + 32, y0 + 1));
        EXPECT_FALSE(banner.Ink(x0, y1 - 1, x0 + 32, y1));
        EXPECT_FALSE(banner.Ink(x0, y0, x0 + 1, y1));
        EXPECT_FALSE(banner.Ink(x0 + 31, y0, x0 + 32, y1));
    }
    // The frames differ: the flipbook flickers.
    int differing = 0;
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 32; ++x) differing += banner.Alpha(384 + x, y) != banner.Alpha(384 + 32 + x, y);
    EXPECT_GT(differing, 10);
}

TEST(OverlayArt, ThePanelAtlasHoldsThePanelAndTwoSoftStripsBrightestHalfWay) {
    const Image panel = Decode(OptionsPanelImage, 512, 512);
    ASSERT_EQ(panel.rgba.width, 512);
    for (auto [x, y] : {std::pair {0, 247}, {273, 511}, {137, 380}}) EXPECT_GT(panel.Alpha(x, y), 200) << x << "," << y;
    EXPECT_FALSE(panel.Ink(0, 0, 437, 247));
    EXPECT_FALSE(panel.Ink(275, 0, 437, 512));
    struct Strip {
        int left, right, top, bottom;
    };
    for (Strip s : {Strip {437, 459, 17, 503}, Strip {464, 486, 121, 503}}) {
        SCOPED_TRACE(s.left);
        EXPECT_FALSE(panel.Ink(s.left, 0, s.right + 1, s.top));
        EXPECT_FALSE(panel.Ink(s.left, s.bottom + 1, s.right + 1, 512));
        const int cx = (s.left + s.right) / 2, mid = (s.top + s.bottom) / 2;
        const int quarter = s.top + (s.bottom - s.top) / 8;
        EXPECT_GT(panel.Alpha(cx, mid), 200);
        EXPECT_GT(panel.Alpha(cx, mid), panel.Alpha(cx, quarter));
        EXPECT_GT(panel.Alpha(cx, mid), panel.Alpha(s.left + 3, mid));
    }
    EXPECT_FALSE(panel.Ink(460, 0, 464, 512)) << "the strips stay apart";
    EXPECT_FALSE(panel.Ink(487, 0, 512, 512));
}

TEST(OverlayArt, TheMenuBackgroundIsOpaqueWhereShownAndWarmerTowardsTheFlames) {
    const Image background = Decode(OptionsBackgroundImage, 512, 512);
    ASSERT_EQ(background.rgba.width, 512);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 512; ++x) ASSERT_EQ(background.Alpha(x, y), 255) << x << "," << y;
    // A blue-violet field; red rises round the flames at the lower right.
    const uint8_t* corner = background.At(60, 60);
    const uint8_t* flames = background.At(460, 345);
    EXPECT_GT(corner[2], corner[0]);
    EXPECT_GT(flames[0], corner[0] + 20);
}

TEST(OverlayArt, EveryCategoryIconLiesInsideItsCellWithAClearGutter) {
    const Image icons = Decode(CategoryIconsImage, 165, 494);
    ASSERT_EQ(icons.rgba.width, 165);
    for (int row = 0; row < 6; ++row) {
        const int top = 83 * row;
        const int shown = row == 5 ? 78 : 81;
        for (int column : {0, 83}) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
            if (row == 4) {
                EXPECT_FALSE(icons.Ink(column, top, column + 82, top + 83)) << "row 4 is not used";
                continue;
            }
            // The cell is sampled from (column + 0.5, top + 0.5) over 81 x
            // shown texels: ink only strictly inside, opaque in the middle.
            EXPECT_EQ(icons.Alpha(column + 41, top + shown / 2 + 1), 255);
            EXPECT_FALSE(icons.Ink(column, top, column + 82, top + 1));
            EXPECT_FALSE(icons.Ink(column, top + shown, column + 82, std::min(top + 83, 494)));
            EXPECT_FALSE(icons.Ink(column, top, column + 1, top + shown + 1));
            EXPECT_FALSE(icons.Ink(column + 81, top, std::min(column + 83, 165), top + shown + 1));
            EXPECT_TRUE(icons.Ink(column + 1, top + 1, column + 81, top + shown));
        }
        if (row == 4) continue;
        // The selected icon is warmer than the normal one.
        const uint8_t* normal = icons.At(12, top + 14);
        const uint8_t* selected = icons.At(83 + 12, top + 14);
        EXPECT_GT(selected[0], normal[0] + 60) << row;
    }
    // The glyphs differ from row to row.
    int differing = 0;
    for (int y = 0; y < 81; ++y)
        for (int x = 0; x < 81; ++x) differing += icons.At(x, y)[0] != icons.At(x, 83 + y)[0];
    EXPECT_GT(differing, 200);
}

TEST(OverlayArt, TheGaugePiecesKeepToTheirRowsAndTheBandsTile) {
    const Image gauge = Decode(GaugeImage, 128, 128);
    ASSERT_EQ(gauge.rgba.width, 128);
    // Band 98-107, top strip 1-4, lower strip 15-20: opaque across, equal at
    // both ends so that tiles meet without a seam.
    struct Rows {
        int first, last;
    };
    for (Rows r : {Rows {98, 107}, Rows {1, 4}, Rows {15, 20}}) {
        SCOPED_TRACE(r.first);
        for (int y = r.first; y <= r.last; ++y) {
            for (int x = 0; x < 128; ++x) ASSERT_EQ(gauge.Alpha(x, y), 255) << x << "," << y;
            EXPECT_EQ(std::memcmp(gauge.At(0, y), gauge.At(127, y), 4), 0);
        }
        EXPECT_FALSE(gauge.Ink(0, r.first - 1, 128, r.first)) << "a clear row above";
        EXPECT_FALSE(gauge.Ink(0, r.last + 1, 128, r.last + 2)) << "and below";
    }
    EXPECT_FALSE(gauge.Ink(0, 5, 128, 15));
    EXPECT_FALSE(gauge.Ink(0, 21, 128, 22));
    EXPECT_FALSE(gauge.Ink(0, 89, 128, 98));
    EXPECT_FALSE(gauge.Ink(0, 108, 128, 128));
    // The left cap (x 5-52, y 22-55) and the right cap (x 79-127, y 56-88):
    // ink one texel inside them, nothing between or beside them.
    EXPECT_TRUE(gauge.Ink(6, 23, 52, 55));
    EXPECT_FALSE(gauge.Ink(0, 22, 6, 56));
    EXPECT_FALSE(gauge.Ink(52, 22, 128, 56));
    EXPECT_FALSE(gauge.Ink(0, 22, 128, 23));
    EXPECT_FALSE(gauge.Ink(0, 55, 128, 57));
    EXPECT_TRUE(gauge.Ink(80, 57, 127, 88));
    EXPECT_FALSE(gauge.Ink(0, 56, 80, 89));
    EXPECT_FALSE(gauge.Ink(127, 56, 128, 89));
    EXPECT_FALSE(gauge.Ink(0, 88, 128, 89));
    // Brackets: solid at the outer end, open where the gauge's fill shows.
    EXPECT_EQ(gauge.Alpha(5 + 5, 22 + 10), 255);
    EXPECT_EQ(gauge.Alpha(5 + 30, 22 + 10), 0);
    EXPECT_EQ(gauge.Alpha(127 - 5, 56 + 10), 255);
    EXPECT_EQ(gauge.Alpha(127 - 30, 56 + 10), 0);
}

// The installer's background: opaque everywhere (the wizard stretches its
// top 480 rows over the window), darker at the top than at the horizon.
TEST(OverlayArt, TheInstallerBackgroundIsAnOpaquePicture) {
    const Image background = Decode(InstallerBackgroundImage, 512, 512);
    ASSERT_EQ(background.rgba.width, 512);
    for (int y = 0; y < 512; y += 7)
        for (int x = 0; x < 512; x += 7) ASSERT_EQ(background.Alpha(x, y), 255) << x << "," << y;
    const auto luminance = [&](int x, int y) {
        const uint8_t* p = background.At(x, y);
        return p[0] + p[1] + p[2];
    };
    EXPECT_LT(luminance(20, 500 / 10), luminance(20, 338));
}

// The maker's emblem: ink only inside texels (71, 17) to (591, 499), the
// region the last page draws, and reaching close to each of its sides so the
// layout's aspect holds.
TEST(OverlayArt, TheInstallerLogoFillsItsRegionAndNothingElse) {
    const Image logo = Decode(InstallerLogoImage, 640, 512);
    ASSERT_EQ(logo.rgba.width, 640);
    EXPECT_FALSE(logo.Ink(0, 0, 71, 512));
    EXPECT_FALSE(logo.Ink(592, 0, 640, 512));
    EXPECT_FALSE(logo.Ink(0, 0, 640, 17));
    EXPECT_FALSE(logo.Ink(0, 500, 640, 512));
    EXPECT_TRUE(logo.Ink(71, 17, 82, 499));   // the left wing's tip
    EXPECT_TRUE(logo.Ink(580, 17, 592, 499)); // the right wing's tip
    EXPECT_TRUE(logo.Ink(71, 17, 592, 28));   // the ring's top
    EXPECT_TRUE(logo.Ink(71, 488, 592, 500)); // and bottom
    EXPECT_EQ(logo.Alpha(331, 258), 255);
}
