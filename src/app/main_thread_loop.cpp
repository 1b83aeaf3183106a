#include "app/main_thread_loop.h"

#include <SDL.h>

#include "base/log.h"
#include "base/main_thread_queue.h"
#include "base/process_state.h"
#include "input/input.h"
#include "os/os.h"
#include "window/game_window.h"

namespace {

constexpr int64_t kNsPerMs = 1'000'000;

// SDL's event subsystem: up already with the window's video, else started
// here. False when SDL refuses (the loop then waits with a plain sleep).
bool EnsureSdlEvents() {
    if (SDL_WasInit(SDL_INIT_EVENTS)) return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) return true;
    LogError("MainThreadEventLoop", "SDL's events could not be started: {}", SDL_GetError());
    return false;
}

} // namespace

void RunMainThreadLoopTurn() {
    DrainMainThreadQueue(TheMainThreadQueue());
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    RunMainThreadWindowStep();
    input::Poll();
}

void MainThreadEventLoop(X86Context&, uint8_t*) {
    const bool onMainThread = os::CurrentThreadId() == MainThreadId;
    const bool eventsUp = onMainThread && EnsureSdlEvents();
    if (eventsUp) GameWindow::InstallEventWatch();
    for (;;) {
        if (onMainThread) RunMainThreadLoopTurn();
        if (eventsUp) {
            // An event taken off the queue here has already passed the watches.
            SDL_Event event;
            SDL_WaitEventTimeout(&event, kMainThreadLoopWaitMs);
        } else {
            os::SleepForNs(kMainThreadLoopWaitMs * kNsPerMs);
        }
    }
}
