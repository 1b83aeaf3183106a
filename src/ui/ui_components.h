// The UI components the UI start-up starts once the font atlas is in place
// (the drawing helpers, the button guide, the options menu and the message
// window's font) and the UI frame draws (options menu, button guide, message
// window, fader).
//
// Every Draw draws into the current UI frame (the "##Background" draw list)
// on the UI-frame thread; a `context` (the presenting guest thread's
// registers) may be null.
#pragma once

#include "ui/button_guide.h"
#include "ui/fader.h"
#include "ui/message_window.h"
#include "ui/options_menu.h"

// Releases the textures the components hold (button icons, the options
// menu's images), before the graphics device goes away. Main thread, at the
// UI shutdown.
void ReleaseUiComponentTextures();
