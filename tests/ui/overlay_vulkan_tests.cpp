// The overlays drawn for real: the device brought up on lavapipe with the
// validation layer on (any message fails), its UI start-up loading the
// overlays' images through LoadTextureFromMemory, and the message window,
// the fader, the button guide and the menu background's flames drawn through
// the UI pipelines at 1280x720 and read back. Pixels are held against what a
// player should see: the dimmed screen, the panel's fill, the white message
// and the yellow selected label; a half fade; the icons of each style; the
// flames added onto black.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/process_state.h"
#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "input/input_state.h"
#include "locale/locale.h"
#include "support/scoped_setting.h"
#include "ui/background_animation.h"
#include "ui/button_guide.h"
#include "ui/fader.h"
#include "ui/message_window.h"
#include "ui/options_menu.h"
#include "ui/options_menu_state.h"
#include "ui_draw_harness.h"
#include "vulkan_device_fixture.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

int R(uint32_t p) {
    return int(p >> 16 & 0xFF);
}
int G(uint32_t p) {
    return int(p >> 8 & 0xFF);
}
int B(uint32_t p) {
    return int(p & 0xFF);
}

class OverlayVulkanTest : public ui_draw_harness::Harness<VulkanDeviceTest> {
protected:
    void SetUp() override {
        Harness::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetUpDisplay();
        SetMessageWindowCuePlayer([](X86Context*, const char*) {});
        GameStarted = false;
        input::InputDeviceKind.lastDevice = input::kInputDeviceKeyboard;
    }
    void TearDown() override {
        MessageWindow::Close();
        SetMessageWindowCuePlayer(nullptr);
        ButtonGuide::IsVisible = false;
        Fader::IsActive = Fader::IsFading = false;
        Fader::EndCallback = nullptr;
        Harness::TearDown();
    }

    // The values of a 1280x720 render size: UiScale min(1280 / 640, 720 / 480).
    static void SetUpDisplay() {
        UiScale = 1.5f;
        AspectParams::offsetX = 0;
        AspectParams::offsetY = 0;
    }

    // UI frames that only advance the overlays' animations.
    void Frames(int n, const std::function<void()>& draw) {
        for (int i = 0; i < n; ++i) {
            BeginUiFrame(kWidth, kHeight);
            draw();
            ImGui::Render();
        }
    }

    // One UI frame drawn over `clear` and read back.
    std::vector<uint32_t> Drawn(const std::function<void()>& draw, plume::RenderColor clear) {
        BeginUiFrame(kWidth, kHeight);
        draw();
        ImGui::Render();
        return DrawUi(*ImGui::GetDrawData(), clear);
    }

    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kWidth + x]; }
};

TEST_F(OverlayVulkanTest, TheUiStartUpLoadsTheOverlaysImagesAndFonts) {
    ASSERT_NE(ButtonGuide::IconTexture, nullptr);
    EXPECT_EQ(ButtonGuide::IconTexture->image.width, 114u);
    EXPECT_EQ(ButtonGuide::IconTexture->image.height, 120u);
    ASSERT_NE(BackgroundFlameTexture, nullptr);
    ASSERT_NE(BackgroundStreakTexture, nullptr);
    EXPECT_EQ(static_cast<GuestTexture*>(BackgroundFlameTexture)->image.width, 512u);
    EXPECT_EQ(static_cast<GuestTexture*>(BackgroundStreakTexture)->image.height, 512u);
    ASSERT_NE(MessageWindow::State.Font, nullptr);
    EXPECT_NE(std::string(MessageWindow::State.Font->ConfigData->Name).find("FOT-SeuratPro-DB.otf"), std::string::npos);
    ASSERT_NE(ButtonGuide::Font, nullptr);
    EXPECT_NE(std::string(ButtonGuide::Font->ConfigData->Name).find("DFPZongYiW5-B5.ttc"), std::string::npos);
    // The options menu's six images and its font.
    const OptionsMenuArt& art = OptionsMenu::Art;
    struct Size {
        const HostTexturePtr& texture;
        uint32_t width, height;
    };
    for (const Size& image :
         {Size {art.Background, 512, 512}, Size {art.Panel, 512, 512}, Size {art.CategoryIcons, 165, 494},
          Size {art.Banner, 512, 512}, Size {art.ValueArrow, 48, 48}, Size {art.Gauge, 128, 128}}) {
        ASSERT_NE(image.texture, nullptr);
        EXPECT_EQ(image.texture->image.width, image.width);
        EXPECT_EQ(image.texture->image.height, image.height);
    }
    EXPECT_EQ(BackgroundFlameTexture, static_cast<ImTextureID>(art.Banner.get()));
    ASSERT_NE(art.Font, nullptr);
    EXPECT_NE(std::string(art.Font->ConfigData->Name).find("FOT-SeuratPro-DB.otf"), std::string::npos);
}

