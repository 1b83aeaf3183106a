// What the installer wizard's tests share: a headless UI library on the
// program's own font atlas (built once per process) with a display of the
// test's size and a clock the test steps, the wizard's state put back to
// its start, the cues it plays, and the background draw list read back.
#pragma once

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <string>
#include <vector>

#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "input/input_state.h"
#include "install/installer.h"
#include "install/installer_wizard_state.h"
#include "install/wizard_buttons.h"
#include "ui/fader.h"
#include "ui/imgui_effect_blocks.h"
#include "ui/ui_font_atlas.h"

namespace wizard_test {

// The cues the wizard played since the last Clear.
inline std::vector<std::string>& Cues() {
    static std::vector<std::string> cues;
    return cues;
}
inline void RecordCue(const char* cue) {
    Cues().push_back(cue);
}

inline ImFontAtlas* SharedAtlas() {
    static ImFontAtlas* atlas = LoadEmbeddedFontAtlas();
    return atlas;
}

// The wizard's state as at process start, not running.
inline void ResetWizardState() {
    WizardState& w = Wizard();
    w.page = kPageSelectLanguage;
    w.running = false;
    w.quitRequested = false;
    w.closing = false;
    w.openFactor = 0.0f;
    w.shownPage = -1;
    w.fadeInStart = -1.0;
    w.closeStart = -1.0;
    w.sourcePath.clear();
    w.selectError.clear();
    w.dropTime = -1.0;
    w.browseRequested = false;
    w.sourceCheckDone.store(false);
    w.requiredBytes = 0;
    w.availableBytes = 0;
    w.installProgress.store(0.0f);
    w.currentFile.store("");
    w.compiling.store(false);
    w.installFinished.store(false);
    w.installFailed.store(false);
    w.failureMessage.clear();
    w.shownProgress = 0.0f;
    w.selectedLanguage = -1;
    w.creditsScrollStart = -1.0;
    ResetWizardFocus();
    WizardFocus().buttons.clear();
    WizardFocus().defaultButton = 0;
    Fader::IsActive = false;
    Fader::IsFading = false;
    Fader::EndCallback = {};
}

// A test with the UI library on the shared atlas, the wizard's font taken
// from it and its state at the start.
class WizardFrameTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(SharedAtlas(), nullptr);
        ImGui::CreateContext(SharedAtlas());
        ImGui::GetIO().IniFilename = nullptr;
        // Outlines as one quad per edge, as the tests read them.
        ImGui::GetStyle().AntiAliasedLines = false;
        ResetWizardState();
        Wizard().wizardFont = FindUiFont(SharedAtlas(), kUiFontFile);
        ASSERT_NE(Wizard().wizardFont, nullptr);
        SetDisplay(640, 480);
        savedLanguage = Config::Language.Value;
        savedBackground = Config::AllowBackgroundInput.Value;
        Config::Language.Value = ELanguage::English;
        input::InputDeviceKind.lastDevice = input::kInputDeviceKeyboard;
        Cues().clear();
        SetWizardCueObserverForTesting(&RecordCue);
    }

    void TearDown() override {
        SetWizardCueObserverForTesting(nullptr);
        ResetWizardState();
        Config::Language.Value = savedLanguage;
        Config::AllowBackgroundInput.Value = savedBackground;
        ImGui::DestroyContext();
    }

    void SetDisplay(float width, float height) {
        display = ImVec2(width, height);
        ImGui::GetIO().DisplaySize = display;
        UiScale = std::min(width / 640.0f, height / 480.0f);
    }

    // The UI clock the next frame starts from.
    static void SetClock(double seconds) { ImGui::GetCurrentContext()->Time = seconds; }
    static double Clock() { return ImGui::GetTime(); }

    // The mouse for the next frame (FLT_MAX: none) and its left button.
    void SetMouse(ImVec2 position, bool down = false) {
        mouse = position;
        mouseDown = down;
    }

    // One UI frame of `dt` seconds drawing the wizard (and the fader over
    // it, as the UI frame does).
    void Frame(float dt = 1.0f / 60) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.DeltaTime = dt;
        io.MousePos = mouse;
        io.MouseDown[0] = mouseDown;
        ImGui::NewFrame();
        ResetImGuiEffectBlocks();
        InstallerWizard::Draw(nullptr);
        Fader::Draw();
        ImGui::Render();
    }

    // Frames until the panel is fully open and the page drawn (the first
    // second is black, the panel opens in 0.3 s).
    void OpenPanel() {
        if (Clock() < 1.0) SetClock(1.0);
        for (int i = 0; i < 30 && Wizard().openFactor < 1.0f; ++i) Frame(0.05f);
        Frame();
        ASSERT_GE(Wizard().openFactor, 1.0f);
    }

    // The centre of button `index` of the last frame.
    static ImVec2 ButtonCentre(size_t index) {
        const WizardButtonRect& r = WizardFocus().buttons.at(index);
        return ImVec2((r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2);
    }

    // Presses button `index` of the last frame with the mouse (moving onto
    // it, pressing, releasing: three frames).
    void Click(size_t index) {
        SetMouse(ButtonCentre(index));
        Frame();
        SetMouse(mouse, true);
        Frame();
        SetMouse(mouse, false);
        Frame();
    }

    ImVec2 display;
    ImVec2 mouse {-FLT_MAX, -FLT_MAX};
    bool mouseDown = false;
    ELanguage savedLanguage = ELanguage::English;
    bool savedBackground = false;
};

// One piece of text the background list holds: the quads of one AddText
// call are not told apart, so texts are found by the region they cover.
struct Quad {
    ImVec2 min, max;
    ImU32 colour;
    ImTextureID texture;
};

inline std::vector<Quad> Quads() {
    std::vector<Quad> quads;
    const ImDrawList& list = *ImGui::GetBackgroundDrawList();
    for (const ImDrawCmd& command : list.CmdBuffer) {
        if (command.UserCallback) continue;
        for (unsigned int q = 0; q + 6 <= command.ElemCount; q += 6) {
            Quad quad {ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX), 0, command.TextureId};
            for (unsigned int k = 0; k < 6; ++k) {
                const ImDrawVert& v = list.VtxBuffer[command.VtxOffset + list.IdxBuffer[command.IdxOffset + q + k]];
                quad.min = ImVec2(std::min(quad.min.x, v.pos.x), std::min(quad.min.y, v.pos.y));
                quad.max = ImVec2(std::max(quad.max.x, v.pos.x), std::max(quad.max.y, v.pos.y));
                if (k == 0) quad.colour = v.col;
            }
            quads.push_back(quad);
        }
    }
    return quads;
}

// The quads of colour `colour` whose centre lies inside min..max, and their
// union.
struct Ink {
    size_t count = 0;
    ImVec2 min {FLT_MAX, FLT_MAX}, max {-FLT_MAX, -FLT_MAX};
    float Width() const { return count ? max.x - min.x : 0.0f; }
};
inline Ink InkIn(ImVec2 min, ImVec2 max, ImU32 colour) {
    Ink ink;
    for (const Quad& q : Quads()) {
        const ImVec2 c((q.min.x + q.max.x) / 2, (q.min.y + q.max.y) / 2);
        if (q.colour != colour || c.x < min.x || c.x > max.x || c.y < min.y || c.y > max.y) continue;
        ++ink.count;
        ink.min = ImVec2(std::min(ink.min.x, q.min.x), std::min(ink.min.y, q.min.y));
        ink.max = ImVec2(std::max(ink.max.x, q.max.x), std::max(ink.max.y, q.max.y));
    }
    return ink;
}

} // namespace wizard_test
