// The achievement list menu and the unlock notification, as the UI start-up
// starts them and the UI frame draws them. Their textures, fonts and pages
// come with the achievement UI; until then there is nothing to load and
// nothing to draw.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct X86Context;

namespace AchievementMenu {
// Loads the menu's textures and fonts. Called first by ImGuiInitForVideo.
void Init();
// Draws the achievement list into the current UI frame when it is open.
// `context` (the presenting guest thread's registers) may be null. The
// UI-frame thread.
void Draw(X86Context* context);
// Opens the list for `player` (0-3, the controller port that drives it);
// ignored while it is open. Called by the pause menu's hook (through the
// opener InstallAchievementUi installs) on the game-loop thread. The list
// itself comes with the achievement UI: until then nothing opens (logged),
// its open flag (AchievementMenuVisible, patches/pause_menu.h) stays clear
// and the pause menu comes back at once.
void Open(int32_t player);
} // namespace AchievementMenu

namespace AchievementOverlay {
// Loads the notification's textures and fonts. Called second by
// ImGuiInitForVideo.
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

// Installs the menu and the notification in their UI-frame slots
// (ui/ui_frame.h) and the menu's opener for the pause menu. Main thread, at
// start-up before the device is made.
void InstallAchievementUi();
