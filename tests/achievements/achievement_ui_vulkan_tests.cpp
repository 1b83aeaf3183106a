// The unlock notification and the achievement menu drawn for real: the
// device brought up on lavapipe with the validation layer on (any message
// fails), the icons and the menu's images loaded through the program's own
// loaders, the UI frame drawn through the UI pipelines at 1280x720 and read
// back, and held against golden images beside this file (the notification
// fully open in English and in Japanese; the menu with four rows, two
// unlocked and two locked, and both scroll arrows), besides the pixels a
// player looks for.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "achievements/achievement_icons.h"
#include "achievements/achievement_manager.h"
#include "achievements/achievement_ui.h"
#include "achievements/achievement_ui_state.h"
#include "gpu/aspect_ratio.h"
#include "locale/locale.h"
#include "patches/pause_menu.h"
#include "runtime/guest_memory.h"
#include "support/golden_image.h"
#include "ui/button_guide.h"
#include "ui/game_controller_record.h"
#include "ui/imgui_utils.h"
#include "ui_draw_harness.h"
#include "vulkan_device_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr float kDt = 1.0f / 60;
const fs::path kGoldenFolder = fs::path(TW_TEST_SOURCE_DIR) / "tests/achievements/golden";

struct Rgb {
    int r, g, b;
};
Rgb At(const std::vector<uint32_t>& texels, int x, int y) {
    const uint32_t t = texels[size_t(y) * kWidth + x];
    return {int(t >> 16 & 0xFF), int(t >> 8 & 0xFF), int(t & 0xFF)};
}

class AchievementUiVulkanTest : public ui_draw_harness::Harness<VulkanDeviceTest> {
protected:
    void SetUp() override {
        Harness::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("TZ", "UTC", 1);
        tzset();
        language_ = ELanguage::English;
        BindLanguageSource(&language_);
        guest_.assign(GameControllerRecordAddress(4), 0);
        savedBase_ = GuestMemoryBase;
        GuestMemoryBase = guest_.data();
        AchievementManager::ResetForTests();
        log += CaptureLog([] {
            AchievementManager::LoadIcons();
            AchievementMenu::Init();
            AchievementOverlay::Init();
        });
        SetAchievementUiCuePlayer([](X86Context*, const char*) {});
        UiScale = 1.5f;
        AspectParams::offsetX = 0;
        AspectParams::offsetY = 0;
        AspectParams::insetOffsetY = 0;
        // The textures as DrawImGui leaves them before their first draw.
        std::vector<GuestTexture*> textures = {achievement_ui::Art.background.get(),
                                               achievement_ui::Art.framePieces.get(), achievement_ui::Art.titles.get(),
                                               ArrowTexture.get()};
        for (uint16_t id = 1; id <= kAchievementCount; ++id) textures.push_back(AchievementIconMap[id].get());
        for (GuestTexture* texture : textures) ASSERT_NE(texture, nullptr);
        Run([&](plume::RenderCommandList* l) {
            for (GuestTexture* texture : textures)
                l->barriers(plume::RenderBarrierStage::GRAPHICS,
                            {texture->image.ownedTexture, plume::RenderTextureLayout::SHADER_READ});
        });
        for (GuestTexture* texture : textures) texture->image.layout = plume::RenderTextureLayout::SHADER_READ;
        ImGui::GetCurrentContext()->Time = 1000.0;
    }

    void TearDown() override {
        if (HostDevice) {
            SetAchievementUiCuePlayer(nullptr);
            AchievementMenuVisible = false;
            ButtonGuide::IsVisible = false;
            achievement_ui::Overlay = {};
            achievement_ui::Menu = {};
            log += CaptureLog([] { ReleaseAchievementUiTextures(); });
            AchievementManager::ResetForTests();
            BindLanguageSource(nullptr);
            GuestMemoryBase = savedBase_;
        }
        unsetenv("TZ");
        tzset();
        Harness::TearDown();
    }

