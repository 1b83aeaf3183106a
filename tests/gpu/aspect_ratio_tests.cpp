// The aspect parameters worked out from the render size (single precision,
// as translated code reads them), the HUD area width MaxHUDWidth gives, and
// the preset lookup of the options menu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "gpu/render_targets.h"
#include "support/scoped_setting.h"

namespace {

// Every value UpdateAspectRatioParams writes.
struct Values {
    // Current() fills this struct by position and the expected rows do the same. All nine members
    // are floats, so a changed order still compiles and silently compares the wrong values. Having
    // only floats also leaves no padding, which the memcmp in AZeroWidthOrHeightKeepsEveryValue
    // relies on.
    float aspectRatio, horizontalFactor, verticalFactor, offsetX, offsetY, insetScale, insetOffsetY, uiScale,
        uiFontSize;
};
Values Current() {
    using namespace AspectParams;
    return {aspectRatio, horizontalFactor, verticalFactor, offsetX,   offsetY,
            insetScale,  insetOffsetY,     UiScale,        UiFontSize};
}

class AspectRatioTest : public testing::Test {
protected:
    // The render size and the aspect parameters are global, so each test would otherwise hand its
    // last size on to the next. TearDown publishes the saved size first and recalculates after,
    // since the parameters come from the published size.
    void SetUp() override { saved = GetRenderSize(); }
    void TearDown() override {
        PublishRenderSize(saved);
        UpdateAspectRatioParams();
    }
    static void Update(uint32_t width, uint32_t height) {
        PublishRenderSize({width, height});
        UpdateAspectRatioParams();
    }
    RenderSize saved;
};

// For the offsets, which run to hundreds. A float near 240 has steps of about 0.000015, so the
// 1e-6 used for ratios and factors would demand the exact bits here.
constexpr float kTolerance = 0.001f;

} // namespace

