// The game window's event watch: the UI queue, the listeners, and the
// window's own reactions to quit, moves, resizes, maximise and restore,
// focus and Alt+Enter.
#include <fmt/format.h>

#include "base/process_exit.h"
#include "config/config.h"
#include "window/game_window.h"
#include "window/game_window_internal.h"
#include "window/key_state.h"
#include "window/sdl_event_listener.h"
#include "window/ui_event_queue.h"
#include "window/window_system.h"

namespace {

void OnWindowResized(WindowSystem& system, int width, int height) {
    GameWindow::WindowResizePending.store(true, std::memory_order_relaxed);
    // A size other than the current one is no longer a listed display mode.
    if (Config::WindowSize.ReadValue() >= 0 &&
        (width != GameWindow::CurrentWindowWidth.load(std::memory_order_relaxed) ||
         height != GameWindow::CurrentWindowHeight.load(std::memory_order_relaxed)))
        Config::WindowSize.SetValue(-1);
    GameWindow::CurrentWindowWidth.store(width, std::memory_order_relaxed);
    GameWindow::CurrentWindowHeight.store(height, std::memory_order_relaxed);
    if (SDL_Window* window = GameWindow::SdlWindow) {
        std::string title = fmt::format("{} - [{}x{}]", GameWindow::PlainTitle(), width, height);
        system.SetWindowTitle(window, title.c_str());
    }
}

void OnFocusChanged(WindowSystem& system, bool focused) {
    GameWindow::WindowFocused.store(focused, std::memory_order_relaxed);
    if (!focused) {
        system.ShowCursor(true);
        return;
    }
    // A windowed window keeps the cursor as it is.
    SDL_Window* window = GameWindow::SdlWindow;
    if (!window) return;
    if (GameWindow::SpanningAllDisplays.load(std::memory_order_relaxed) ||
        (system.WindowFlags(window) & SDL_WINDOW_FULLSCREEN))
        system.ShowCursor(GameWindow::UiWantsCursor.load(std::memory_order_relaxed));
}

void OnWindowEvent(WindowSystem& system, const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
        GameWindow::CurrentWindowX.store(event.data1, std::memory_order_relaxed);
        GameWindow::CurrentWindowY.store(event.data2, std::memory_order_relaxed);
        RefreshDisplaysOnWindowThread(); // the window may now be on another display
        break;
    case SDL_WINDOWEVENT_RESIZED:
        OnWindowResized(system, event.data1, event.data2);
        RefreshDisplaysOnWindowThread();
        break;
    case SDL_WINDOWEVENT_MAXIMIZED: Config::WindowState.SetValue(EWindowState::Maximised); break;
    case SDL_WINDOWEVENT_RESTORED: Config::WindowState.SetValue(EWindowState::Normal); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: OnFocusChanged(system, true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: OnFocusChanged(system, false); break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: RefreshDisplaysOnWindowThread(); break;
    default:
        // SIZE_CHANGED repeats RESIZED (and follows every size SDL sets itself).
        break;
    }
}

// Alt+Enter: windowed <-> fullscreen; a window over all displays goes back
// to its windowed rectangle.
void SwitchFullscreen(WindowSystem& system, SDL_Window* window) {
    bool enteredFullscreen = false;
    if (GameWindow::SpanningAllDisplays.load(std::memory_order_relaxed)) {
        GameWindow::SetFullscreen(false);
        Config::Fullscreen.SetValue(false);
    } else {
        const bool wasFullscreen = (system.WindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
        GameWindow::SetFullscreen(!wasFullscreen);
        Config::Fullscreen.SetValue(!wasFullscreen);
        enteredFullscreen = !wasFullscreen;
    }

    if (enteredFullscreen) {
        const int monitor = Config::Monitor.ReadValue();
        if (GameWindow::SpansAllDisplays(monitor)) {
            GameWindow::SetDisplay(monitor);
        } else {
            // Monitor follows the display that holds the window; an unknown
            // display keeps it (-1 would reset the geometry at the next start).
            const int display = GameWindow::GetDisplay();
            if (display >= 0) Config::Monitor.SetValue(display);
        }
        return;
    }

    const bool maximised = Config::WindowState.ReadValue() == EWindowState::Maximised;
    if (maximised) {
        system.MaximizeWindow(window);
    } else {
        system.RestoreWindow(window);
    }
    Config::WindowState.SetValue(maximised ? EWindowState::Maximised : EWindowState::Normal);
}

void OnKey(WindowSystem& system, const SDL_KeyboardEvent& key, bool down) {
    if (key.keysym.sym != SDLK_RETURN) return;
    if (!down) {
        GameWindow::AltEnterLatch.store(false, std::memory_order_relaxed);
        return;
    }
    if (!(key.keysym.mod & KMOD_ALT) || GameWindow::AltEnterLatch.load(std::memory_order_relaxed)) return;
    if (SDL_Window* window = GameWindow::SdlWindow) SwitchFullscreen(system, window);
    GameWindow::AltEnterLatch.store(true, std::memory_order_relaxed);
}

} // namespace

int GameWindow::OnEvent(void*, SDL_Event* event) {
    QueueUiEvent(*event);
    if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) RecordKeyEvent(event->key, event->type == SDL_KEYDOWN);
    if (OfferToSDLEventListeners(event)) return 0;

    WindowSystem& system = ActiveWindowSystem();
    switch (event->type) {
    case SDL_QUIT: ShutdownAndExit();
    case SDL_WINDOWEVENT: OnWindowEvent(system, event->window); break;
    case SDL_DISPLAYEVENT: RefreshDisplaysOnWindowThread(); break;
    case SDL_KEYDOWN: OnKey(system, event->key, true); break;
    case SDL_KEYUP: OnKey(system, event->key, false); break;
    default: break;
    }
    return 0;
}
