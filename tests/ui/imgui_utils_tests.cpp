// The overlay drawing helpers on a headless ImGui context with the real UI
// font atlas: what each helper puts on the background draw list (quads with
// their corners, texture coordinates and colours, and the effect callbacks
// with their values), frame by frame on ImGui's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

#include "config/config.h"
#include "gpu/render_targets.h"
#include "overlay_test_context.h"
#include "support/scoped_setting.h"
#include "ui/imgui_utils.h"

using namespace overlay_test;

namespace {

constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);
// Black with alpha 0. The red, green and blue equal those of kBlack, so a draw that goes missing
// in this colour does so because of its alpha.
constexpr ImU32 kTransparentBlack = IM_COL32(0, 0, 0, 0);

// The exact float comparison holds because the tests use widths such as 0.5, 1, 2 and 4, which
// float stores without rounding.
bool IsOutline(const ListItem& item, float value) {
    return item.effect == ImGuiEffect::Outline && item.value == value;
}

// A record standing in for the arrow texture: no device, no descriptor slot;
// the helpers only pass its address to ImGui.
void InstallFakeArrowTexture() {
    // Raw storage, so no GuestTexture constructor runs and the record is just its zeroed bytes.
    void* memory = ::operator new(sizeof(GuestTexture));
    std::memset(memory, 0, sizeof(GuestTexture));
    // ArrowTexture owns the record from here on; ScrollArrowTest resets it in TearDown.
    ArrowTexture.reset(static_cast<GuestTexture*>(memory));
}

// The two passes of a text helper: Outline set, the first draw, Outline 0,
// the draw in the text's colour.
void ExpectTwoPasses(const std::vector<ListItem>& items, float outline, ImU32 firstColour, ImU32 colour) {
    // A failed ASSERT returns from this helper only, not from the test that called it. Callers
    // that index the items afterwards repeat the size check themselves.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(IsOutline(items[0], outline));
    EXPECT_EQ(items[1].colour, firstColour);
    EXPECT_TRUE(IsOutline(items[2], 0.0f));
    EXPECT_EQ(items[3].colour, colour);
}

class ImGuiUtilsTest : public OverlayTest {};

TEST_F(ImGuiUtilsTest, UnderlayWithATransparentColourDrawsOnlyTheTextBetweenBothOutlineCallbacks) {
    ScopedUiScale scale(1.5f);
    // Size 18, offset 2, outline 1. With alpha 0 the first of the two text draws leaves no quad,
    // so three items remain instead of four, while both Outline callbacks are still there and the
    // value is back at 0 before the text.
    DrawTextWithUnderlay(UiFont(), 18, ImVec2(100, 100), kWhite, "H", 2, 1, kTransparentBlack);
    const auto items = Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(IsOutline(items[0], 1.0f));
    EXPECT_TRUE(IsOutline(items[1], 0.0f));
    EXPECT_FALSE(items[2].effect);
    EXPECT_EQ(items[2].colour, kWhite);
}

TEST_F(ImGuiUtilsTest, UnderlayLiesDownAndRightByTheOffsetTimesUiScale) {
    ScopedUiScale scale(1.5f);
    DrawTextWithUnderlay(UiFont(), 18, ImVec2(100, 100), kWhite, "H", 2, 0.5f, kBlack);
    const auto items = Items();
    ExpectTwoPasses(items, 0.5f, kBlack, kWhite);
    ASSERT_EQ(items.size(), 4u);
    // Items 1 and 3 are the same glyph, so the difference of their corners is the underlay's shift
    // alone: 2 units * 1.5 = 3 pixels on both axes.
    EXPECT_FLOAT_EQ(items[1].min.x - items[3].min.x, 3.0f);
    EXPECT_FLOAT_EQ(items[1].min.y - items[3].min.y, 3.0f);
}