TEST_F(AspectRatioTest, TheValuesOfEachRenderSize) {
    struct Case {
        uint32_t width, height;
        ELanguage language;
        // The rows can be redone by hand. 1440x1080: 1080 / 480 gives uiScale 2.25, times 18 is
        // 40.5, and offsetX is (1440 - 1920) / 2 = -240, 1920 being the 16:9 width of 1080 lines.
        // 1280x1024 is narrower than 4:3, so 960 lines count: verticalFactor 960 / 1024 = 0.9375,
        // offsetY (1024 - 960) / 2 = 32, uiScale 960 / 480 = 2.
        Values expected;
    };
    // clang-format off
    const Case cases[] = {
        {640, 480, ELanguage::English,   {1.3333334f, 1, 1, -106.66667f, 0, 1, 0, 1, 18}},
        {1440, 1080, ELanguage::English, {1.3333334f, 1, 1, -240, 0, 1, 0, 2.25f, 40.5f}},
        {1920, 1080, ELanguage::English, {1.7777778f, 0.75f, 1, 0, 0, 1, 0, 2.25f, 40.5f}},
        {1920, 1080, ELanguage::Japanese, {1.7777778f, 0.75f, 1, 0, 0, 1, 0, 2.25f, 42.75f}},
        {1920, 1200, ELanguage::English, {1.6f, 0.8333333f, 1, -106.66667f, 0, 0.9f, 90, 2.5f, 45}},
        {1280, 1024, ELanguage::English, {1.25f, 1, 0.9375f, -213.33333f, 32, 1, 32, 2, 36}},
        {2560, 1080, ELanguage::English, {2.3703704f, 0.5625f, 1, 320, 0, 1, 0, 2.25f, 40.5f}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Set before Update because the font size depends on the language: at scale 2.25 Japanese
        // gives 19 x 2.25 = 42.75 where English gives 40.5.
        ScopedSetting language(Config::Language, c.language);
        Update(c.width, c.height);
        const Values v = Current();
        const Values& e = c.expected;
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_NEAR(v.aspectRatio, e.aspectRatio, 1e-6);
        EXPECT_NEAR(v.horizontalFactor, e.horizontalFactor, 1e-6);
        EXPECT_NEAR(v.verticalFactor, e.verticalFactor, 1e-6);
        EXPECT_NEAR(v.offsetX, e.offsetX, kTolerance);
        EXPECT_NEAR(v.offsetY, e.offsetY, kTolerance);
        EXPECT_NEAR(v.insetScale, e.insetScale, 1e-6);
        EXPECT_NEAR(v.insetOffsetY, e.insetOffsetY, kTolerance);
        EXPECT_NEAR(v.uiScale, e.uiScale, 1e-6);
        EXPECT_NEAR(v.uiFontSize, e.uiFontSize, 1e-5);
    }
    // 4:3 exactly: the factors are 1 and the inset untouched.
    Update(640, 480);
    // Exact comparison on purpose: the loop's tolerance would let a factor of 0.9999999 through at
    // 4:3.
    EXPECT_EQ(AspectParams::aspectRatio, 1.3333334f);
    EXPECT_EQ(AspectParams::horizontalFactor, 1.0f);
    EXPECT_EQ(AspectParams::verticalFactor, 1.0f);
}

TEST_F(AspectRatioTest, AZeroWidthOrHeightKeepsEveryValue) {
    // A size whose inset values are 0.9 and 90, so a fall back to ones and zeros would show as a
    // change.
    Update(1920, 1200);
    const Values before = Current();
    for (RenderSize size : {RenderSize {0, 1080}, RenderSize {1920, 0}, RenderSize {0, 0}}) {
        PublishRenderSize(size);
        UpdateAspectRatioParams();
        const Values after = Current();
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << size.width << "x" << size.height;
    }
}

TEST_F(AspectRatioTest, FromSixteenByTenUpTheInsetFollowsTheRatio) {
    // Between 4:3 and 16:10 it eases from 1 to 0.9; from 16:10 to 16:9 it is
    // the image's ratio over 16:9; from 16:9 on it is 1 again.
    for (uint32_t width : {1728u, 1800u, 1900u}) {
        // 1728 / 1080 is exactly 1.6 and gives 0.9, the lower end of this range; 1800 gives 0.9375
        // and 1900 about 0.9896.
        Update(width, 1080);
        EXPECT_NEAR(AspectParams::insetScale, float(width) / 1080.0f / 1.7777778f, 1e-6) << width;
    }
    // t is (1.38889 - 1.33333) / (1.6 - 1.33333), and 0.78125 is 1.38889 over 16:9. At 16:10 t
    // reaches 1 and the result 0.9, so the two ranges meet without a jump.
    Update(1500, 1080); // t = 0.2083: (0.78125 - 1) t + 1
    EXPECT_NEAR(AspectParams::insetScale, 0.95443f, 1e-4);
    // Just past 16:9, where the ratio formula would give about 1.005.
    Update(1930, 1080);
    EXPECT_EQ(AspectParams::insetScale, 1.0f);
}

TEST_F(AspectRatioTest, TheHudAreaWidthOfEachLimit) {
    struct Case {
        uint32_t width, height;
        float maxHudWidth;
        uint64_t flags;
        float expected;
    };
    // The width is 640 x r, with r the limit over the image's ratio: 16:9 on 2560x1080 gives 0.75
    // and 480. Without the snap 1.7777 would give about 479.98, which the 0.01 tolerance below
    // rejects. The 21:9 limit on 16:9 gives r = 1.3125 and is held at 640.
    const Case cases[] = {
        {2560, 1080, 1.7777f, 0x1, 480},                                           // within 0.01 of 16:9: snapped to it
        {2560, 1080, 16.0f / 9.0f, 0x1, 480}, {2560, 1080, 4.0f / 3.0f, 0x1, 360}, // r = 0.5625 = horizontalFactor
        {2560, 1080, 0.0f, 0x1, 640},                                              // no limit
        {2560, 1080, 1.7777f, 0x80001, 640},                                       // the whole width
        {1920, 1080, 2.3333333f, 0x1, 640},                                        // 21:9 on 16:9: r > 1
        {2560, 1080, 1.6f, 0x1, 432},                                              // 16:10: 640 x 1.6 / 2.3703704
    };
    for (const Case& c : cases) {
        ScopedSetting limit(Config::MaxHUDWidth, c.maxHudWidth);
        Update(c.width, c.height);
        EXPECT_NEAR(HudAreaWidth(c.flags), c.expected, 0.01f)
            << c.width << "x" << c.height << ", MaxHUDWidth " << c.maxHudWidth << ", flags " << c.flags;
    }
}

TEST(AspectPresets, FindAspectPresetIndexTakesTheFirstRowWithinAHundredth) {
    struct Case {
        float ratio;
        int index;
    };
    // 1.3401 lies 0.0068 from 4:3 and matches, 1.3434 lies 0.0101 away and does not. NaN compares
    // false with every row, so it must end at -1 like any ratio without a preset.
    const Case cases[] = {
        {1.3401f, 1}, {1.3434f, -1}, {0.005f, 0},  {1.6f, 3},
        {2.3333f, 4}, {1.5f, -1},    {1.7777f, 2}, {std::numeric_limits<float>::quiet_NaN(), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindAspectPresetIndex(c.ratio), c.index) << c.ratio;
    // Row 0 has no fixed label, so code that shows the table must handle the null before using it
    // as a string.
    EXPECT_EQ(AspectPresetTable[0].label, nullptr);
    EXPECT_STREQ(AspectPresetTable[2].label, "16:9");
    EXPECT_STREQ(AspectPresetTable[4].label, "21:9");
}
