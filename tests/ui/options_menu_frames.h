// The options menu on the headless UI library: the program's font atlas, a
// clock the test sets, the game's controller records in a guest memory of
// the test's own, the interface cues and restarts recorded, the settings
// saved into a folder of the test's own. Each frame runs the components in
// the UI frame's order (options menu, button guide, message window, fader).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/folders.h"
#include "base/process_state.h"
#include "config/config.h"
#include "gpu/guest_resource.h"
#include "overlay_test_context.h"
#include "runtime/guest_memory.h"
#include "support/temp_dir.h"
#include "ui/button_guide.h"
#include "ui/fader.h"
#include "ui/game_controller_record.h"
#include "ui/game_patch_state.h"
#include "ui/message_window.h"
#include "ui/option_list.h"
#include "ui/options_menu.h"
#include "ui/options_menu_state.h"
#include "ui_component_frames.h"

namespace options_menu_test {

constexpr float kDt = 1.0f / 60;
// Guest memory up to past the HUD words and the controller records.
constexpr size_t kGuestBytes = 0x00560000;

inline std::vector<std::string> gCues;
inline std::vector<std::vector<std::string>> gRestarts;

inline void RecordCue(X86Context*, const char* name) {
    gCues.emplace_back(name);
}
inline void RecordRestart(const std::vector<std::string>& args) {
    gRestarts.push_back(args);
}

// A record standing in for a texture: no device; the draw lists only carry
// its address.
inline HostTexturePtr FakeTexture() {
    void* memory = ::operator new(sizeof(GuestTexture));
    std::memset(memory, 0, sizeof(GuestTexture));
    return HostTexturePtr(static_cast<GuestTexture*>(memory));
}

// The quads and effects of the background list after the last frame.
inline std::vector<overlay_test::ListItem> Items() {
    return overlay_test::ReadList(*ImGui::GetBackgroundDrawList());
}

class OptionsMenuFrames : public UiComponentFrames {
protected:
    void SetUp() override {
        UiComponentFrames::SetUp();
        guest_.assign(kGuestBytes, 0);
        savedBase_ = GuestMemoryBase;
        GuestMemoryBase = guest_.data();
        savedUserFolder_ = UserFolder;
        UserFolder = user_.path();

        OptionsMenu::State = {};
        OptionsMenuVisible = false;
        OptionsMenuArt& art = OptionsMenu::Art;
        art.Background = FakeTexture();
        art.Panel = FakeTexture();
        art.CategoryIcons = FakeTexture();
        art.Banner = FakeTexture();
        art.ValueArrow = FakeTexture();
        art.Gauge = FakeTexture();
        art.Font = FindUiFont(ImGui::GetIO().Fonts, kUiFontFile);
        ASSERT_NE(art.Font, nullptr);
        UiFontSize = UiFontSizeFor(ELanguage::English, UiScale);

        SetOptionsMenuCuePlayer(&RecordCue);
        SetOptionsMenuRestarter(&RecordRestart);
        SetMessageWindowCuePlayer([](X86Context*, const char*) {});
        MessageWindow::Close();
        MessageWindow::State.Result = -1;
        MessageWindow::State.Font = art.Font;
        Fader::IsActive = Fader::IsFading = false;
        Fader::EndCallback = nullptr;
        ButtonGuide::IsVisible = false;
        ButtonGuide::Opacity = 1;
        ButtonGuide::Font = art.Font;
        TitleMenuOwner = TitleMenuField = 0;
        TitleOptionsOpened = false;
        HudHiddenByHost = false;
        GameStarted = true;
        gCues.clear();
        gRestarts.clear();
        SetClock(100.0);
    }

    void TearDown() override {
        SetOptionRowsForTesting(nullptr);
        SetOptionsMenuCuePlayer(nullptr);
        SetOptionsMenuRestarter(nullptr);
        SetMessageWindowCuePlayer(nullptr);
        MessageWindow::Close();
        Fader::IsActive = Fader::IsFading = false;
        Fader::EndCallback = nullptr;
        ButtonGuide::IsVisible = false;
        OptionsMenuVisible = false;
        OptionsMenu::Art = {};
        GameStarted = false;
        GuestMemoryBase = savedBase_;
        UserFolder = savedUserFolder_;
        UiComponentFrames::TearDown();
    }

    // One UI frame of the components, with the record of `player` holding
    // `held` and reporting `pressed` (newly pressed, this frame only) and the
    // stick at (x, y).
    void Step(uint32_t pressed = 0, uint32_t held = 0, float stickX = 0, float stickY = 0, int player = 0) {
        const uint32_t record = GameControllerRecordAddress(player);
        GuestStore<uint32_t>(guest_.data(), record + kRecordButtonsHeld, held | pressed);
        GuestStore<uint32_t>(guest_.data(), record + kRecordButtonsPressed, pressed);
        GuestStore<float>(guest_.data(), record + kRecordStickX, stickX);
        GuestStore<float>(guest_.data(), record + kRecordStickY, stickY);
        Frame(kDt, [] {
            OptionsMenu::Draw(nullptr);
            ButtonGuide::Draw();
            MessageWindow::Draw(nullptr);
            Fader::Draw();
        });
    }
    void Steps(int n, uint32_t held = 0) {
        for (int i = 0; i < n; ++i) Step(0, held);
    }

    // Opens the menu between frames and steps until it takes input.
    void OpenIdle(bool isPause = false, int player = 0) {
        OptionsMenu::Open(isPause, player);
        for (int i = 0; i < 60 && OptionsMenu::State.MenuState != OptionsMenuState::Idle; ++i) Step();
        ASSERT_EQ(OptionsMenu::State.MenuState, OptionsMenuState::Idle);
    }

    // The quads drawn with `texture`.
    static std::vector<overlay_test::ListItem> QuadsOf(const HostTexturePtr& texture) {
        std::vector<overlay_test::ListItem> out;
        for (const overlay_test::ListItem& item : Items())
            if (!item.effect && item.texture == static_cast<ImTextureID>(texture.get())) out.push_back(item);
        return out;
    }

    uint8_t* Guest() { return guest_.data(); }
    const std::filesystem::path& UserPath() const { return user_.path(); }

private:
    std::vector<uint8_t> guest_;
    uint8_t* savedBase_ = nullptr;
    TempDir user_ {"tw-options-menu"};
    std::filesystem::path savedUserFolder_;
};

} // namespace options_menu_test