TEST_F(ImGuiUtilsTest, EmptyOrNullTextAddsTheTwoCallbacksAndNothingElse) {
    // The cast gives both list elements the type const char*; a bare nullptr has a type of its own
    // and the list's type could not be deduced.
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        // A new frame starts with an empty draw list, so the second text is not counted together
        // with the first.
        Frame();
        DrawTextWithUnderlay(UiFont(), 18, ImVec2(10, 10), kWhite, text, 2, 1, kBlack);
        const auto items = Items();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_TRUE(IsOutline(items[0], 1.0f));
        EXPECT_TRUE(IsOutline(items[1], 0.0f));
    }
}

TEST_F(ImGuiUtilsTest, OutlineDrawsTheOutlineColourFirstWithTheUnscaledWidth) {
    ScopedUiScale scale(2.0f);
    DrawTextWithOutline(UiFont(), 18, ImVec2(50, 60), kWhite, "H", 4, kBlack);
    const auto items = Items();
    // The width reaches the callback as 4 although UiScale is 2; a scaled width would show here as
    // 8. The position is not shifted either: both passes begin at the same x.
    ExpectTwoPasses(items, 4.0f, kBlack, kWhite);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_FLOAT_EQ(items[1].min.x, items[3].min.x);
}

TEST_F(ImGuiUtilsTest, AShaderModifierIsSetForTheFillDrawOnlyAndReset) {
    // The modifier is set after Outline has gone back to 0, so the outline pass is drawn without
    // it. The closing ShaderModifier 0 matters because the callbacks set state for what follows in
    // the list: without it, later draws would get the bevel too.
    DrawTextWithOutline(UiFont(), 18, ImVec2(50, 60), kWhite, "H", 2, kBlack, UiShaderModifier::GoldBevelText);
    const auto items = Items();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_TRUE(IsOutline(items[0], 2.0f));
    EXPECT_EQ(items[1].colour, kBlack);
    EXPECT_TRUE(IsOutline(items[2], 0.0f));
    EXPECT_EQ(items[3].effect, ImGuiEffect::ShaderModifier);
    EXPECT_EQ(items[3].bits, static_cast<uint32_t>(UiShaderModifier::GoldBevelText));
    EXPECT_EQ(items[4].colour, kWhite);
    EXPECT_EQ(items[5].effect, ImGuiEffect::ShaderModifier);
    EXPECT_EQ(items[5].bits, 0u);
}

// Each copy of "H" is one glyph quad; its offset from the text's own quad is
// where the copy was drawn.
std::vector<ImVec2> CopyOffsets(const std::vector<ListItem>& items) {
    // Takes the last item as the text itself, so the items must not be empty; the tests assert the
    // exact count first. The result has one entry fewer than the items and keeps their drawing
    // order.
    std::vector<ImVec2> offsets;
    const ListItem& text = items.back();
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        offsets.push_back(ImVec2(items[i].min.x - text.min.x, items[i].min.y - text.min.y));
    }
    return offsets;
}

