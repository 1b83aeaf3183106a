/*
 * Follows the SDL window through an event watch and mirrors its position, size, focus and
 * maximised state into GameWindow's atomics and the Config values. InstallEventWatch registers
 * OnEvent, which sorts the window events and hands a resize to OnWindowResized. That helper also
 * raises WindowResizePending and writes the new size into the title bar.
 */
#include "ui/game_window.h"

#include <SDL.h>
#include <fmt/format.h>

#include "base/process_exit.h"
#include "base/program_title.h"
#include "config/config.h"

namespace {

void OnWindowResized(int width, int height) {
    GameWindow::WindowResizePending.store(true, std::memory_order_relaxed);
    // A size other than the current one is no longer a listed display mode.
    if (Config::WindowSize.ReadValue() >= 0 &&
        (width != GameWindow::CurrentWindowWidth.load(std::memory_order_relaxed) ||
         height != GameWindow::CurrentWindowHeight.load(std::memory_order_relaxed)))
        Config::WindowSize.SetValue(-1);
    // Stored only after the comparison above, which needs the old size: with 640x480 current and
    // WindowSize 3, a resize to 1280x720 sets WindowSize to -1, while an event repeating 640x480
    // leaves it at 3.
    GameWindow::CurrentWindowWidth.store(width, std::memory_order_relaxed);
    GameWindow::CurrentWindowHeight.store(height, std::memory_order_relaxed);
    if (GameWindow::SdlWindow) {
        std::string title = fmt::format("{} - [{}x{}]", GameWindow::PlainTitle(), width, height);
        SDL_SetWindowTitle(GameWindow::SdlWindow, title.c_str());
    }
}

} // namespace

const char* GameWindow::PlainTitle() {
    return ProgramTitle(Config::UseOfficialTitleOnTitleBar.ReadValue());
}

int GameWindow::OnEvent(void*, SDL_Event* event) {
    switch (event->type) {
    case SDL_QUIT:
        // Does not return, so control never runs on into the window case below.
        ShutdownAndExit();
    case SDL_WINDOWEVENT:
        switch (event->window.event) {
        case SDL_WINDOWEVENT_MOVED:
            CurrentWindowX.store(event->window.data1, std::memory_order_relaxed);
            CurrentWindowY.store(event->window.data2, std::memory_order_relaxed);
            break;
        case SDL_WINDOWEVENT_RESIZED:
            OnWindowResized(event->window.data1, event->window.data2);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            Config::WindowState.SetValue(EWindowState::Maximised);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            Config::WindowState.SetValue(EWindowState::Normal);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            WindowFocused.store(true, std::memory_order_relaxed);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            WindowFocused.store(false, std::memory_order_relaxed);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

void GameWindow::InstallEventWatch() {
    // Removing the same callback and user data pair first keeps a single registration, so a
    // repeated call does not make OnEvent run twice per event.
    SDL_DelEventWatch(&GameWindow::OnEvent, nullptr);
    SDL_AddEventWatch(&GameWindow::OnEvent, nullptr);
}
