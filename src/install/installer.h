// The installer wizard as start-up and the UI frame call it (the install
// engine is install_engine.h): the first-run pages that take the player from
// choosing a language to an installed, verified game folder.
#pragma once

#include <filesystem>

struct X86Context;

namespace InstallerWizard {

// Runs the wizard on the main thread until the player leaves it (false) or
// presses the play button after a finished installation (true). Its own
// loop, paced at 60 passes a second: events, the window's housekeeping,
// input and one UI frame per pass (Video::Present). The game folder is
// `base`/"game". Needs video (the wizard's UI start-up has run) and SDL's
// events; leaves the window's settings and the language saved in
// config.toml, the front-end audio shut down and both workers joined.
bool Run(const std::filesystem::path& base);

// Loads the wizard's font (the UI font atlas's, by FindUiFont), its two
// images and the credits line. Run by the UI start-up on the graphics
// device once the font atlas exists (installed by Install); an image that
// cannot be loaded is logged and not drawn. Main thread.
void Init();

// Draws the wizard's frame (background, panel, the current page and its
// buttons) and carries its page flow, while Run runs; nothing otherwise.
// `context` (null from the wizard's own loop) goes to the interface cues.
// The main thread, inside the UI frame that Run's pass builds.
void Draw(X86Context* context);

// Installs Init and Draw in the UI frame's installer slot (ui/ui_frame.h).
// Main thread, at start-up before the device is made.
void Install();

} // namespace InstallerWizard