TEST_F(ImGuiUtilsTest, OffsetOutlineOfWidth2AtScale1Point5DrawsThreeRingsInOrderThenTheText) {
    ScopedUiScale scale(1.5f);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    DrawTextWithOffsetOutline(list, UiFont(), 18, ImVec2(200, 200), kWhite, kBlack, "H", 2, 0, 0);
    const auto items = Items();
    // Width 2 * scale 1.5 = 3 rings, with 8 copies in each and the text on top: 3 * 8 + 1 = 25
    // quads.
    ASSERT_EQ(items.size(), 25u);
    // The eight neighbours of the centre, x in the outer loop and y in the inner one, with (0, 0)
    // left out.
    const int order[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    const auto offsets = CopyOffsets(items);
    for (int ring = 1; ring <= 3; ++ring) {
        for (int k = 0; k < 8; ++k) {
            // Copy 3 of ring 2 is item (2 - 1) * 8 + 3 = 11, and its offset is (0, -1) * 2 = (0,
            // -2). The rings are whole pixels apart; the scale decides how many there are, not
            // their spacing.
            const size_t i = (ring - 1) * 8 + k;
            EXPECT_EQ(items[i].colour, kBlack) << i;
            EXPECT_FLOAT_EQ(offsets[i].x, float(order[k][0] * ring)) << "ring " << ring << " copy " << k;
            EXPECT_FLOAT_EQ(offsets[i].y, float(order[k][1] * ring)) << "ring " << ring << " copy " << k;
        }
    }
    EXPECT_EQ(items.back().colour, kWhite);
}

TEST_F(ImGuiUtilsTest, OffsetOutlineOfWidth0DrawsEightCopiesUnderTheTextAndShiftsOnlyTheCopies) {
    ScopedUiScale scale(1.5f);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    DrawTextWithOffsetOutline(list, UiFont(), 18, ImVec2(200, 200), kWhite, kBlack, "H", 0, 0, 0);
    auto items = Items();
    // Width 0 still gives one round of eight copies, all exactly under the text, so 8 + 1 = 9
    // quads.
    ASSERT_EQ(items.size(), 9u);
    for (const ImVec2& offset : CopyOffsets(items)) {
        EXPECT_FLOAT_EQ(offset.x, 0.0f);
        EXPECT_FLOAT_EQ(offset.y, 0.0f);
    }

    Frame();
    // The last two arguments shift the copies by design units: 2 * 1.5 = 3 pixels right and -2 *
    // 1.5 = 3 pixels up. The offsets are measured from the text's own quad, so they show the
    // copies moving relative to it.
    DrawTextWithOffsetOutline(ImGui::GetBackgroundDrawList(), UiFont(), 18, ImVec2(200, 200), kWhite, kBlack, "H", 0, 2,
                              -2);
    items = Items();
    ASSERT_EQ(items.size(), 9u);
    for (const ImVec2& offset : CopyOffsets(items)) {
        EXPECT_FLOAT_EQ(offset.x, 3.0f);
        EXPECT_FLOAT_EQ(offset.y, -3.0f);
    }
}

TEST_F(ImGuiUtilsTest, ScaledRectangleIsPlacedInDesignUnitsPlusPixelOffsets) {
    // Origin (10, 20), scale 1.5, pixel offsets 4 and 6, then x, y, width and height in design
    // units. The scale applies to the last four only: left is 10 + 4 + 100 * 1.5 = 164 and right
    // is 164 + 350 * 1.5 = 689.
    DrawScaledRectFilled(ImGui::GetBackgroundDrawList(), ImVec2(10, 20), 1.5f, 4, 6, 100, 200, 350, 40,
                         IM_COL32(0, 0, 40, 255));
    const auto items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FLOAT_EQ(items[0].min.x, 10 + 4 + 150.0f);
    EXPECT_FLOAT_EQ(items[0].min.y, 20 + 6 + 300.0f);
    EXPECT_FLOAT_EQ(items[0].max.x, 164 + 525.0f);
    EXPECT_FLOAT_EQ(items[0].max.y, 326 + 60.0f);
    EXPECT_EQ(items[0].colour, IM_COL32(0, 0, 40, 255));
}

// One expected rectangle. The corners may be written in the direction of drawing, so x0 may be
// greater than x1.
struct Rect {
    float x0, y0, x1, y1;
    ImU32 colour;
};

// ImGui stores a rectangle's corners as given; a strip drawn right to left
// shows as min > max in the corners it was given, so compare the given ones.
void ExpectRects(const std::vector<ListItem>& items, const std::vector<Rect>& expected) {
    // Stops before the loop when the counts differ, since the loop indexes both vectors by the
    // expected size.
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Rect& r = expected[i];
        // Both corners are sorted before the comparison, so {208, 50, 200, 150} matches a quad
        // from x 200 to 208. This check therefore cannot tell in which direction a rectangle was
        // drawn; the test that needs the direction reads the vertices.
        EXPECT_FLOAT_EQ(items[i].min.x, std::min(r.x0, r.x1)) << "rectangle " << i + 1;
        EXPECT_FLOAT_EQ(items[i].max.x, std::max(r.x0, r.x1)) << "rectangle " << i + 1;
        EXPECT_FLOAT_EQ(items[i].min.y, std::min(r.y0, r.y1)) << "rectangle " << i + 1;
        EXPECT_FLOAT_EQ(items[i].max.y, std::max(r.y0, r.y1)) << "rectangle " << i + 1;
        EXPECT_EQ(items[i].colour, r.colour) << "rectangle " << i + 1;
    }
}