TEST_F(OverlayVulkanTest, TheOpenPromptDimsThePanelShowsTheTextAndTheSelectedYes) {
    for (ELanguage language : {ELanguage::English, ELanguage::Japanese}) {
        SCOPED_TRACE(int(language));
        ScopedSetting setLanguage(Config::Language, language);
        int result = -1;
        const std::vector<std::string> buttons {Localise("Common_Yes"), Localise("Common_No")};
        Frames(1,
               [&] { MessageWindow::Open(Localise("Title_Message_Quit"), &result, buttons, 0, 1, false, false, 0); });
        Frames(25, [] { MessageWindow::Draw(nullptr); });
        const plume::RenderColor clear {0.5f, 0.5f, 0.5f, 1};
        const std::vector<uint32_t> p = Drawn([] { MessageWindow::Draw(nullptr); }, clear);
        // Outside the panel: mid grey under black at 160/255.
        const int dimmed = int(std::lround(128 * 95 / 255.0));
        for (int c : {R(At(p, 10, 10)), G(At(p, 10, 10)), B(At(p, 10, 10))}) EXPECT_NEAR(c, dimmed, 2);
        // The fill, (0, 0, 80) at 220/255 over that.
        const uint32_t fill = At(p, 100, 560);
        EXPECT_NEAR(B(fill), 80 * 220 / 255.0 + dimmed * 35 / 255.0, 3);
        EXPECT_NEAR(R(fill), dimmed * 35 / 255.0, 3);
        // The frame at the panel's left edge, (16, 16, 128).
        const uint32_t frame = At(p, 64 + 2, 360);
        EXPECT_GT(B(frame), 100);
        EXPECT_GT(B(frame), R(frame) + 60);
        int white = 0, yellowLeft = 0, yellowRight = 0;
        for (int y = 108; y < 612; ++y) {
            for (int x = 64; x < 1216; ++x) {
                const uint32_t c = At(p, x, y);
                if (y < 420 && R(c) > 240 && G(c) > 240 && B(c) > 240) ++white;
                if (y > 420 && R(c) > 200 && G(c) > 200 && B(c) < 100) (x < 640 ? yellowLeft : yellowRight) += 1;
            }
        }
        EXPECT_GT(white, 100);
        EXPECT_GT(yellowLeft, 30);
        EXPECT_EQ(yellowRight, 0);
        MessageWindow::Close();
    }
}

TEST_F(OverlayVulkanTest, HalfWayThroughAFadeTheScreenIsHalfBlack) {
    ImGui::GetCurrentContext()->Time = 10.0;
    Frames(1, [] { Fader::FadeOut(1.0f, nullptr, 0.75f); });
    // 30 frames of 1/60 s: 0.5 s.
    Frames(29, [] { Fader::Draw(); });
    const std::vector<uint32_t> p = Drawn([] { Fader::Draw(); }, {1, 1, 1, 1});
    for (auto [x, y] : {std::pair {0, 0}, {640, 360}, {1279, 719}}) {
        const uint32_t c = At(p, x, y);
        EXPECT_NEAR(R(c), 255 - 127, 2) << x << "," << y;
        EXPECT_EQ(R(c), G(c));
        EXPECT_EQ(G(c), B(c));
    }
}

