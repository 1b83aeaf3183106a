/*
 * Copies the window's live geometry into the saved settings, then acts on a pending resize, then
 * lifts the geometry lock, talking to SDL through ActiveWindowSystem and to GameWindow through its
 * atomics. The lock is tested before it is cleared, so the turn that ends a display change still
 * saves nothing, and saving resumes on a later turn.
 */
#include "window/window_step.h"

#include "config/config.h"
#include "window/game_window.h"
#include "window/render_size_flags.h"
#include "window/window_system.h"

namespace {

constexpr uint32_t kSdlFlagFullscreen = 0x1; // SDL_WINDOW_FULLSCREEN (also in FULLSCREEN_DESKTOP)
constexpr uint32_t kSdlFlagMaximised = 0x80; // SDL_WINDOW_MAXIMIZED

} // namespace

bool ShouldSaveWindowGeometry(uint32_t sdlWindowFlags, bool spanningAllDisplays, bool geometryLocked) {
    // Either bit blocks the save. Desktop fullscreen is 0x1001, and 0x1001 & 0x81 = 0x1, so it is
    // caught without a test of its own.
    return !spanningAllDisplays && !(sdlWindowFlags & (kSdlFlagFullscreen | kSdlFlagMaximised)) && !geometryLocked;
}

void RunMainThreadWindowStep() {
    if (SDL_Window* window = GameWindow::SdlWindow) {
        WindowSystem& system = ActiveWindowSystem();
        if (ShouldSaveWindowGeometry(system.WindowFlags(window),
                                     GameWindow::SpanningAllDisplays.load(std::memory_order_relaxed),
                                     GameWindow::WindowGeometryLocked.load(std::memory_order_relaxed))) {
            Config::WindowX.SetValue(GameWindow::CurrentWindowX.load(std::memory_order_relaxed));
            Config::WindowY.SetValue(GameWindow::CurrentWindowY.load(std::memory_order_relaxed));
            Config::WindowWidth.SetValue(GameWindow::CurrentWindowWidth.load(std::memory_order_relaxed));
            Config::WindowHeight.SetValue(GameWindow::CurrentWindowHeight.load(std::memory_order_relaxed));
        }
        if (GameWindow::WindowResizePending.load(std::memory_order_relaxed)) {
            system.SetWindowTitle(window, GameWindow::PlainTitle());
            // The old value is dropped: a flag still raised from an earlier resize simply stays 1.
            ResolutionChangedFlag.exchange(1);
            GameWindow::WindowResizePending.store(false, std::memory_order_relaxed);
        }
    }
    // Outside the window check, so the lock is lifted even without a window. The refit flag is
    // read here but not cleared.
    if (RenderSizeRefitFlag.load(std::memory_order_relaxed))
        GameWindow::WindowGeometryLocked.store(false, std::memory_order_relaxed);
}