// The container's four colours share alpha 220, so the background shows through, and two
// overlapping parts would blend into a darker patch.
constexpr ImU32 kFrame = IM_COL32(16, 16, 128, 220);
constexpr ImU32 kDark = IM_COL32(0, 0, 16, 220);
constexpr ImU32 kLight = IM_COL32(48, 48, 200, 220);
constexpr ImU32 kFill = IM_COL32(0, 0, 80, 220);

TEST_F(ImGuiUtilsTest, ContainerOpenCoversMinToMaxWithFrameBevelAndFill) {
    DrawContainer(ImGui::GetBackgroundDrawList(), ImVec2(100, 50), ImVec2(300, 150), 2.0f, 1.0f);
    // The rows follow the drawing order: left, right, top and bottom frame strips, the dark bevel
    // at left and top, the light bevel at bottom and right, then the fill. At scale 2 the frame is
    // 8 pixels wide and the bevel 2, so the fill starts at 100 + 8 + 2 = 110. No two rows overlap.
    ExpectRects(Items(), {
                             {100, 50, 108, 150, kFrame},
                             {292, 50, 300, 150, kFrame},
                             {108, 50, 292, 58, kFrame},
                             {108, 142, 292, 150, kFrame},
                             {108, 58, 110, 140, kDark},
                             {110, 58, 290, 60, kDark},
                             {108, 140, 290, 142, kLight},
                             {290, 58, 292, 140, kLight},
                             {110, 60, 290, 140, kFill},
                         });
}

TEST_F(ImGuiUtilsTest, ContainerClosedIsABarAtTheCentreWithoutNegativeBevelOrFill) {
    // Factor 0 brings both outer edges to the centre, x = (100 + 300) / 2 = 200. The inner right
    // edge is held at the inner left one, 208, instead of passing it to 192, so the top and bottom
    // strips have no width, and the fill likewise has none at 210. The heights are those of the
    // open container.
    DrawContainer(ImGui::GetBackgroundDrawList(), ImVec2(100, 50), ImVec2(300, 150), 2.0f, 0.0f);
    const auto items = Items();
    ExpectRects(items, {
                           {200, 50, 208, 150, kFrame},
                           {208, 50, 200, 150, kFrame}, // from iR back to R
                           {208, 50, 208, 58, kFrame},
                           {208, 142, 208, 150, kFrame},
                           {208, 58, 210, 140, kDark},
                           {210, 58, 210, 60, kDark},
                           {208, 140, 210, 142, kLight},
                           {210, 58, 208, 140, kLight}, // from jR back to iR: the bevel's own guard
                           {210, 60, 210, 140, kFill},
                       });
}

TEST_F(ImGuiUtilsTest, ContainerBevelAndFillNeverRunBackwardsAtAnyOpening) {
    // The small factors lie close to closed, where there is least room between the two frame
    // strips and an edge could pass its opposite one. The value 1.2 goes beyond fully open.
    for (float t : {0.0f, 0.01f, 0.02f, 0.05f, 0.5f, 1.0f, 1.2f}) {
        Frame();
        DrawContainer(ImGui::GetBackgroundDrawList(), ImVec2(100, 50), ImVec2(300, 150), 2.0f, t);
        const ImDrawList& list = *ImGui::GetBackgroundDrawList();
        // Rectangles 5, 6, 7 and 9 are drawn from their min to their max
        // corner: ImGui's first vertex is the min it was given.
        for (int index : {4, 5, 6, 8}) {
            // A filled rectangle is four vertices here, so vertex index * 4 is its first corner
            // and the one two further on is the opposite corner. Rectangles 2 and 8 are not in the
            // list because they may run from right to left, as they do when the container is
            // closed.
            const ImDrawVert& a = list.VtxBuffer[index * 4];
            const ImDrawVert& c = list.VtxBuffer[index * 4 + 2];
            EXPECT_LE(a.pos.x, c.pos.x) << "factor " << t << " rectangle " << index + 1;
            EXPECT_LE(a.pos.y, c.pos.y) << "factor " << t << " rectangle " << index + 1;
        }
    }
}

