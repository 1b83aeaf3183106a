// Glyph distance fields against a reference written here: the distance from
// each texel centre to a densely sampled copy of the glyph's outline, signed
// by stb_truetype's own rasterisation wherever that is unambiguous, for
// TrueType (DejaVu) and CFF (Noto Sans CJK) glyphs.
#include "ui/glyph_distance_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "font_file_reference.h"

using namespace font_reference;

namespace {

struct Point {
    double x, y;
};

// The outline as a polyline: every curve cut into 64 pieces, in pixels
// relative to the glyph's origin (y down).
std::vector<std::pair<Point, Point>> DenseOutline(const stbtt_fontinfo& font, int glyph, double scale) {
    stbtt_vertex* v = nullptr;
    const int count = stbtt_GetGlyphShape(&font, glyph, &v);
    std::vector<std::pair<Point, Point>> segments;
    Point current {0, 0}, start {0, 0};
    auto map = [&](double x, double y) { return Point {x * scale, -y * scale}; };
    auto lineTo = [&](Point to) {
        segments.push_back({current, to});
        current = to;
    };
    for (int i = 0; i < count; ++i) {
        const Point to = map(v[i].x, v[i].y);
        if (v[i].type == STBTT_vmove) {
            if (i > 0) lineTo(start);
            start = current = to;
        } else if (v[i].type == STBTT_vline) {
            lineTo(to);
        } else {
            const Point from = current, c1 = map(v[i].cx, v[i].cy), c2 = map(v[i].cx1, v[i].cy1);
            for (int k = 1; k <= 64; ++k) {
                const double t = k / 64.0, s = 1 - t;
                if (v[i].type == STBTT_vcurve) {
                    lineTo({s * s * from.x + 2 * s * t * c1.x + t * t * to.x,
                            s * s * from.y + 2 * s * t * c1.y + t * t * to.y});
                } else {
                    lineTo({s * s * s * from.x + 3 * s * s * t * c1.x + 3 * s * t * t * c2.x + t * t * t * to.x,
                            s * s * s * from.y + 3 * s * s * t * c1.y + 3 * s * t * t * c2.y + t * t * t * to.y});
                }
            }
        }
    }
    if (count > 0) lineTo(start);
    stbtt_FreeShape(&font, v);
    return segments;
}

double Distance(Point p, const std::vector<std::pair<Point, Point>>& segments) {
    double best = 1e9;
    for (const auto& [a, b] : segments) {
        const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
        const double t = length > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
    return best;
}

struct GlyphCase {
    const char* font;
    int codepoint;
    float pixels;
};

class GlyphFieldTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphFieldTest, EveryTexelHoldsItsSignedDistanceToTheOutline) {
    const GlyphCase c = GetParam();
    FontFile& file = std::string(c.font) == "DejaVu Sans Bold" ? DejaVuBold() : NotoBoldJapanese();
    ASSERT_TRUE(file.ok()) << c.font;
    const int glyph = file.Glyph(c.codepoint);
    ASSERT_NE(glyph, 0);
    const float scale = file.Scale(c.pixels);
    const GlyphDistanceField field = MakeGlyphDistanceField(file.info, glyph, scale);
    const Coverage coverage = Rasterise(file.info, glyph, scale);

    // The ink box of stb_truetype's bitmap, padded by 4 on every side.
    EXPECT_EQ(field.left, coverage.left - kGlyphFieldPadding);
    EXPECT_EQ(field.top, coverage.top - kGlyphFieldPadding);
    ASSERT_EQ(field.width, coverage.width + 2 * kGlyphFieldPadding);
    ASSERT_EQ(field.height, coverage.height + 2 * kGlyphFieldPadding);
    ASSERT_EQ(field.texels.size(), size_t(field.width) * field.height);

    const auto outline = DenseOutline(file.info, glyph, scale);
    // One step of rounding, and the 0.02 texel the field's flattening of the
    // curves may stray from them (0.64 steps).
    constexpr double kTolerance = 1.2;
    int inside = 0;
    for (int y = 0; y < field.height; ++y) {
        for (int x = 0; x < field.width; ++x) {
            const int px = field.left + x, py = field.top + y;
            const double d = Distance({px + 0.5, py + 0.5}, outline);
            const int got = field.texels[size_t(y) * field.width + x];
            // A pixel farther than its half diagonal from the outline is wholly
            // inside or outside: stb_truetype's coverage gives the sign there.
            if (d >= 0.75) {
                const double sign = coverage.At(px, py) > 0.5 ? 1 : -1;
                const double want = std::clamp(std::round(128 + 32 * sign * d), 0.0, 255.0);
                ASSERT_NEAR(got, want, kTolerance) << "texel " << x << "," << y << " at distance " << d;
            } else {
                ASSERT_NEAR(std::abs(got - 128), 32 * d, kTolerance) << "texel " << x << "," << y;
            }
            inside += got >= 128;
        }
    }
    EXPECT_GT(inside, 0);
    // The padding keeps the whole border outside the glyph.
    for (int x = 0; x < field.width; ++x) {
        EXPECT_LE(field.texels[size_t(x)], 16);
        EXPECT_LE(field.texels[size_t(field.height - 1) * field.width + x], 16);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(TrueTypeAndCff, GlyphFieldTest, testing::Values(
    GlyphCase {"DejaVu Sans Bold", 'A', 18}, GlyphCase {"DejaVu Sans Bold", 'g', 18},
    GlyphCase {"DejaVu Sans Bold", '@', 18}, GlyphCase {"DejaVu Sans Bold", 0xE9, 18},
    GlyphCase {"DejaVu Sans Bold", '&', 48},
    GlyphCase {"Noto Sans CJK JP Bold", 0x3042, 18}, GlyphCase {"Noto Sans CJK JP Bold", 0x6F22, 18},
    GlyphCase {"Noto Sans CJK JP Bold", 0x300C, 18}, GlyphCase {"Noto Sans CJK JP Bold", 0x3002, 18},
    GlyphCase {"Noto Sans CJK JP Bold", 0x9F8D, 48}),
    [](const testing::TestParamInfo<GlyphCase>& info) {
        return std::string(info.param.font[0] == 'D' ? "DejaVu" : "Noto") + "_U" +
               std::to_string(info.param.codepoint) + "_" + std::to_string(int(info.param.pixels)) + "px";
    });
// clang-format on

TEST(GlyphField, AGlyphWithoutOutlineHasNoTexels) {
    FontFile& file = DejaVuBold();
    ASSERT_TRUE(file.ok());
    const GlyphDistanceField field = MakeGlyphDistanceField(file.info, file.Glyph(' '), file.Scale(18));
    EXPECT_EQ(field.width, 0);
    EXPECT_EQ(field.height, 0);
    EXPECT_TRUE(field.texels.empty());
}

} // namespace
