// The numeric texts, glyph sizes, viewport points and the fixed quad on a
// 16:9 image: the text's flags from its exact position, its anchor, its
// glyphs squeezed inside the game routine; the small in-place scalings; the
// fixed quad put back after its draw.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>

#include "base/process_state.h"
#include "game_records.h"
#include "gpu/aspect_ratio.h"
#include "guest/stand_in.h"
#include "patches/ui_text_scaling.h"
#include "patches/world_stretch.h"

using namespace patch_test;

namespace {

constexpr uint32_t kText = kScratch + 0x1000;
constexpr uint32_t kString = kScratch + 0x100;
constexpr uint32_t kGlyph = kScratch + 0x200;
constexpr uint32_t kFixed = kScratch + 0x2000;

float F(uint32_t address) {
    return GuestLoad<float>(GuestMemoryBase, address);
}
void SetF(uint32_t address, float value) {
    GuestStore<float>(GuestMemoryBase, address, value);
}
void LayQuad(uint32_t quad, float left, float top, float width, float height) {
    const float xs[4] = {left, left + width, left + width, left}, ys[4] = {top, top, top + height, top + height};
    for (uint32_t i = 0; i < 4; ++i) {
        SetF(quad + 28 * i, xs[i]);
        SetF(quad + 28 * i + 4, ys[i]);
    }
}

class UiTextScaling : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        ResetStandIns();
        Zero(kScratch, 0x4000);
        saved_[0] = AspectParams::aspectRatio;
        saved_[1] = AspectParams::horizontalFactor;
        saved_[2] = AspectParams::verticalFactor;
        savedMode_ = GuestFrameGameMode.load();
        AspectParams::aspectRatio = 16.0f / 9.0f;
        AspectParams::horizontalFactor = 0.75f;
        AspectParams::verticalFactor = 1.0f;
        GuestFrameGameMode.store(3);
        AspectExemptA = false;
        // "12345": spacing 2, glyphs 10 x 20 at scale 1: 58 wide.
        std::strcpy(reinterpret_cast<char*>(GuestMemoryBase + kString), "12345");
        SetF(kText + ui_text::kScaleX, 1.0f);
        SetF(kText + ui_text::kScaleY, 1.0f);
        SetF(kText + ui_text::kSpacing, 2.0f);
        SetF(kText + ui_text::kGlyphWidth, 10.0f);
        SetF(kText + ui_text::kGlyphHeight, 20.0f);
    }
    void TearDown() override {
        AspectParams::aspectRatio = saved_[0];
        AspectParams::horizontalFactor = saved_[1];
        AspectParams::verticalFactor = saved_[2];
        GuestFrameGameMode.store(savedMode_);
        AspectExemptA = false;
        ResetStandIns();
    }
    float saved_[3] = {};
    int32_t savedMode_ = 0;
};

struct TextSeen {
    UiSceneFlags flags = 0;
    std::optional<UiAnchor> anchorX, anchorY;
    float glyphLeft = 0, glyphRight = 0;
};

// Draws the text through the hook; inside the game routine one glyph quad
// (10 wide at `glyphLeft`) goes through the glyph transform.
TextSeen DrawText(float x, float y, uint32_t alignment, float glyphLeft) {
    TextSeen seen;
    ScriptStandIn(0x00281550, [&](X86Context&, uint8_t* base) {
        seen.flags = TextDrawFlags;
        seen.anchorX = TextAnchorX;
        seen.anchorY = TextAnchorY;
        LayQuad(kGlyph, glyphLeft, y, 10, 20);
        TransformTextGlyph(base + kGlyph);
        seen.glyphLeft = F(kGlyph);
        seen.glyphRight = F(kGlyph + 28);
        return 0u;
    });
    X86Context ctx = ThreadContext(0);
    const uint32_t entry = Call(&AnchorUiTextDraw, ctx,
                                {std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), kString, alignment}, kText);
    EXPECT_EQ(ctx.esp, entry + 20); // this-call with four arguments
    EXPECT_EQ(StandInCallCount(0x00281550), 1u);
    ResetStandIns();
    EXPECT_EQ(TextDrawFlags, 0u) << "cleared after";
    EXPECT_FALSE(TextAnchorX.has_value());
    return seen;
}

