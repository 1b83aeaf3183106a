// A program that drives the keyboard port for real, run by the keyboard test
// under an X server of its own (Xvfb): it opens an SDL window, waits
// until the window has the focus, then has xdotool type Ctrl+3 and hold bound
// keys, and prints what the controller ports read:
//   "focused", "keyboard port 3",
//   "port 3 result R buttons 0xBB A a White w left (x, y)", the same for
//   port 1, then "released" once port 3 reads neutral again.
// Log lines go to standard output too. Any step that does not happen within
// 10 seconds ends the program with exit code 3 after saying which.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "input/controller_ports.h"
#include "input/input.h"
#include "input/input_state.h"
#include "support/process_probe.h"
#include "window/game_window.h"

namespace {

// Defaults of the bindings: Key_A is X, Key_LeftBumper E, Key_Start Return,
// Key_LeftStickUp the up arrow.
const std::vector<std::string> kHeldKeys = {"x", "e", "Return", "Up"};

void Say(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

[[noreturn]] void Fail(const std::string& what) {
    Say("failed: " + what);
    std::exit(3);
}

// Passes of the main thread, as the event loop makes them, until `done`.
void PumpUntil(const std::function<bool()>& done, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) Fail(what);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        input::Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    ProbeResult r = RunOnPipe(args);
    if (r.exitCode != 0) Fail("xdotool " + args[1] + ": " + r.output);
}

XboxInputState Read(uint32_t port, uint32_t* result) {
    XboxInputState state {};
    *result = input::GetState(port, &state);
    return state;
}

void Report(uint32_t port) {
    uint32_t result = 0;
    const XboxInputState s = Read(port, &result);
    char line[160];
    std::snprintf(line, sizeof line, "port %u result %u buttons 0x%02X A %u White %u left (%d, %d)", port, result,
                  s.buttons, s.analog[kXboxA], s.analog[kXboxWhite], s.leftX, s.leftY);
    Say(line);
}

} // namespace

int main() {
    DetectConsole();
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) Fail(std::string("SDL video: ") + SDL_GetError());
    input::Init();
    GameWindow::InstallEventWatch();
    SDL_Window* window = SDL_CreateWindow("keyboard port probe", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320,
                                          240, SDL_WINDOW_SHOWN);
    if (!window) Fail(std::string("window: ") + SDL_GetError());
    GameWindow::SdlWindow = window;
    SDL_RaiseWindow(window);
    PumpUntil([] { return GameWindow::WindowFocused.load(); }, "the window never got the focus");
    Say("focused");

    Xdotool({"key", "ctrl+3"});
    PumpUntil([] { return input::KeyboardPort.load() == 3; }, "Ctrl+3 did not move the keyboard");
    Say("keyboard port 3");

    std::vector<std::string> down = {"keydown"};
    down.insert(down.end(), kHeldKeys.begin(), kHeldKeys.end());
    Xdotool(down);
    PumpUntil(
        [] {
            uint32_t result = 0;
            const XboxInputState s = Read(3, &result);
            return s.analog[kXboxA] == 255 && s.analog[kXboxWhite] == 255 && (s.buttons & kXboxStart) &&
                   s.leftY == 32767;
        },
        "the held keys never reached port 3");
    Report(3);
    Report(1);

    std::vector<std::string> up = {"keyup"};
    up.insert(up.end(), kHeldKeys.begin(), kHeldKeys.end());
    Xdotool(up);
    PumpUntil(
        [] {
            uint32_t result = 0;
            const XboxInputState s = Read(3, &result);
            return s.analog[kXboxA] == 0 && s.buttons == 0 && s.leftY == 0;
        },
        "the released keys still read on port 3");
    Say("released");
    SDL_DestroyWindow(window);
    return 0;
}
