// The installer wizard on the real device (lavapipe in an Xvfb window of its
// own, validation on): the installer thread through the real shader and
// pipeline builders, and the pages drawn through the UI pipelines on a fixed
// clock against golden images checked in beside this file. Set
// TW_UPDATE_GOLDEN_IMAGES=1 to write the images anew (then look at them
// before committing).
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/aspect_ratio.h"
#include "gpu/guest_shader.h"
#include "gpu/render_thread_state.h"
#include "gpu/translate/prebuilt_shader_table.h"
#include "input/input_state.h"
#include "install/installer.h"
#include "install/installer_wizard_state.h"
#include "install/wizard_buttons.h"
#include "runtime/guest_heap.h"
#include "support/golden_image.h"
#include "support/temp_dir.h"
#include "ui/background_animation.h"
#include "ui_draw_harness.h"
#include "vulkan_device_fixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGoldenFolder = fs::path(TW_TEST_SOURCE_DIR) / "tests/install/golden";

void ExpectMatchesGolden(const std::vector<uint32_t>& texels, int width, int height, const std::string& name) {
    ExpectMatchesGoldenIn(kGoldenFolder, texels, width, height, name);
}

struct Rgb {
    int r, g, b;
};
Rgb At(const std::vector<uint32_t>& texels, int width, int x, int y) {
    const uint32_t t = texels[size_t(y) * width + x];
    return {int(t >> 16 & 0xFF), int(t >> 8 & 0xFF), int(t & 0xFF)};
}

std::vector<std::pair<float, bool>> gProgress;
std::mutex gProgressLock;
void RecordProgress(float value, bool compiling) {
    std::lock_guard lock(gProgressLock);
    gProgress.emplace_back(value, compiling);
}

class WizardVulkanTest : public ui_draw_harness::Harness<VulkanDeviceTest> {
protected:
    void SetUp() override {
        // The UI start-up loads the wizard's resources through its slot.
        InstallerWizard::Install();
        Harness::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WizardState& w = Wizard();
        ASSERT_NE(w.wizardFont, nullptr);
        ASSERT_NE(w.backgroundTexture, nullptr);
        ASSERT_NE(w.logoTexture, nullptr);
        EXPECT_EQ(w.backgroundTexture->image.width, 512u);
        EXPECT_EQ(w.logoTexture->image.width, 640u);
        // The images as DrawImGui leaves them before their first draw.
        for (ImTextureID id : {ImTextureID(w.backgroundTexture.get()), ImTextureID(w.logoTexture.get()),
                               BackgroundFlameTexture, BackgroundStreakTexture}) {
            auto* texture = static_cast<GuestTexture*>(id);
            ASSERT_NE(texture, nullptr);
            Run([&](RenderCommandList* l) {
                l->barriers(RenderBarrierStage::GRAPHICS,
                            {texture->image.ownedTexture, RenderTextureLayout::SHADER_READ});
            });
            texture->image.layout = RenderTextureLayout::SHADER_READ;
        }
        oldScale = UiScale;
        oldLanguage = Config::Language.Value;
        input::InputDeviceKind.lastDevice = input::kInputDeviceKeyboard;
    }

    void TearDown() override {
        ReleaseWizardTexturesForTesting();
        WizardState& w = Wizard();
        w.running = false;
        UiScale = oldScale;
        Config::Language.Value = oldLanguage;
        Harness::TearDown();
    }

    // The wizard's state on `page`, open, its background faded in, at UI
    // second 3 (the credits still waiting, the background layers at a fixed
    // frame).
    static void ShowPage(WizardPage page) {
        WizardState& w = Wizard();
        w.running = true;
        w.page = page;
        w.closing = w.quitRequested = false;
        w.openFactor = 1.0f;
        w.fadeInStart = 0.0;
        w.closeStart = -1.0;
        w.creditsScrollStart = -1.0;
        ResetWizardFocus();
    }

    // Two frames at 1280 x 720 (the first lets the default focus land),
    // the second drawn and read back.
    std::vector<uint32_t> DrawPage() {
        UiScale = 1.5f;
        for (int frame = 0; frame < 2; ++frame) {
            ImGui::GetCurrentContext()->Time = 3.0 - 1.0 / 60;
            BeginUiFrame(kWidth, kHeight);
            InstallerWizard::Draw(nullptr);
            if (frame == 0) ImGui::EndFrame();
        }
        ImGui::Render();
        return DrawUi(*ImGui::GetDrawData(), {0, 0, 0, 1});
    }

    static constexpr int kWidth = 1280, kHeight = 720;
    float oldScale = 1.0f;
    ELanguage oldLanguage = ELanguage::English;
};

// Design units to pixels at 1280 x 720: s 1.5, the design space centred.
int Px(float x) {
    return int(160 + x * 1.5f);
}
int Py(float y) {
    return int(y * 1.5f);
}