TEST_F(UiTextScaling, TextsTakeTheFlagsOfTheirExactPosition) {
    struct Case {
        float x, y;
        uint32_t alignment;
        UiSceneFlags flags;
    };
    const Case cases[] = {{320, 41, 1, 0x15}, {120, 397, 1, 0x43}, {120.5f, 397, 1, 0x81}, {477, 61, 0, 0x15},
                          {477, 61, 1, 0x81}, {320, 41, 2, 0x81},  {600, 200, 0, 0x81}};
    for (const Case& c : cases) EXPECT_EQ(UiTextFlagsAt(c.x, c.y, c.alignment), c.flags) << c.x << " " << c.y;
}

// A centred text at (320, 41) keeps its centre; its glyphs shrink to 0.75
// of their width.
TEST_F(UiTextScaling, ACentredTextKeepsItsCentreAndItsGlyphsShrink) {
    const TextSeen seen = DrawText(320, 41, 1, 315);
    EXPECT_EQ(seen.flags, 0x15u);
    ASSERT_TRUE(seen.anchorX.has_value());
    EXPECT_FLOAT_EQ(seen.anchorX->source, 320.0f);
    EXPECT_FLOAT_EQ(seen.anchorX->target, 320.0f);
    EXPECT_FALSE(seen.anchorY.has_value());
    EXPECT_FLOAT_EQ(seen.glyphRight - seen.glyphLeft, 7.5f);
    EXPECT_FLOAT_EQ((seen.glyphRight + seen.glyphLeft) / 2, 320.0f);
}

// A text at (600, 200) matches no row: 0x81, its middle beyond the right
// third, so it is anchored to the right edge.
TEST_F(UiTextScaling, AnUnknownTextOnTheRightIsAnchoredRight) {
    const TextSeen seen = DrawText(600, 200, 0, 600);
    EXPECT_EQ(seen.flags, 0x81u);
    ASSERT_TRUE(seen.anchorX.has_value());
    EXPECT_FLOAT_EQ(seen.anchorX->source, 640.0f);
    EXPECT_FLOAT_EQ(seen.anchorX->target, ComputeHudAnchor(0x9, 0, 0).target);
    EXPECT_FLOAT_EQ(seen.glyphRight - seen.glyphLeft, 7.5f);
}

// Inside the exempt routine A the text shrinks about its own anchor, which
// keeps its place relative to the screen centre: 320 + 280 x 0.75 = 530.
TEST_F(UiTextScaling, InsideExemptATheAnchorFollowsTheScreenCentre) {
    AspectExemptA = true;
    GuestFrameGameMode.store(-1); // the menus: the glyphs still change inside A
    const TextSeen seen = DrawText(600, 200, 0, 600);
    ASSERT_TRUE(seen.anchorX.has_value());
    EXPECT_FLOAT_EQ(seen.anchorX->source, 600.0f);
    EXPECT_FLOAT_EQ(seen.anchorX->target, 530.0f);
    ASSERT_TRUE(seen.anchorY.has_value());
    EXPECT_FLOAT_EQ(seen.anchorY->source, 220.0f);
    EXPECT_FLOAT_EQ(seen.anchorY->target, 220.0f);
    EXPECT_FLOAT_EQ(seen.glyphLeft, 530.0f);
    EXPECT_FLOAT_EQ(seen.glyphRight, 537.5f);
}

