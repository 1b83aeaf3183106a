// The UI components the UI start-up starts once the font atlas is in place
// (the button guide, the options menu and the message window's font) and
// the UI frame draws (options menu, button guide, message window, fader). The components come with the user interface; until then
// their Inits have nothing to load and their Draws nothing to draw.
//
// Every Draw draws into the current UI frame (the "##Background" draw list)
// on the UI-frame thread; a `context` (the presenting guest thread's
// registers) may be null.
#pragma once

struct ImFont;
struct X86Context;

namespace ButtonGuide {
// Loads the button guide's textures and fonts.
void Init();
// Draws the button guide while one is shown.
void Draw();
} // namespace ButtonGuide

namespace OptionsMenu {
// Loads the options menu's textures and fonts.
void Init();
// Draws the options menu while it is open.
void Draw(X86Context* context);
} // namespace OptionsMenu

namespace MessageWindow {
// Draws the message window while a message shows.
void Draw(X86Context* context);
} // namespace MessageWindow

namespace Fader {
// Draws the screen fade while one runs.
void Draw();
} // namespace Fader

// The font the message window draws with; set by ImGuiInitForVideo (null
// when the atlas has no such font). Main thread before the UI frame runs.
extern ImFont* MessageWindowFont;