TEST_F(OverlayVulkanTest, TheGuideShowsTheIconsOfEachStyle) {
    struct Row {
        EControllerIcons setting;
        const char* name;
    };
    for (Row row : {Row {EControllerIcons::Xbox, "Xbox"}, Row {EControllerIcons::PlayStation2, "PlayStation"},
                    Row {EControllerIcons::Gamecube, "GameCube"}}) {
        SCOPED_TRACE(row.name);
        ScopedSetting icons(Config::ControllerIcons, row.setting);
        ButtonGuide::Open(Button {"Common_Select", FLT_MAX, EButtonIcon::A, EButtonAlignment::Left, nullptr});
        ButtonGuide::Opacity = 1;
        const std::vector<uint32_t> p = Drawn([] { ButtonGuide::Draw(); }, {0, 0, 0, 1});
        // The icon: 35x30 design units ending 10.5 before the word at 10 % of
        // the width; its middle is (word x - 10.5 s - 17.5 s, 415 s + 15 s).
        const float s = 1.5f;
        const int cx = int(128 - 10.5f * s - 17.5f * s), cy = int(415 * s + 15 * s);
        if (row.setting == EControllerIcons::PlayStation2) {
            const uint32_t c = At(p, cx, cy); // where the cross's strokes meet
            EXPECT_GT(B(c), R(c) + 40) << "a blue cross";
        } else {
            const uint32_t c = At(p, cx - 9, cy); // the disc's face beside the letter (6 texels)
            EXPECT_GT(G(c), R(c) + 20) << "a green disc";
        }
        // The word is drawn in light grey to the right of it.
        int grey = 0;
        for (int y = int(415 * s); y < int(445 * s); ++y)
            for (int x = 128; x < 260; ++x) grey += R(At(p, x, y)) > 190 && G(At(p, x, y)) > 190;
        EXPECT_GT(grey, 20);
    }
}

TEST_F(OverlayVulkanTest, TheFlamesAddLightOntoBlack) {
    BackgroundAnimationStart = 0;
    ImGui::GetCurrentContext()->Time = 0;
    const std::vector<uint32_t> p = Drawn(
        [] {
            DrawBackgroundSprites(ImVec2(0, 0), ImVec2(640 * 1.5f, 480 * 1.5f), 1.0f);
            DrawBackgroundQuads(ImVec2(0, 0), ImVec2(640 * 1.5f, 480 * 1.5f), 1.0f);
        },
        {0, 0, 0, 1});
    // Flame 1: left 542, bottom 360, 80x48 design units (1.5 pixels each).
    int lit = 0, orange = 0;
    for (int y = int(312 * 1.5f); y < int(360 * 1.5f); ++y) {
        for (int x = int(542 * 1.5f); x < int(622 * 1.5f); ++x) {
            const uint32_t c = At(p, x, y);
            lit += R(c) > 10;
            orange += R(c) > B(c) + 5;
        }
    }
    EXPECT_GT(lit, 50);
    EXPECT_GT(orange, lit / 2);
    // Away from the flames (and with the streaks still invisible) it stays black.
    EXPECT_EQ(At(p, 100, 100) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(p, 480, 300) & 0xFFFFFF, 0u);
    // At frame 300 both streaks show: light along their rows, brightest
    // half-way along, none above or below them.
    ImGui::GetCurrentContext()->Time = 300 / 60.0 - 1 / 60.0;
    const std::vector<uint32_t> q =
        Drawn([] { DrawBackgroundQuads(ImVec2(0, 0), ImVec2(640 * 1.5f, 480 * 1.5f), 1.0f); }, {0, 0, 0, 1});
    for (float row : {365.0f, 157.0f}) {
        const int y = int(row * 1.5f);
        int lit = 0;
        for (int x = 0; x < 960; ++x) lit += G(At(q, x, y)) > 8;
        EXPECT_GT(lit, 300) << row;
        EXPECT_EQ(At(q, 480, y - 20) & 0xFFFFFF, 0u) << row;
        EXPECT_EQ(At(q, 480, y + 20) & 0xFFFFFF, 0u) << row;
    }
}

// The options menu's frames, drawn as the UI frame draws them.
class OptionsMenuVulkanTest : public OverlayVulkanTest {
protected:
    void SetUp() override {
        OverlayVulkanTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        OptionsMenu::State = {};
        OptionsMenuVisible = false;
        SetOptionsMenuCuePlayer([](X86Context*, const char*) {});
        ImGui::GetCurrentContext()->Time = 50.0;
    }
    void TearDown() override {
        OptionsMenuVisible = false;
        SetOptionsMenuCuePlayer(nullptr);
        OverlayVulkanTest::TearDown();
    }

    static void DrawMenu() {
        OptionsMenu::Draw(nullptr);
        ButtonGuide::Draw();
    }
};

bool Yellow(uint32_t c) {
    return R(c) > 200 && G(c) > 200 && B(c) < 130;
}
bool White(uint32_t c) {
    return R(c) > 225 && G(c) > 225 && B(c) > 225;
}