void ExpectQuad(const ListItem& item, ImVec2 min, ImVec2 max, ImVec2 uvMin, ImVec2 uvMax) {
    // Values 0 to 3 are the position and 4 to 7 the texture coordinates, so a failure at "corner
    // value 5" means uvMin.y.
    const float got[8] = {item.min.x,   item.min.y,   item.max.x,   item.max.y,
                          item.uvMin.x, item.uvMin.y, item.uvMax.x, item.uvMax.y};
    const float want[8] = {min.x, min.y, max.x, max.y, uvMin.x, uvMin.y, uvMax.x, uvMax.y};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << "corner value " << i;
}

// Scroll arrow tests with a fake arrow texture in place. The fade and the bounce live in the
// ScrollArrowState that a test owns and passes to DrawFrame; a test starts a bounce by writing the
// current time into upTime or downTime.
class ScrollArrowTest : public ImGuiUtilsTest {
protected:
    void SetUp() override {
        // The base comes first because the Frame call below needs its ImGui context.
        ImGuiUtilsTest::SetUp();
        InstallFakeArrowTexture();
        // Times of 0 are a quarter of a second in the past only from then on.
        Frame(1.0f);
    }
    void TearDown() override {
        // Dropped here so that tests outside this fixture do not find the fake texture.
        ArrowTexture.reset();
        ImGuiUtilsTest::TearDown();
    }

    // Draws the arrows in a new frame and returns the two quads.
    std::vector<ListItem> DrawFrame(ScrollArrowState& state, bool up, bool down, float dt = 1.0f / 60) {
        // The clock moves before the drawing, so the arrows are drawn dt after the time a test
        // read before the call.
        Frame(dt);
        DrawScrollArrows(kUp, kDown, kSize, state, up, down);
        return Items();
    }

    static inline const ImVec2 kUp {300, 100};
    static inline const ImVec2 kDown {500, 400}; // its x is not used
    static constexpr float kSize = 22.5f;
};

TEST_F(ScrollArrowTest, ArrowsSampleTheBottomCellsAtTheUpXAndRestAtTheirEdges) {
    ScopedUiScale scale(1.5f);
    ScrollArrowState state;
    // Starting at full alpha keeps the fade out of the picture, so the colour is plain white.
    state.upAlpha = state.downAlpha = 1;
    const auto items = DrawFrame(state, true, true);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].texture, static_cast<ImTextureID>(ArrowTexture.get()));
    // The up arrow hangs from its point and the down arrow stands on its own: kDown.y is the
    // bottom edge, so its quad spans 400 - 22.5 = 377.5 to 400.
    ExpectQuad(items[0], ImVec2(300, 100), ImVec2(300 + kSize, 100 + kSize), ImVec2(0, 0.5f), ImVec2(0.5f, 1));
    ExpectQuad(items[1], ImVec2(300, 400 - kSize), ImVec2(300 + kSize, 400), ImVec2(0.5f, 0.5f), ImVec2(1, 1));
    EXPECT_EQ(items[0].colour, kWhite);
}

