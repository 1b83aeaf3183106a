// The achievement list menu and the unlock notification, as the UI start-up
// starts them and the UI frame draws them.
//
// The menu is the full-screen list of the seventeen achievements the player
// opens from the pause menu: four rows at a time, newest unlocks first,
// driven by the game's controller record of the player who opened it. The
// notification shows each newly unlocked achievement for 5 s at the top
// centre. Both run on the game-loop thread (the UI frame is built in its
// present call); their state is in achievement_ui_state.h.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct X86Context;

namespace AchievementMenu {
// Loads the backdrop, frame-pieces and titles images (each replacing and
// releasing an earlier one; a failed one is logged and not drawn) and finds
// the UI font. Called first by ImGuiInitForVideo, on the graphics device.
void Init();
// Draws the achievement list into the current UI frame while it is open and
// reads the opener's controller record. `context` (the presenting guest
// thread's registers) plays the cues; null plays none. The UI-frame thread.
void Draw(X86Context* context);
// Opens the list for `player` (0-3, the controller port that drives it; any
// other index is ignored): rows newest first, the button guide with Quit.
// Ignored while it is open. Sets AchievementMenuVisible (patches/
// pause_menu.h) until its closing has finished. Called by the pause menu's
// hook (through the opener InstallAchievementUi installs) on the game-loop
// thread.
void Open(int32_t player);
} // namespace AchievementMenu

namespace AchievementOverlay {
// Finds the notification's font (the UI font; missing: the draw list's
// current one). Called second by ImGuiInitForVideo.
void Init();
// Appends `id` to the back of the notification queue. Any thread (Unlock
// calls it on the game's threads); guarded by the achievement state's lock.
void Open(uint16_t id);
// Takes the id at the front of the queue, or nothing when it is empty. The
// UI-frame thread (any thread may call it).
std::optional<uint16_t> TakeNext();
// The queued ids, front first, without taking them. Any thread.
std::vector<uint16_t> QueuedIds();
// Draws the unlock notification into the current UI frame while one shows.
// `context` may be null. The UI-frame thread.
void Draw(X86Context* context);
} // namespace AchievementOverlay

// Releases the menu's images and the achievement icons. Called when the
// graphics device goes (InstallAchievementUi registers it). Main thread.
void ReleaseAchievementUiTextures();

// Installs the menu and the notification in their UI-frame slots
// (ui/ui_frame.h), the menu's opener for the pause menu and the release of
// their textures when the device goes. Main thread, at
// start-up before the device is made.
void InstallAchievementUi();
