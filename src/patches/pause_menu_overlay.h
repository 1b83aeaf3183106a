// The host items drawn over the game's pause menu. They come with the game
// patches; until then there is nothing to draw.
#pragma once

#include <cstdint>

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

// Draws the host items over the game's pause menu into the current UI frame
// (with PauseOverlayFont), after the multiplayer HUD. `context` (the
// presenting guest thread's registers) may be null. The UI-frame thread.
void DrawPauseMenuOverlay(X86Context* context);

// Installs the items in their UI-frame slot (ui/ui_frame.h). Main thread, at
// start-up before the device is made.
void InstallPauseMenuOverlay();