    void Frames(int n, const std::function<void()>& draw) {
        for (int i = 0; i < n; ++i) {
            BeginUiFrame(kWidth, kHeight);
            draw();
            ImGui::Render();
        }
    }
    std::vector<uint32_t> Drawn(const std::function<void()>& draw) {
        BeginUiFrame(kWidth, kHeight);
        draw();
        ImGui::Render();
        return DrawUi(*ImGui::GetDrawData(), {0.2f, 0.25f, 0.3f, 1.0f});
    }

    void Press(uint32_t bits) {
        GuestStore<uint32_t>(guest_.data(), GameControllerRecordAddress(0) + kRecordButtonsHeld, bits);
        GuestStore<uint32_t>(guest_.data(), GameControllerRecordAddress(0) + kRecordButtonsPressed, bits);
    }

    ELanguage language_ = ELanguage::English;
    std::vector<uint8_t> guest_;
    uint8_t* savedBase_ = nullptr;
};

void DrawOverlay() {
    AchievementOverlay::Draw(nullptr);
}
void DrawMenu() {
    AchievementMenu::Draw(nullptr);
    ButtonGuide::Draw();
}

TEST_F(AchievementUiVulkanTest, TheNotificationFullyOpenInEnglishAndJapanese) {
    for (ELanguage language : {ELanguage::English, ELanguage::Japanese}) {
        SCOPED_TRACE(static_cast<int>(language));
        language_ = language;
        achievement_ui::Overlay.showing = false;
        AchievementOverlay::Open(3);
        Frames(20, DrawOverlay);
        const std::vector<uint32_t> got = Drawn(DrawOverlay);
        // The left side bar (0xB2, 0x12, 0x18) halfway down the box.
        int bar = -1;
        for (int x = 0; x < 640 && bar < 0; ++x) {
            const Rgb p = At(got, x, 114);
            if (p.r > 160 && p.g < 40 && p.b < 50) bar = x;
        }
        ASSERT_GT(bar, 0);
        // The medal of achievement 3 (an orange-yellow face) right of it.
        const Rgb face = At(got, bar + int(20 * 1.5f), 90);
        EXPECT_GT(face.r, 150);
        EXPECT_LT(face.b, 100);
        ExpectMatchesGoldenIn(kGoldenFolder, got, kWidth, kHeight,
                              language == ELanguage::English ? "notification_english.png"
                                                             : "notification_japanese.png");
        Frames(400, DrawOverlay);
    }
}

TEST_F(AchievementUiVulkanTest, TheMenuWithFourRowsTwoLockedAndBothArrows) {
    const int64_t t = 1'700'000'000;
    AchievementManager::SetUnlockedForTests(6, t);
    AchievementManager::SetUnlockedForTests(2, t - 60);
    AchievementManager::SetUnlockedForTests(11, t - 3600);
    AchievementManager::SetUnlockedForTests(8, t - 86400);
    AchievementMenu::Open(0);
    Frames(25, DrawMenu);
    ASSERT_EQ(achievement_ui::Menu.phase, achievement_ui::MenuPhase::Shown);
    for (int i = 0; i < 3; ++i) {
        Press(kRecordDown);
        Frames(1, DrawMenu);
        Press(0);
        Frames(1, DrawMenu);
    }
    ASSERT_EQ(achievement_ui::Menu.selection, 3);
    Frames(50, DrawMenu);
    const std::vector<uint32_t> got = Drawn(DrawMenu);
    // Rows 3 and 4 of the list (11 and 8, unlocked) and 5 and 6 (1 and 3,
    // locked) are shown: a locked icon is grey, an unlocked one coloured.
    // The medal's face left of its number (texel (28, 68) of the 128-texel
    // icon drawn 96 pixels square).
    auto iconCentre = [&](int visible) { return At(got, 206 + 21, 108 + 126 * visible + 15 + 51); };
    for (int visible : {0, 1}) {
        const Rgb p = iconCentre(visible);
        EXPECT_GT(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 40) << visible;
    }
    for (int visible : {2, 3}) {
        const Rgb p = iconCentre(visible);
        EXPECT_LT(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 12) << visible;
    }
    ExpectMatchesGoldenIn(kGoldenFolder, got, kWidth, kHeight, "menu_four_rows.png");
}

} // namespace