// In game modes 7 and -1 (outside A), at 4:3, for an empty text or without a
// text object the glyphs are drawn as laid.
TEST_F(UiTextScaling, GlyphsStayInTheMenusAt4By3AndForEmptyTexts) {
    struct Case {
        const char* what;
        int32_t mode;
        float hf;
        const char* text;
    };
    const Case cases[] = {
        {"mode 7", 7, 0.75f, "12"}, {"mode -1", -1, 0.75f, "12"}, {"4:3", 3, 1.0f, "12"}, {"empty", 3, 0.75f, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuestFrameGameMode.store(c.mode);
        AspectParams::horizontalFactor = c.hf;
        std::strcpy(reinterpret_cast<char*>(GuestMemoryBase + kString), c.text);
        const TextSeen seen = DrawText(600, 200, 0, 600);
        EXPECT_FLOAT_EQ(seen.glyphRight - seen.glyphLeft, 10.0f);
    }
}

TEST_F(UiTextScaling, GlyphSizesStackPointsAndViewportPointsAreSqueezed) {
    AspectParams::verticalFactor = 0.5f;
    X86Context ctx = ThreadContext(0);
    ctx.esi = kGlyph;
    SetF(kGlyph + 56, 16.0f);
    SetF(kGlyph + 60, 24.0f);
    ScaleGlyphSize(ctx, GuestMemoryBase);
    EXPECT_FLOAT_EQ(F(kGlyph + 56), 12.0f);
    EXPECT_FLOAT_EQ(F(kGlyph + 60), 12.0f);

    ctx.esp = kScratch + 0x300;
    SetF(ctx.esp, 100.0f);
    SetF(ctx.esp + 4, 40.0f);
    ScaleStackPoint2D(ctx, GuestMemoryBase);
    EXPECT_FLOAT_EQ(F(ctx.esp), 75.0f);
    EXPECT_FLOAT_EQ(F(ctx.esp + 4), 20.0f);

    // Viewport 2: x 320, y 0, 320 x 240: centre (480, 120).
    const uint32_t record = ui_text::kViewportRecords + 2 * ui_text::kViewportRecordSize;
    const int32_t rect[4] = {320, 0, 320, 240};
    std::memcpy(GuestMemoryBase + record, rect, sizeof rect);
    float x = 560, y = 200;
    ScalePointInViewport(GuestMemoryBase, 2, &x, &y);
    EXPECT_FLOAT_EQ(x, 480.0f + 80.0f * 0.75f);
    EXPECT_FLOAT_EQ(y, 120.0f + 80.0f * 0.5f);

    // At 4:3 nothing moves.
    AspectParams::horizontalFactor = AspectParams::verticalFactor = 1.0f;
    ScaleGlyphSize(ctx, GuestMemoryBase);
    ScalePointInViewport(GuestMemoryBase, 2, &x, &y);
    EXPECT_FLOAT_EQ(F(kGlyph + 56), 12.0f);
    EXPECT_FLOAT_EQ(x, 540.0f);
}

// The fixed quad is squeezed toward the right for its draw and put back.
TEST_F(UiTextScaling, TheFixedQuadIsRestoredAfterItsDraw) {
    LayQuad(kFixed + ui_text::kFixedQuad, 500, 400, 100, 40);
    float during = 0;
    ScriptStandIn(0x00019730, [&](X86Context&, uint8_t*) {
        during = F(kFixed + ui_text::kFixedQuad + 28) - F(kFixed + ui_text::kFixedQuad);
        return 0u;
    });
    X86Context ctx = ThreadContext(0);
    const uint32_t entry = Call(&DrawFixedQuadScaled, ctx, {}, kFixed);
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_FLOAT_EQ(during, 75.0f);
    EXPECT_FLOAT_EQ(F(kFixed + ui_text::kFixedQuad), 500.0f);
    EXPECT_FLOAT_EQ(F(kFixed + ui_text::kFixedQuad + 28), 600.0f);
    EXPECT_FLOAT_EQ(F(kFixed + ui_text::kFixedQuad + 2 * 28 + 4), 440.0f);
}

} // namespace