// The strip's caption rows at 1280x720: entry i centred on y (137.5 + 48 i +
// 18) x 1.5, right of its icon.
int CountInCaption(const std::vector<uint32_t>& p, int entry, bool (*test)(uint32_t)) {
    const int cy = int((137.5f + 48 * entry + 18) * 1.5f);
    int n = 0;
    for (int y = cy - 20; y < cy + 20; ++y)
        for (int x = 230; x < 560; ++x) n += test(p[size_t(y) * kWidth + x]);
    return n;
}

TEST_F(OptionsMenuVulkanTest, MidIntroThePanelSlidesInOverTheBackgroundAndNoStripYet) {
    OptionsMenu::Open(false, 0);
    Frames(8, DrawMenu);
    const std::vector<uint32_t> p = Drawn(DrawMenu, {0, 0, 0, 1}); // 9 frames: 0.6 of the slide
    // The background covers the display: a blue-violet field, no black.
    EXPECT_GT(B(At(p, 400, 60)), R(At(p, 400, 60)));
    EXPECT_NE(At(p, 400, 60) & 0xFFFFFF, 0u);
    // The panel's rim runs down a column near its left edge, at 0.6 of the way.
    const int left = int(1280 + 0.6f * (576 - 1280));
    int rim = 0, rimBefore = 0;
    for (int y = 300; y < 700; ++y) {
        for (int x = left; x < left + 14; ++x) rim += B(At(p, x, y)) > 140 && B(At(p, x, y)) > R(At(p, x, y)) + 50;
        for (int x = 600; x < left - 20; ++x) rimBefore += B(At(p, x, y)) > 140 && B(At(p, x, y)) > R(At(p, x, y)) + 50;
    }
    EXPECT_GT(rim, 300);
    EXPECT_EQ(rimBefore, 0);
    // The flames' light where the panel has not arrived yet: flame 3 (the
    // design area stretched over the display, x 342-374 of 640, bottom 344 of
    // 480) brighter than the field beside it.
    int flame = 0, beside = 0;
    for (int y = int(318 * 1.5f); y < int(344 * 1.5f); ++y) {
        for (int x = 342 * 2; x < 342 * 2 + 48; ++x) flame = std::max(flame, R(At(p, x, y)));
        for (int x = 600; x < 648; ++x) beside = std::max(beside, R(At(p, x, y)));
    }
    EXPECT_GT(flame, beside + 15);
    // The strip shows only from 0.8 of the slide: no caption yet.
    for (int entry = 0; entry < 4; ++entry) EXPECT_EQ(CountInCaption(p, entry, Yellow), 0) << entry;
}

TEST_F(OptionsMenuVulkanTest, IdleShowsTheSelectedCaptionInYellowTheOthersWhiteInEitherLanguage) {
    std::vector<uint32_t> pictures[2];
    for (ELanguage language : {ELanguage::English, ELanguage::Japanese}) {
        SCOPED_TRACE(int(language));
        ScopedSetting setLanguage(Config::Language, language);
        OptionsMenu::Open(false, 0);
        Frames(40, DrawMenu);
        const std::vector<uint32_t> p = Drawn(DrawMenu, {0, 0, 0, 1});
        EXPECT_GT(CountInCaption(p, 0, Yellow), 30) << "System, selected";
        for (int entry = 1; entry < 4; ++entry) {
            EXPECT_EQ(CountInCaption(p, entry, Yellow), 0) << entry;
            EXPECT_GT(CountInCaption(p, entry, White), 20) << entry;
        }
        // The flames flicker under the translucent panel: flame 3's place
        // changes from frame to frame (a flipbook cell lasts two frames), a
        // place away from the flames does not.
        Frames(1, DrawMenu);
        const std::vector<uint32_t> next = Drawn(DrawMenu, {0, 0, 0, 1});
        int flickering = 0, steady = 0;
        for (int y = int(318 * 1.5f); y < int(344 * 1.5f); ++y) {
            for (int x = 342 * 2; x < 342 * 2 + 48; ++x) flickering += At(p, x, y) != At(next, x, y);
            for (int x = 900; x < 948; ++x) steady += At(p, x, y - 180) != At(next, x, y - 180);
        }
        EXPECT_GT(flickering, 20);
        EXPECT_EQ(steady, 0);
        // The description box's text near the top, and the guide's words
        // along the bottom.
        int description = 0, guide = 0;
        for (int y = 53; y < 121; ++y)
            for (int x = 200; x < 1280; ++x) description += White(At(p, x, y));
        for (int y = 600; y < 660; ++y)
            for (int x = 0; x < 1280; ++x) guide += R(At(p, x, y)) > 190 && G(At(p, x, y)) > 190;
        EXPECT_GT(description, 50);
        EXPECT_GT(guide, 50);
        pictures[language == ELanguage::Japanese] = p;
        OptionsMenuVisible = false;
    }
    int differing = 0;
    for (int entry = 0; entry < 4; ++entry) {
        const int cy = int((137.5f + 48 * entry + 18) * 1.5f);
        for (int y = cy - 20; y < cy + 20; ++y)
            for (int x = 230; x < 560; ++x) differing += At(pictures[0], x, y) != At(pictures[1], x, y);
    }
    EXPECT_GT(differing, 400) << "the captions are drawn in the interface language";
}

