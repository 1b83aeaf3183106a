// The host items drawn over the game's pause menu. They come with the game
// patches; until then there is nothing to draw.
#pragma once

struct X86Context;

// Draws the host items over the game's pause menu into the current UI frame
// (with PauseOverlayFont), after the multiplayer HUD. `context` (the
// presenting guest thread's registers) may be null. The UI-frame thread.
void DrawPauseMenuOverlay(X86Context* context);

// Installs the items in their UI-frame slot (ui/ui_frame.h). Main thread, at
// start-up before the device is made.
void InstallPauseMenuOverlay();
