// The button guide's draw list: the icon style and texture coordinates, the
// options menu's shape with entries hidden, squashing, the Scale and Origin
// blocks around each word, opacity, and Open's resets.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "config/config.h"
#include "gpu/guest_resource.h"
#include "input/input_state.h"
#include "locale/locale.h"
#include "support/scoped_setting.h"
#include "ui/button_guide.h"
#include "ui_component_frames.h"

namespace {

constexpr float kDt = 1.0f / 60;

// The options menu's guide: exit on the left, reset and select on the right.
bool gShowExitSelect = true;
// Kept apart from the flag shared by exit and select, so a test can hide reset alone or hide the
// two entries around it.
bool gShowReset = true;
// Each entry holds a flag's address, so a test hides entries by writing the flag and keeps using
// this same list.
const Button kOptionsMenuButtons[] = {
    {"Common_Exit", 115, EButtonIcon::Y, EButtonAlignment::Left, &gShowExitSelect},
    {"Common_Reset", 100, EButtonIcon::X, EButtonAlignment::Right, &gShowReset},
    {"Common_Select", 75, EButtonIcon::A, EButtonAlignment::Right, &gShowExitSelect},
};

// The guide's state is static and outlives a test, so SetUp puts it in a known state and TearDown
// takes out what points into the fixture. The tests open a list, draw one frame and read positions
// and squashes back from the recorded effect blocks.
class ButtonGuideTest : public UiComponentFrames {
protected:
    // The base goes first because the font lookup uses ImGui::GetIO, which needs a current
    // context.
    void SetUp() override {
        UiComponentFrames::SetUp();
        // The guide's font as Init finds it; the icon sheet needs the device
        // (its texture is checked by the art tests).
        ButtonGuide::Font = FindUiFont(ImGui::GetIO().Fonts, kPauseOverlayFontFile);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(ButtonGuide::Font, nullptr);
        // A stand-in record: the draw list only carries its address.
        ButtonGuide::IconTexture.reset(&icon_);
        // Open leaves the opacity and the left anchor alone, so a value from an earlier test would
        // carry over without these lines. RowY and UseCentreAnchors need none, as Open resets
        // them.
        ButtonGuide::Opacity = 1;
        ButtonGuide::LeftAnchorX = ButtonGuide::RightAnchorX = 0;
        gShowExitSelect = gShowReset = true;
        input::InputDeviceKind.lastGamepad = input::kInputDeviceOtherGamepad;
    }
    // Releases the icon pointer instead of resetting it: icon_ is a member of the fixture, so the
    // owner must never delete it.
    void TearDown() override {
        (void)ButtonGuide::IconTexture.release();
        ButtonGuide::IsVisible = false;
        UiComponentFrames::TearDown();
    }

    void Draw() {
        Frame(kDt, [] { ButtonGuide::Draw(); });
    }

    // The word positions: the Origin block set before each word.
    static std::vector<float> WordXs() {
        std::vector<float> xs;
        // An Origin of (0, 0) is the set-back after a word, not a position, so it is skipped. A
        // word placed exactly at (0, 0) would be missed too.
        for (const EffectCall& e : Effects())
            if (e.effect == ImGuiEffect::Origin && (e.x != 0 || e.y != 0)) xs.push_back(e.x);
        return xs;
    }
    // The horizontal squash of each word.
    static std::vector<float> Squashes() {
        std::vector<float> fs;
        const std::vector<EffectCall> effects = Effects();
        // Looks for a Scale directly followed by a non-zero Origin. In the run Scale (f, 1),
        // Origin (x, y), Scale (1, 1), Origin (0, 0) only the first pair counts, which gives one
        // value per word. Writing i + 1 < size keeps an empty list from wrapping below zero.
        for (size_t i = 0; i + 1 < effects.size(); ++i)
            if (effects[i].effect == ImGuiEffect::Scale && effects[i + 1].effect == ImGuiEffect::Origin &&
                (effects[i + 1].x != 0 || effects[i + 1].y != 0))
                fs.push_back(effects[i].x);
        return fs;
    }