TEST_F(OptionsMenuVulkanTest, HalfWayThroughTheZoomTheBackgroundCoversTheMiddleAtHalfAlpha) {
    OptionsMenu::Open(true, 0);
    Frames(9, DrawMenu);
    const std::vector<uint32_t> p = Drawn(DrawMenu, {0.5f, 0.5f, 0.5f, 1}); // 10 frames of 20
    // Outside the rectangle of 0.2 + 0.8 x 0.5 of the display: the clear
    // grey; inside, the background at half alpha over it.
    const uint32_t grey = At(p, 10, 10) & 0xFFFFFF;
    EXPECT_NEAR(R(grey), 128, 1);
    for (auto [x, y] : {std::pair {250, 360}, {640, 138}, {1030, 360}, {1270, 710}})
        EXPECT_EQ(At(p, x, y) & 0xFFFFFF, grey) << x << "," << y;
    int inside = 0;
    for (auto [x, y] : {std::pair {262, 360}, {640, 150}, {640, 360}, {1018, 360}, {640, 570}})
        inside += (At(p, x, y) & 0xFFFFFF) != grey;
    EXPECT_EQ(inside, 5);
    const uint32_t centre = At(p, 640, 300);
    EXPECT_GT(B(centre), R(centre));
    EXPECT_LT(R(centre), 128) << "darker than the grey: half of a dark background";
}

TEST_F(OptionsMenuVulkanTest, TheBrightnessPreviewShowsItsGaugeFilledToTheValue) {
    ScopedSetting brightness(Config::Brightness, 0.75f);
    OptionsMenu::Open(true, 0);
    Frames(40, DrawMenu);
    OptionsMenu::State.MenuFocus = kFocusEdit;
    OptionsMenu::State.EditedDefinition = &Config::Brightness;
    OptionsMenu::State.PreviewValueText = "75%";
    Frames(30, DrawMenu);
    const std::vector<uint32_t> p = Drawn(DrawMenu, {0, 0, 0, 1});
    // The menu has gone: black round the box.
    EXPECT_EQ(At(p, 100, 100) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(p, 1100, 600) & 0xFFFFFF, 0u);
    // The gauge (u = 1.2): fill from x 498 to 498 + 0.75 x 282 = 710, then
    // the dark back (the value's text stands in the middle, round x 640).
    const int y = 516;
    const uint32_t fill = At(p, 560, y);
    EXPECT_GT(R(fill), 200) << std::hex << fill;
    EXPECT_GT(G(fill), 90);
    EXPECT_LT(B(fill), 120);
    EXPECT_GT(R(At(p, 700, y)), 200) << "filled to 0.75";
    EXPECT_LT(R(At(p, 722, y)), 30) << "empty beyond";
    // The caps' gold at both ends, the name in yellow above.
    const uint32_t leftCap = At(p, int(640 - 128 * 1.2f + 5 * 1.2f), int(516 - 9 * 1.2f + 10 * 1.2f));
    EXPECT_GT(R(leftCap), 150);
    EXPECT_GT(R(leftCap), B(leftCap) + 60);
    int yellow = 0;
    for (int yy = 430; yy < 470; ++yy)
        for (int x = 500; x < 780; ++x) yellow += Yellow(At(p, x, yy));
    EXPECT_GT(yellow, 30);
}

} // namespace
