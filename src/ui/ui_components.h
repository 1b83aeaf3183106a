// The UI components the UI start-up starts once the font atlas is in place:
// the drawing helpers, the button guide, the options menu and the message
// window's font. The components come with the user interface; until then
// their Inits have nothing to load.
#pragma once

struct ImFont;

namespace ImGuiUtils {
// Loads the drawing helpers' textures and fonts.
void Init();
} // namespace ImGuiUtils

namespace ButtonGuide {
// Loads the button guide's textures and fonts.
void Init();
} // namespace ButtonGuide

namespace OptionsMenu {
// Loads the options menu's textures and fonts.
void Init();
} // namespace OptionsMenu

// The font the message window draws with; set by ImGuiInitForVideo (null
// when the atlas has no such font). Main thread before the UI frame runs.
extern ImFont* MessageWindowFont;