TEST_F(ScrollArrowTest, AMoveUpBouncesTheUpArrowNineUnitsAtAnEighthOfASecondAndBackAtAQuarter) {
    ScopedUiScale scale(1.5f);
    ScrollArrowState state;
    state.upAlpha = state.downAlpha = 1;
    DrawFrame(state, true, true);
    // A bounce starts at the time stored here and depends only on the clock's distance from it.
    state.upTime = ImGui::GetTime();
    auto items = DrawFrame(state, true, true, 0.125f);
    // The offset follows half a sine wave over 0.25 s, so 0.125 s is its peak: 9 units * 1.5 =
    // 13.5 pixels, which puts the top at 86.5.
    EXPECT_NEAR(items[0].min.y, 100 - 9 * 1.5f, 1e-3);
    EXPECT_NEAR(items[1].max.y, 400, 1e-3); // the down arrow stays
    items = DrawFrame(state, true, true, 0.0625f);
    // At 0.1875 s three quarters of the half wave have passed: 13.5 * sin(0.75 pi) is about 9.55
    // pixels.
    EXPECT_NEAR(items[0].min.y, 100 - 9 * 1.5f * std::sin(0.75 * M_PI), 1e-3);
    items = DrawFrame(state, true, true, 0.0625f);
    EXPECT_NEAR(items[0].min.y, 100, 1e-3);

    state.downTime = ImGui::GetTime();
    items = DrawFrame(state, true, true, 0.125f);
    // The down arrow bounces the other way, down to 413.5. The up arrow's own bounce is over by
    // now, so it rests at 100.
    EXPECT_NEAR(items[1].max.y, 400 + 9 * 1.5f, 1e-3);
    EXPECT_NEAR(items[0].min.y, 100, 1e-3);
}

TEST_F(ScrollArrowTest, AHiddenArrowKeepsItsAlphaDuringItsBounceThenFadesOutInEightFrames) {
    ScrollArrowState state;
    state.upAlpha = state.downAlpha = 1;
    DrawFrame(state, true, true);
    state.upTime = ImGui::GetTime();
    int frames = 0;
    // The margin of 1e-9 absorbs the rounding of summed frame times. Without it, a sum just below
    // 0.25 after 15 frames of 1/60 s could let a sixteenth frame in.
    while (ImGui::GetTime() - state.upTime < 0.25 - 1e-9) {
        DrawFrame(state, false, true);
        ++frames;
        if (ImGui::GetTime() - state.upTime < 0.25 - 1e-9) {
            EXPECT_EQ(state.upAlpha, 1.0f) << "frame " << frames;
        }
    }
    EXPECT_EQ(frames, 15);
    // The frame at which the bounce ended took the first step.
    int fadeFrames = 1;
    EXPECT_LT(state.upAlpha, 1.0f);
    // The limit of 20 ends the loop even if the alpha does not reach 0; the count below then
    // fails.
    while (state.upAlpha > 0.0f && fadeFrames < 20) {
        const auto items = DrawFrame(state, false, true);
        ++fadeFrames;
        if (state.upAlpha > 0.0f) {
            // The vertex alpha is cut off, not rounded: 255 * 0.875 = 223.125 gives 223.
            EXPECT_EQ(items[0].colour >> IM_COL32_A_SHIFT, uint32_t(255.0f * state.upAlpha));
        }
    }
    EXPECT_EQ(fadeFrames, 8);
    EXPECT_EQ(state.downAlpha, 1.0f);
    // At alpha 0 the arrow adds nothing.
    const auto items = DrawFrame(state, false, true);
    ASSERT_EQ(items.size(), 1u);
    // The one quad left is the down arrow, recognised by its cell, which starts at u = 0.5.
    EXPECT_FLOAT_EQ(items[0].uvMin.x, 0.5f);
}

TEST_F(ScrollArrowTest, ShownArrowsFadeInOverEightFramesAtAnyFrameRate) {
    ScrollArrowState state;
    // Four frames of 1/30 s last as long as eight of 1/60 s, so the alpha grows by 0.25 per frame
    // here and by 0.125 in the slower check below.
    for (int frame = 1; frame <= 4; ++frame) DrawFrame(state, true, false, 1.0f / 30);
    EXPECT_EQ(state.upAlpha, 1.0f);
    EXPECT_EQ(state.downAlpha, 0.0f);
    ScrollArrowState slow;
    DrawFrame(slow, true, true, 1.0f / 60);
    EXPECT_NEAR(slow.upAlpha, 0.125f, 1e-6);
}

TEST_F(ScrollArrowTest, WithoutTheArrowTextureNoArrowIsDrawnButTheFadeRuns) {
    // Takes away the texture that SetUp installed; the alpha must still advance without a quad
    // being drawn.
    ArrowTexture.reset();
    ScrollArrowState state;
    const auto items = DrawFrame(state, true, true);
    EXPECT_TRUE(items.empty());
    EXPECT_GT(state.upAlpha, 0.0f);
}

