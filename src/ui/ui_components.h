// The UI components the UI start-up starts once the font atlas is in place
// (the drawing helpers, the button guide, the options menu and the message
// window's font) and the UI frame draws (options menu, button guide, message
// window, fader). The options menu itself comes later; its Init loads the
// images the background animation uses and its Draw draws nothing yet.
//
// Every Draw draws into the current UI frame (the "##Background" draw list)
// on the UI-frame thread; a `context` (the presenting guest thread's
// registers) may be null.
#pragma once

#include "ui/button_guide.h"
#include "ui/fader.h"
#include "ui/message_window.h"

struct X86Context;

namespace OptionsMenu {
// Loads the options menu's images: so far the banner atlas (the flames of
// the background animation) and the panel atlas (its streaks). UI start-up,
// on the graphics device.
void Init();
// Draws the options menu while it is open.
void Draw(X86Context* context);
// True from the menu's opening until it closes. The menu itself (its Open
// and its rows) is not part of this build yet, so nothing sets it and it
// stays false. Written and read on the game-loop thread (the UI frame and
// the game's 2D drawing).
extern bool IsOpen;
} // namespace OptionsMenu

// Releases the textures the components hold (button icons, the options
// menu's images), before the graphics device goes away. Main thread, at the
// UI shutdown.
void ReleaseUiComponentTextures();
