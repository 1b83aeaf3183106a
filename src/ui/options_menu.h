// The in-game options menu: the host's own screen through which the player
// changes the settings while the game runs. It opens from the host pause
// menu (over the paused game, with a zoom of its background) or from the
// title menu's Options entry (in place of the game's options screen), reads
// the game's controller record of the player who opened it, moves between
// its categories and rows, saves the settings when it closes and asks for a
// restart when a changed setting needs one.
//
// Everything runs on the game thread that presents: Draw inside the UI
// frame, Open from the game patches' hooks between frames. Nothing is locked;
// OptionsMenuVisible is the one value other threads read.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct X86Context;

// The menu is shown: set by Open, cleared at the end of its closing. Read by
// the pause-menu hook, the UI-quad hook and, on the main thread, the F8 key's
// listener (a relaxed atomic: a stale value there costs at most one key).
extern std::atomic<bool> OptionsMenuVisible;

// The request word between the sound test's track list and the title menu's
// hook, which plays what it asks: -2 asks for the playing track to stop.
// Changed only by atomic exchange.
extern std::atomic<int32_t> SoundTestRequest;

namespace OptionsMenu {

// Loads the menu's six images (background, panel, category icons, banner,
// value arrows, gauge; one already held is released first) and finds its
// font ("FOT-SeuratPro-DB.otf" in the UI font atlas, else the atlas's first
// font). An image that cannot be loaded is logged and its layer is not drawn.
// UI start-up, on the graphics device, after the font atlas is installed.
void Init();

// Opens the menu: `isPause` true from the pause menu (zooms in first), false
// from the title menu; `player` (0 to 3) is the controller record that drives
// it. Takes the settings' snapshots the restart check compares against. Game
// thread, between UI frames, while the UI context exists.
void Open(bool isPause, int32_t player);

// One UI frame of the menu; nothing while it is hidden. `context` (the
// presenting guest thread's registers) plays the interface cues; null plays
// none. UI-frame thread, inside the UI frame.
void Draw(X86Context* context);

} // namespace OptionsMenu

// Releases the menu's images before the graphics device goes away. Main
// thread, at the UI shutdown.
void ReleaseOptionsMenuTextures();

// Test seams, set while no UI frame runs (null: the program's own).
// Where the menu's interface cues go (default: PlayUiSound on the context).
using OptionsMenuCuePlayer = void (*)(X86Context* context, const char* name);
void SetOptionsMenuCuePlayer(OptionsMenuCuePlayer player);
// What the accepted restart calls (default: RestartProcess, which does not
// return).
using OptionsMenuRestarter = void (*)(const std::vector<std::string>& args);
void SetOptionsMenuRestarter(OptionsMenuRestarter restarter);