    GuestTexture icon_ {};
};

// Under Auto the gamepad kind picks the style: 3 gives Xbox, 4 gives PlayStation. Any other
// setting wins over the kind, so Xbox with kind 4 stays Xbox.
TEST_F(ButtonGuideTest, IconStyleFollowsTheSettingAndTheLastGamepad) {
    struct Row {
        EControllerIcons setting;
        uint32_t kind;
        EButtonIconStyle style;
    };
    // clang-format off
    const Row rows[] = {
        {EControllerIcons::Auto, 0, EButtonIconStyle::Xbox},
        {EControllerIcons::Auto, 3, EButtonIconStyle::Xbox},
        {EControllerIcons::Auto, 4, EButtonIconStyle::PlayStation},
        {EControllerIcons::Xbox, 4, EButtonIconStyle::Xbox},
        {EControllerIcons::PlayStation2, 3, EButtonIconStyle::PlayStation},
        {EControllerIcons::Gamecube, 0, EButtonIconStyle::GameCube},
        {EControllerIcons::Gamecube, 4, EButtonIconStyle::GameCube},
    };
    // clang-format on
    for (const Row& row : rows) {
        EXPECT_EQ(ButtonIconStyleFor(uint32_t(row.setting), row.kind), row.style);
        // The draw takes the style per icon, every frame.
        ScopedSetting icons(Config::ControllerIcons, row.setting);
        input::InputDeviceKind.lastGamepad = row.kind;
        // The null flag leaves the entry shown.
        ButtonGuide::Open(Button {"Common_Select", FLT_MAX, EButtonIcon::B, EButtonAlignment::Left, nullptr});
        Draw();
        const ButtonIconUv uv = ButtonIconTexCoords(EButtonIcon::B, row.style);
        // The icon goes into the draw list before its word, so the first four vertices are its
        // quad, with 0 and 2 at opposite corners.
        const ImDrawVert& topLeft = Background().VtxBuffer[0];
        EXPECT_FLOAT_EQ(topLeft.uv.x, uv.u0);
        EXPECT_FLOAT_EQ(topLeft.uv.y, uv.v0);
        EXPECT_FLOAT_EQ(Background().VtxBuffer[2].uv.x, uv.u1);
        EXPECT_FLOAT_EQ(Background().VtxBuffer[2].uv.y, uv.v1);
        EXPECT_EQ(Draws().front()->TextureId, ImTextureID(&icon_));
    }
}

// The style picks the column, starting at 0, 40 or 80 of 114, and each cell is 35 wide. The button
// picks the row, 30 of 120 high. Y breaks the even quarters: it starts at 85 for GameCube and at
// 88 for the other two styles.
TEST_F(ButtonGuideTest, TextureCoordinatesOfTheSheet) {
    struct Row {
        EButtonIcon icon;
        EButtonIconStyle style;
        float u0, v0, u1, v1;
    };
    // clang-format off
    const Row rows[] = {
        {EButtonIcon::X, EButtonIconStyle::PlayStation, 0, 0, 35 / 114.0f, 0.25f},
        {EButtonIcon::A, EButtonIconStyle::PlayStation, 0, 0.25f, 35 / 114.0f, 0.5f},
        {EButtonIcon::B, EButtonIconStyle::GameCube, 40 / 114.0f, 0.5f, 75 / 114.0f, 0.75f},
        {EButtonIcon::Y, EButtonIconStyle::GameCube, 40 / 114.0f, 85 / 120.0f, 75 / 114.0f, 115 / 120.0f},
        {EButtonIcon::Y, EButtonIconStyle::Xbox, 80 / 114.0f, 88 / 120.0f, 115 / 114.0f, 118 / 120.0f},
        {EButtonIcon::Y, EButtonIconStyle::PlayStation, 0, 88 / 120.0f, 35 / 114.0f, 118 / 120.0f},
    };
    // clang-format on
    for (const Row& r : rows) {
        const ButtonIconUv uv = ButtonIconTexCoords(r.icon, r.style);
        EXPECT_FLOAT_EQ(uv.u0, r.u0);
        EXPECT_FLOAT_EQ(uv.v0, r.v0);
        EXPECT_FLOAT_EQ(uv.u1, r.u1);
        EXPECT_FLOAT_EQ(uv.v1, r.v1);
    }
}

TEST_F(ButtonGuideTest, TheOptionsMenuShapeKeepsItsPlacesWhenEntriesHide) {
    // Open must come first: it resets UseCentreAnchors and RowY, so values set before it would be
    // lost. With centre anchors, the anchor values are offsets from the middle of the display,
    // multiplied by UiScale.
    auto layout = [&] {
        ButtonGuide::Open(kOptionsMenuButtons);
        ButtonGuide::UseCentreAnchors = true;
        ButtonGuide::LeftAnchorX = -229.5f;
        ButtonGuide::RightAnchorX = 201.5f;
        ButtonGuide::RowY = 404.5f;
        Draw();
        return WordXs();
    };
    const float s = UiScale;
    // Drawn in the order exit, then the right group from the list's end:
    // select, reset.
    const std::vector<float> all = layout();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_FLOAT_EQ(all[0], 640 - 229.5f * s); // exit at the left anchor
    EXPECT_FLOAT_EQ(all[1], 640 + 201.5f * s); // select (last position) at the right anchor
    // Reset stands its icon, slot and the spacing to the left of select.
    EXPECT_FLOAT_EQ(all[2], 640 + 201.5f * s - (35 * s + 100 * s + 21.25f * s));
    // Select already stands at the anchor, so hiding reset must not move it.
    gShowReset = false;
    const std::vector<float> noReset = layout();
    ASSERT_EQ(noReset.size(), 2u);
    EXPECT_FLOAT_EQ(noReset[1], all[1]);
    gShowReset = true;
    // Reset must not slide into the free place at the anchor: it stays at 201.5 - 156.25 = 45.25
    // units right of the centre.
    gShowExitSelect = false;
    const std::vector<float> onlyReset = layout();
    ASSERT_EQ(onlyReset.size(), 1u);
    EXPECT_FLOAT_EQ(onlyReset[0], all[2]);
    // The row top: the icon's top edge.
    EXPECT_FLOAT_EQ(Background().VtxBuffer[0].pos.y, 404.5f * s);
}

TEST_F(ButtonGuideTest, DefaultAnchorsLieInTheSixteenByNineBand) {
    SetDisplay(2560, 1080); // 21:9: the band is 1920 wide from x 320
    const Button entries[] = {{"Common_Quit", FLT_MAX, EButtonIcon::B, EButtonAlignment(7), nullptr},
                              {"Common_Exit", FLT_MAX, EButtonIcon::Y, EButtonAlignment::Left, nullptr},
                              {"Common_Select", FLT_MAX, EButtonIcon::A, EButtonAlignment::Right, nullptr}};
    ButtonGuide::Open(entries);
    Draw();
    const std::vector<float> xs = WordXs();
    ASSERT_EQ(xs.size(), 2u) << "an entry of neither group is skipped";
    // With both anchors at 0 and centre anchors off, the groups start at 10% and 88% of the band:
    // 320 + 192 = 512 and 320 + 1689.6 = 2009.6.
    EXPECT_FLOAT_EQ(xs[0], 320 + 0.1f * 1920);
    EXPECT_FLOAT_EQ(xs[1], 320 + 0.88f * 1920);
    EXPECT_FLOAT_EQ(Background().VtxBuffer[0].pos.y, 415 * UiScale);
    // Narrower than 4:3: the row moves down by twice the vertical offset.
    SetDisplay(640, 600);
    // The list stays open across the size change. At 640 wide, 4:3 needs 480 of the 600 lines,
    // which leaves an offset of 60 above and below, so the row top is 120 + 415 = 535 at a scale
    // of 1.
    Draw();
    EXPECT_FLOAT_EQ(Background().VtxBuffer[0].pos.y, 2 * 60 + 415.0f);
}

TEST_F(ButtonGuideTest, GermanResetIsSquashedToItsSlotAndScaleAndOriginAreSetBack) {
    ScopedSetting german(Config::Language, ELanguage::German);
    ASSERT_EQ(Localise("Common_Reset"), "zurücksetzen");
    const float s = UiScale;
    ImFont* font = ButtonGuide::Font;
    // Measured at the size the guide draws with, since the expected squashes depend on this width.
    const float tw = font->CalcTextSizeA(18.8f * s, FLT_MAX, 0, "zurücksetzen").x;
    const Button left {"Common_Reset", 40, EButtonIcon::X, EButtonAlignment::Left, nullptr};
    const Button right {"Common_Reset", 40, EButtonIcon::X, EButtonAlignment::Right, nullptr};
    const Button fits {"Common_Reset", 400, EButtonIcon::X, EButtonAlignment::Left, nullptr};
    const Button entries[] = {left, fits, right};
    ButtonGuide::Open(entries);
    Draw();
    const std::vector<float> f = Squashes();
    ASSERT_EQ(f.size(), 3u);
    // On the left the word is squashed to exactly its slot. With s = 1 and a word 105 wide, f
    // would be 40 / 105, about 0.38.
    EXPECT_NEAR(f[0] * tw, 40 * s, 1e-3);
    // A word narrower than its slot is never stretched.
    EXPECT_EQ(f[1], 1.0f);
    // On the right 15 * s is added to the word's width before dividing. With the same 105, f is 40
    // / 120, or one third, and the word ends up 35 wide instead of 40.
    EXPECT_NEAR(f[2] * tw, 40 * s * tw / (tw + 15 * s), 1e-3);
    // The entry after a word that fits is still placed after its full slot.
    const std::vector<float> xs = WordXs();
    // From word to word: the first slot (40), the spacing (21.25) and the second entry's icon
    // (35), 96.25 * s in all.
    EXPECT_FLOAT_EQ(xs[1], xs[0] + 40 * s + 21.25f * s + 35 * s);
    // Per word: Scale (f, 1), Origin at the word, the word, Scale (1, 1),
    // Origin (0, 0).
    std::vector<EffectCall> placement;
    for (const EffectCall& e : Effects())
        if (e.effect == ImGuiEffect::Scale || e.effect == ImGuiEffect::Origin) placement.push_back(e);
    // Three words with four blocks each; the icons add none of these two kinds.
    ASSERT_EQ(placement.size(), 12u);
    for (size_t word = 0; word < 3; ++word) {
        const EffectCall* e = &placement[4 * word];
        EXPECT_EQ(e[0].effect, ImGuiEffect::Scale);
        EXPECT_EQ(e[0].x, f[word]);
        EXPECT_EQ(e[0].y, 1.0f);
        EXPECT_EQ(e[1].effect, ImGuiEffect::Origin);
        EXPECT_EQ(e[1].x, xs[word]);
        EXPECT_FLOAT_EQ(e[1].y, 415 * s + 3 * s); // 3 x s below the row top
        EXPECT_EQ(e[2].effect, ImGuiEffect::Scale);
        EXPECT_EQ(e[2].x, 1.0f);
        EXPECT_EQ(e[2].y, 1.0f);
        EXPECT_EQ(e[3].effect, ImGuiEffect::Origin);
        EXPECT_EQ(e[3].x, 0.0f);
        EXPECT_EQ(e[3].y, 0.0f);
    }
}

TEST_F(ButtonGuideTest, OpacityScalesEveryAlphaTheGuideAdded) {
    ButtonGuide::Open(kOptionsMenuButtons);
    Draw();
    const std::vector<ImDrawVert> full = Vertices();
    // Three icon quads make 12 vertices, so more than that means the words were drawn as well.
    ASSERT_GT(full.size(), 12u);
    for (float opacity : {0.5f, 1.0f, 1.5f}) {
        ButtonGuide::Opacity = opacity;
        Draw();
        const std::vector<ImDrawVert> faded = Vertices();
        ASSERT_EQ(faded.size(), full.size());
        bool sawIcon = false, sawWord = false, sawOutline = false;
        for (size_t i = 0; i < full.size(); ++i) {
            const uint8_t a = Alpha(full[i].col);
            // The product is cut down, not rounded: 255 at 0.5 gives 127. An opacity of 1 or above
            // leaves the alpha as it was, so 1.5 cannot overflow the byte.
            EXPECT_EQ(Alpha(faded[i].col), opacity < 1 ? uint8_t(opacity * a) : a);
            EXPECT_EQ(faded[i].col & ~IM_COL32_A_MASK, full[i].col & ~IM_COL32_A_MASK);
            sawIcon |= full[i].col == IM_COL32(255, 255, 255, 255);
            sawWord |= full[i].col == IM_COL32(204, 204, 204, 255);
            sawOutline |= full[i].col == IM_COL32(0, 0, 0, 255);
        }
        // Makes sure the loop met all three kinds of vertex, the white icon, the grey word and the
        // black outline; otherwise the alpha checks could pass without covering one of them.
        EXPECT_TRUE(sawIcon && sawWord && sawOutline);
    }
    // Zero adds no vertices at all, rather than fully transparent ones.
    ButtonGuide::Opacity = 0;
    Draw();
    EXPECT_EQ(Background().VtxBuffer.Size, 0);
}

TEST_F(ButtonGuideTest, OpenReplacesTheListAndResetsPlacementButNotOpacity) {
    // An empty list still makes the guide visible; it just has nothing to draw.
    ButtonGuide::Open(std::span<const Button>());
    EXPECT_TRUE(ButtonGuide::IsVisible);
    Draw();
    EXPECT_EQ(Background().VtxBuffer.Size, 0);
    EXPECT_TRUE(Effects().empty());

    ButtonGuide::Open(kOptionsMenuButtons);
    ButtonGuide::UseCentreAnchors = true;
    ButtonGuide::RowY = 404.5f;
    ButtonGuide::LeftAnchorX = -229.5f;
    ButtonGuide::Opacity = 0.25f;
    // Opening over the earlier list replaces its three entries instead of adding a fourth.
    ButtonGuide::Open(Button {"Common_Quit", 115, EButtonIcon::Y, EButtonAlignment::Left, nullptr});
    EXPECT_EQ(ButtonGuide::Buttons.size(), 1u);
    EXPECT_EQ(ButtonGuide::RowY, 415.0f);
    EXPECT_FALSE(ButtonGuide::UseCentreAnchors);
    EXPECT_EQ(ButtonGuide::Opacity, 0.25f);
    EXPECT_EQ(ButtonGuide::LeftAnchorX, -229.5f);
    // The list still has an entry and the opacity is above zero, so only this flag can stop the
    // drawing.
    ButtonGuide::IsVisible = false;
    Draw();
    EXPECT_EQ(Background().VtxBuffer.Size, 0);
}

TEST_F(ButtonGuideTest, WithoutTheIconSheetOnlyTheWordsAreDrawn) {
    (void)ButtonGuide::IconTexture.release();
    ButtonGuide::Open(kOptionsMenuButtons);
    Draw();
    for (const ImDrawCmd* c : Draws()) EXPECT_NE(c->TextureId, ImTextureID(&icon_));
    // The words do not depend on the sheet: all three keep their Origin blocks.
    EXPECT_EQ(WordXs().size(), 3u);
    // Puts back the state SetUp left; TearDown releases the pointer again.
    ButtonGuide::IconTexture.reset(&icon_);
}

} // namespace
