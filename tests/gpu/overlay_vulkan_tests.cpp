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

} // namespace