TEST_F(ImGuiUtilsTest, VersionLabelAt1280x720IsSize18AndThreePixelsFromTheCorner) {
    ScopedUiScale scale(1.5f);
    ImFont* font = UiFont();
    DrawVersionString(font, IM_COL32(255, 255, 255, 70));
    const auto items = Items();
    ASSERT_EQ(items.size(), 6u); // "v1.0.0": six glyphs with ink
    // Glyph corners are stored for the size at which the font was baked, so they are scaled to
    // size 18 before they are compared with pixels.
    const float fontScale = 18.0f / font->FontSize;
    const ImVec2 extent = font->CalcTextSizeA(18.0f, FLT_MAX, 0.0f, "v1.0.0");
    // The text's start is floored to whole pixels after its size and the 3 pixels are taken off
    // the display size.
    const float left = std::floor(1280 - extent.x - 3), top = std::floor(720 - extent.y - 3);
    const ImFontGlyph* v = font->FindGlyph('v');
    // X0 and Y0 lead from the text's start to the ink of the "v", so the quad does not begin
    // exactly at left and top.
    EXPECT_FLOAT_EQ(items[0].min.x, left + v->X0 * fontScale);
    EXPECT_FLOAT_EQ(items[0].min.y, top + v->Y0 * fontScale);
    EXPECT_FLOAT_EQ(items[0].max.y - items[0].min.y, (v->Y1 - v->Y0) * fontScale);
    EXPECT_EQ(items[0].colour, IM_COL32(255, 255, 255, 70));
    EXPECT_NEAR(extent.y, 18.0f, 1e-4);

    Frame();
    // The label in a colour with alpha 0 adds no quads at all.
    DrawVersionString(font, IM_COL32(255, 255, 255, 0));
    EXPECT_TRUE(Items().empty());
}

TEST_F(ImGuiUtilsTest, VersionLabelWithoutAFontUsesTheDefaultFont) {
    ScopedUiScale scale(1.0f); // UiScale is 0 until a render size is known
    DrawVersionString(nullptr, kWhite);
    EXPECT_EQ(Items().size(), 6u);
}

TEST_F(ImGuiUtilsTest, UiFontSizeIs19TimesTheScaleForJapaneseAnd18ForTheOthers) {
    ScopedUiScale scale(1.5f);
    for (ELanguage language : kAllLanguages) {
        // The setting is scoped to one pass of the loop, so the next language starts from the
        // original value.
        ScopedSetting setting(Config::Language, language);
        const float expected = (language == ELanguage::Japanese ? 19.0f : 18.0f) * 1.5f;
        // Japanese gives 19 * 1.5 = 28.5 and the others 18 * 1.5 = 27, both as the return value
        // and in UiFontSize.
        EXPECT_FLOAT_EQ(UpdateUiFontSize(), expected);
        EXPECT_FLOAT_EQ(UiFontSize, expected);
        // UiFontSizeFor takes its scale as an argument and does not look at UiScale: Japanese at
        // scale 2 is 38 although UiScale is 1.5.
        EXPECT_FLOAT_EQ(UiFontSizeFor(language, 2.0f), expected / 1.5f * 2.0f);
    }
}

TEST_F(ImGuiUtilsTest, AResizeSetsUiFontSizeWithTheNewScale) {
    // Starts from a scale other than the expected 1.5, so the checks below cannot pass on an old
    // value.
    ScopedUiScale scale(1.0f);
    ScopedSetting setting(Config::Language, ELanguage::Japanese);
    const RenderSize old = GetRenderSize();
    // The size must be published before the update that derives the scale from it.
    PublishRenderSize({1280, 720});
    UpdateAspectRatioParams();
    EXPECT_FLOAT_EQ(UiScale, 1.5f);
    EXPECT_FLOAT_EQ(UiFontSize, 19 * 1.5f);
    // Put back by hand. The checks above are EXPECTs, which do not leave the test, so this also
    // runs after one of them fails.
    PublishRenderSize(old);
}

} // namespace