TEST_F(WizardVulkanTest, TheInstallerThreadFillsTheBarTo80ByCopyingAndTo100ThroughTheRealBuilders) {
    TempDir dir;
    WizardState& w = Wizard();
    w.installFolder = dir.path() / "game";
    w.sourcePath = (fs::path(TW_TEST_BINARY_DIR) / "demo" / "game" / "default.xbe").string();
    ResetInstallFlags();
    gProgress.clear();
    SetInstallProgressObserverForTesting(&RecordProgress);
    log += CaptureLog([&] {
        std::unique_ptr<std::thread> thread = StartInstallerThread();
        thread->join();
    });
    SetInstallProgressObserverForTesting(nullptr);
    ASSERT_TRUE(w.installFinished.load()) << log;
    ASSERT_FALSE(w.installFailed.load()) << log;
    EXPECT_TRUE(fs::exists(w.installFolder / "default.xbe"));

    // Copying: up to exactly 0.8; building: above it, through 0.8 + 0.2 x
    // 0.55 when the shaders are done, to 1.0 once compiling has ended.
    ASSERT_GE(gProgress.size(), 4u);
    size_t firstBuild = 0;
    while (firstBuild < gProgress.size() && !gProgress[firstBuild].second) ++firstBuild;
    ASSERT_GT(firstBuild, 0u);
    ASSERT_LT(firstBuild, gProgress.size() - 1);
    EXPECT_EQ(gProgress[firstBuild - 1].first, 0.8f);
    bool shadersDone = false;
    for (size_t i = 1; i < gProgress.size(); ++i) {
        EXPECT_GE(gProgress[i].first, gProgress[i - 1].first) << i;
        if (gProgress[i].second) {
            EXPECT_GT(gProgress[i].first, 0.8f);
            shadersDone |= std::abs(gProgress[i].first - (0.8f + 0.19999999f * 0.55f)) < 1e-6f;
        }
    }
    EXPECT_TRUE(shadersDone);
    EXPECT_EQ(gProgress.back(), std::make_pair(1.0f, false));
    EXPECT_FALSE(w.compiling.load());
    // The real builders ran on the device: host shaders for every prebuilt
    // row, pipelines in the render thread's map.
    for (const PrebuiltShaderRow& row : ProgramPrebuiltShaderTable()) {
        ASSERT_NE(row.shader, nullptr);
        EXPECT_NE(row.shader->shader, nullptr);
    }
    EXPECT_NE(log.find("PipelineCache: Static prebuilt "), std::string::npos) << log;
    {
        RenderThreadState& state = RenderState();
        std::lock_guard lock(state.pipelinesLock);
        EXPECT_FALSE(state.pipelines.empty());
    }

    // The records' shaders belong to this device, which goes with the test.
    for (PrebuiltShaderRow& row : ProgramPrebuiltShaderTable()) {
        DestroyGuestShaderContents(row.shader);
        GuestHeap::Free(row.shader);
        row.shader = nullptr;
    }

    // The page at the moment copying ended shows 80.0 %.
    ShowPage(kPageInstalling);
    w.installFinished = false;
    w.installProgress = 0.8f;
    w.currentFile = "data/demo.bin";
    const std::vector<uint32_t> got = DrawPage();
    // The bar: yellow to 80 % of its width, dark blue after.
    const int barY = Py(234.5f);
    const Rgb filled = At(got, kWidth, Px(46 + 547 * 0.79f), barY);
    EXPECT_GT(filled.r, 240);
    EXPECT_GT(filled.g, 240);
    EXPECT_LT(filled.b, 20);
    const Rgb empty = At(got, kWidth, Px(46 + 547 * 0.81f), barY);
    EXPECT_LT(empty.r, 20);
    EXPECT_GT(empty.b, 30);
    ExpectMatchesGolden(got, kWidth, kHeight, "wizard_installing.png");
    w.sourcePath.clear();
}

TEST_F(WizardVulkanTest, TheLanguagePageInEnglishAndInJapanese) {
    Config::Language.Value = ELanguage::English;
    Wizard().selectedLanguage = -1;
    ShowPage(kPageSelectLanguage);
    std::vector<uint32_t> got = DrawPage();
    // The panel's fill inside, the background outside it.
    const Rgb panel = At(got, kWidth, Px(100), Py(100));
    EXPECT_GT(panel.b, panel.r + 20);
    // "English", focused and selected, is yellow somewhere on its row.
    bool yellow = false;
    for (int x = Px(202.1f); x < Px(277.1f); ++x) {
        const Rgb p = At(got, kWidth, x, Py(203));
        yellow |= p.r > 200 && p.g > 200 && p.b < 80;
    }
    EXPECT_TRUE(yellow);
    ExpectMatchesGolden(got, kWidth, kHeight, "wizard_language_english.png");

    Config::Language.Value = ELanguage::Japanese;
    Wizard().selectedLanguage = 5;
    ShowPage(kPageSelectLanguage);
    got = DrawPage();
    ExpectMatchesGolden(got, kWidth, kHeight, "wizard_language_japanese.png");
    Wizard().selectedLanguage = -1;
}

TEST_F(WizardVulkanTest, TheSourcePageWithAChosenImageAndItsMessage) {
    Config::Language.Value = ELanguage::English;
    ShowPage(kPageSelectGame);
    Wizard().sourcePath = "/media/player/discs/game.iso";
    Wizard().selectError = "The file dialog could not be opened: GTK cannot reach the display.";
    Wizard().dropTime = -1;
    const std::vector<uint32_t> got = DrawPage();
    // The path box is dark blue.
    const Rgb box = At(got, kWidth, Px(440), Py(228));
    EXPECT_LT(box.r, 10);
    EXPECT_GT(box.b, 30);
    ExpectMatchesGolden(got, kWidth, kHeight, "wizard_source.png");
    Wizard().sourcePath.clear();
    Wizard().selectError.clear();
}

TEST_F(WizardVulkanTest, TheLastPageWithTheLogoTheMakerAndTheCredits) {
    Config::Language.Value = ELanguage::English;
    BuildCreditsText();
    ShowPage(kPageInstallSucceeded);
    const std::vector<uint32_t> got = DrawPage();
    ExpectMatchesGolden(got, kWidth, kHeight, "wizard_succeeded.png");
}

} // namespace
