// The file-scope state of the unlock notification and the achievement menu,
// and the small pieces both draw with. Everything here belongs to the
// UI-frame thread (the game-loop thread); tests read and set it between
// frames.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "achievements/achievement_icons.h"
#include "achievements/achievement_ui.h"
#include "locale/language.h"
#include "ui/imgui_utils.h"

namespace achievement_ui {

// The unlock notification.
struct OverlayState {
    AchievementEntry entry; // the achievement being shown
    bool showing = false;
    bool closing = false;
    double origin = 0.0;    // UI clock of the phase's start
    ImFont* font = nullptr; // null: the draw list's current font
};
extern OverlayState Overlay;

// One row of the menu, fixed at opening.
struct MenuRow {
    int64_t unlockTime = 0; // 0 when locked at opening
    AchievementEntry entry;
};

enum class MenuPhase : int32_t {
    Opening = 0,
    Shown = 1,
    Closing = 2,
};

// The achievement menu. Its open flag is AchievementMenuVisible
// (patches/pause_menu.h), which the pause menu reads.
struct MenuState {
    MenuPhase phase = MenuPhase::Opening;
    int32_t player = 0;
    std::vector<MenuRow> rows;
    int32_t selection = 0;
    double phaseOrigin = 0.0;
    double fadeOrigin = 0.0;
    double selectionTime = 0.0; // the selection last changed
    double pressTime = 0.0;     // a move was last newly pressed
    double repeatTime = 0.0;    // the last repeated move
    bool upHeld = false;        // in the previous frame
    bool downHeld = false;
    bool upPressed = false; // newly, this frame
    bool downPressed = false;
    bool backPressed = false;
    ScrollArrowState arrows;
    bool quitVisible = false; // the guide's Quit button
};
extern MenuState Menu;

// The menu's images and font (AchievementMenu::Init).
struct MenuArt {
    HostTexturePtr background;
    HostTexturePtr framePieces;
    HostTexturePtr titles;
    ImFont* font = nullptr;
};
extern MenuArt Art;

// The label's pulse colour `elapsed` seconds into a notification.
ImU32 NotificationPulseColour(double elapsed);
// The notification's text size: 20 x scale in Japanese, else 19 x scale.
float NotificationFontSize(ELanguage language, float scale);
// The menu's name and description sizes: (18 in Japanese, else 17) x scale
// minus 2 and minus 6.
float MenuNameFontSize(ELanguage language, float scale);
float MenuDescriptionFontSize(ELanguage language, float scale);

// The UI font ("FOT-SeuratPro-DB.otf") of the current atlas; a missing or
// unusable one is logged under `owner` and gives null.
ImFont* FindAchievementFont(const char* owner);

// The icon texture achievement `id` shows now; null when none is loaded.
GuestTexture* CurrentIcon(uint16_t id);

// Plays a cue: the test seam when set, else PlayFrontendSound (`frontend`)
// or PlayUiSound on `context`.
void PlayCue(X86Context* context, const char* name, bool frontend);

// An unlock time in local time, "%d/%d/%d %02d:%02d" (year, month 1-12,
// day, hour, minute); empty when the time cannot be converted.
std::string FormatUnlockDate(int64_t unlockTime);

// The region (u, v, width, height) of the titles image for `language`.
struct TitleRegion {
    float u, v, width, height;
};
TitleRegion MenuTitleRegion(ELanguage language);

// The first visible row's offset b for `count` rows and selection `k`.
int32_t MenuRowOffset(int32_t count, int32_t k);

} // namespace achievement_ui

// Test seam: where the notification's and the menu's cues go (null: the
// program's own). Set while no UI frame runs.
using AchievementUiCuePlayer = void (*)(X86Context* context, const char* name);
void SetAchievementUiCuePlayer(AchievementUiCuePlayer player);
