// The host items drawn over the game's pause menu: Continue, Restart (where
// the game offers it), Achievements, Options and Quit, moved with the pad of
// the player who paused. The game's own list scene is not drawn (the 2D quad
// draw publishes where it would have been); the game's menu keeps running
// underneath and its hooks (pause_menu.h) steer it to the host selection.
#pragma once

#include <cstdint>
#include <vector>

struct X86Context;

// Published by the 2D quad draw (ui_scene_flags.h) for the overlay, on the
// game-loop thread: whether the game's pause-menu list scene was met this
// frame instead of being drawn (it is the host overlay's to draw), and
// whether it uses the tall layout (flag 0x4000).
extern bool PauseSceneOverlay;
extern bool PauseSceneTallLayout;
// The alpha byte of the first vertex of the last element flagged 0x100000
// (the game's message window), which the overlay's messages fade with.
extern uint8_t MessageAlphaReference;

// The game's open-window record: the word at this address holds the address
// of a word that holds the record; the record is active while its s32 at +12
// is not negative or its f32 at +24 is positive.
constexpr uint32_t kGuestOpenWindowWord = 0x00541F1C;

// Whether the game has a window open over its pause menu. A null (or
// page-0) address at either step of the lookup means no window.
bool GameWindowOpen(const uint8_t* base);

// The items the list holds this frame, in order: Continue, Restart only while
// the game offers it (no restart byte known yet counts as offered),
// Achievements, Options, Quit. Item ids as PauseItem (pause_menu.h).
std::vector<int8_t> PauseOverlayItems(const uint8_t* base);

// One UI frame of the overlay (after the multiplayer HUD, before the host
// menus): nothing unless the pause flow has the list up; reads the pause
// player's controller record (even when the game's 2D display is off and
// nothing is drawn), moves the selection, confirms the host items, and draws
// the list with PauseOverlayFont on the background draw list. `context` (the
// presenting guest thread's registers) plays the interface cues; null plays
// none. The UI-frame thread, which is the game-loop thread.
void DrawPauseMenuOverlay(X86Context* context);

// Installs the items in their UI-frame slot (ui/ui_frame.h). Main thread, at
// start-up before the device is made.
void InstallPauseMenuOverlay();

// Test seam, set while no UI frame runs (null: PlayUiSound on the context):
// where the overlay's cues ("cursor", "decide") go.
using PauseOverlayCuePlayer = void (*)(X86Context* context, const char* name);
void SetPauseOverlayCuePlayer(PauseOverlayCuePlayer player);

// Forgets the overlay's edge state (the previous up and down). Tests.
void ResetPauseOverlayEdges();
