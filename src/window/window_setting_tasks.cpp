/*
 * Applies changed window settings to the live window. InstallWindowSettingHooks hands the tasks to
 * Config; each then acts through GameWindow or the active WindowSystem. The size and fullscreen
 * tasks also raise ResolutionChangedFlag once the game has started, so the render thread rebuilds
 * its targets.
 */
#include "window/window_setting_tasks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/log.h"
#include "base/process_state.h"
#include "config/config.h"
#include "config/setting_callbacks.h"
#include "window/game_window.h"
#include "window/game_window_internal.h"
#include "window/render_size_flags.h"
#include "window/window_system.h"

namespace {

// The mode count hook and the size task both use this list, so its arguments must stay the same
// for both or an index would name another mode.
std::vector<SDL_DisplayMode> WindowSizeModes() {
    return GameWindow::GetDisplayModes(true, true);
}

int WindowSizeModeCount() {
    return static_cast<int>(WindowSizeModes().size());
}

// A window task that ran after the game started changes the render size.
void RebuildRenderTargetsOnceStarted() {
    if (GameStarted.load(std::memory_order_relaxed)) ResolutionChangedFlag.exchange(1);
}

} // namespace

// Pixels per point, averaged over both directions: 1280 x 720 points shown as 2560 x 1440 pixels
// gives (2 + 2) * 0.5 = 2. An empty window gives 1, which avoids dividing by zero.
double WindowDisplayScale(int width, int height, int pixelWidth, int pixelHeight) {
    if (width <= 0 || height <= 0) return 1.0;
    return (static_cast<double>(pixelWidth) / width + static_cast<double>(pixelHeight) / height) * 0.5;
}

// Turns a mode's pixels into window points; `scale` must be above zero. 2560 x 1440 at 1.5 becomes
// 1707 x 960.
WindowPointSize WindowSizeForMode(const SDL_DisplayMode& mode, double scale) {
    // std::lround rounds halves away from zero.
    return {static_cast<int>(std::lround(mode.w / scale)), static_cast<int>(std::lround(mode.h / scale))};
}

void RunWindowSizeTask(int index) {
    const std::vector<SDL_DisplayMode> modes = WindowSizeModes();
    if (index < 0 || static_cast<size_t>(index) >= modes.size()) {
        LogWarning("WindowSize", "Display mode {} is not in the list of {} modes; the window keeps its size.", index,
                   modes.size());
        return;
    }
    SDL_Window* window = GameWindow::SdlWindow;
    if (!window) return; // a list needs the window's display, so this does not happen
    WindowSystem& system = ActiveWindowSystem();

    int width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
    system.WindowSize(window, &width, &height);
    system.WindowSizeInPixels(window, &pixelWidth, &pixelHeight);
    const WindowPointSize size =
        WindowSizeForMode(modes[index], WindowDisplayScale(width, height, pixelWidth, pixelHeight));

    // SDL2 answers -1 when it cannot tell the display; centre on the first.
    const int display = std::max(system.WindowDisplayIndex(window), 0);
    // SDL packs the display index into the centred position, so the same value serves for x and y
    // and keeps the window on its display.
    const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    PlaceWindow(system, window, {centred, centred, size.width, size.height});
    RebuildRenderTargetsOnceStarted();
}

void RunMonitorTask(int display) {
    GameWindow::SetDisplay(display);
}

void RunFullscreenTask() {
    SDL_Window* window = GameWindow::SdlWindow;
    if (!window) return;
    const bool wanted = Config::Fullscreen.ReadValue();
    // A window over all displays counts as fullscreen whatever SDL's flag says. The mask also
    // matches desktop fullscreen, whose flag value includes this bit.
    const bool fullscreen = GameWindow::SpanningAllDisplays.load(std::memory_order_relaxed) ||
                            (ActiveWindowSystem().WindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    // Alt+Enter switches the window before it stores the setting, so a run after that finds both
    // equal and ends here instead of switching again.
    if (fullscreen == wanted) return;
    GameWindow::SetFullscreen(wanted);
    GameWindow::SetDisplay(Config::Monitor.ReadValue());
    RebuildRenderTargetsOnceStarted();
}

void InstallWindowSettingHooks() {
    Config::WindowSettingHooks hooks;
    hooks.nearestDisplayMode = &GameWindow::FindNearestDisplayMode;
    hooks.displayModeCount = &WindowSizeModeCount;
    hooks.windowSizeTask = &RunWindowSizeTask;
    hooks.monitorTask = &RunMonitorTask;
    hooks.fullscreenTask = &RunFullscreenTask;
    Config::SetWindowSettingHooks(hooks);
}
