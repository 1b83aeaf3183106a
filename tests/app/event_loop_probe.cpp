// A program that runs the main-thread event loop for real, for the loop tests.
// The tests run it with XDG_DATA_HOME in a scratch folder (the quit saves the
// configuration there). Modes:
//   loop          opens a window with SDL's current video driver, posts tasks
//                 (one posting another, one failing, one from another
//                 thread), resizes the window (from another X client under
//                 X11; the dummy driver gets the event pushed), waits until
//                 the loop has carried the new size into the settings and
//                 reset the title, then quits through the window system: a close request from
//                 another X connection under X11, SIGTERM otherwise (SDL turns
//                 both into its quit event). Ends with the loop's quit (exit 0).
//   other-thread  enters the loop on a second thread first; a task posted
//                 meanwhile must wait for the main thread's loop.
// A run that has not ended after 10 seconds exits with 3.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/main_thread_loop.h"
#include "app/shutdown.h"
#include "base/folders.h"
#include "base/log.h"
#include "base/main_thread_queue.h"
#include "base/process_state.h"
#include "config/config.h"
#include "os/os.h"
#include "window/game_window.h"
#include "window/render_size_flags.h"
#include "window_event.h"

// What another X client does to the window (x11_window_requests.cpp): the
// window manager's close request, and a resize.
bool SendCloseRequest(SDL_Window* window);
bool ResizeFromOutside(SDL_Window* window, int width, int height);

namespace {

constexpr int kResizedWidth = 720;
constexpr int kResizedHeight = 540;

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void StartWatchdog() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        Say("timed out");
        std::_Exit(3);
    }).detach();
}

void Post(MainThreadTask task) {
    PostMainThreadTask(TheMainThreadQueue(), std::move(task));
}

void Quit(SDL_Window* window) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) {
        if (!SendCloseRequest(window)) {
            Say("close request failed");
            std::_Exit(4);
        }
        Say("close requested");
    } else {
        std::raise(SIGTERM);
        Say("terminate signal raised");
    }
}

// Re-posts itself until the loop has seen the resize through to the settings
// and the title, then quits.
void WaitForWindowStep(SDL_Window* window, int turns) {
    bool done = Config::WindowWidth.Value == kResizedWidth && Config::WindowHeight.Value == kResizedHeight &&
                !GameWindow::WindowResizePending.load() && ResolutionChangedFlag.load() == 1 &&
                std::strcmp(SDL_GetWindowTitle(window), "Tarnwick") == 0;
    if (done) {
        Say("window step seen");
        Quit(window);
        return;
    }
    if (turns > 1000) {
        std::printf("window step not seen: %d x %d, title \"%s\"\n", Config::WindowWidth.Value,
                    Config::WindowHeight.Value, SDL_GetWindowTitle(window));
        std::fflush(stdout);
        std::_Exit(5);
    }
    Post([window, turns] { WaitForWindowStep(window, turns + 1); });
}

int RunLoop() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::printf("no video: %s\n", SDL_GetError());
        return 6;
    }
    SDL_Window* window = SDL_CreateWindow("probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                          SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::printf("no window: %s\n", SDL_GetError());
        return 6;
    }
    GameWindow::SdlWindow = window;
    std::printf("video driver %s\n", SDL_GetCurrentVideoDriver());

    Post([] {
        Say("task 1");
        Post([] { Say("task 3 (posted by task 1)"); });
    });
    Post([] { Say("task 2"); });
    Post([] { throw std::runtime_error("task 2b failed"); });
    std::thread([window] {
        Post([window] {
            Say("task from another thread");
            const char* driver = SDL_GetCurrentVideoDriver();
            if (driver && std::strcmp(driver, "x11") == 0) {
                if (!ResizeFromOutside(window, kResizedWidth, kResizedHeight)) {
                    Say("resize request failed");
                    std::_Exit(4);
                }
            } else {
                // The dummy driver reports no resize: push the event the
                // window system would send.
                PushWindowEvent(window, SDL_WINDOWEVENT_RESIZED, kResizedWidth, kResizedHeight);
            }
            Post([window] { WaitForWindowStep(window, 0); });
        });
    }).join();

    X86Context ctx = MakeFreshContext();
    MainThreadEventLoop(ctx, nullptr);
}

int RunOnOtherThreadFirst() {
    std::atomic<bool> ran {false};
    std::thread([] {
        X86Context ctx = MakeFreshContext();
        MainThreadEventLoop(ctx, nullptr);
    }).detach();
    Post([&ran] {
        ran = true;
        Say("task ran on the main thread");
        std::raise(SIGTERM);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ran) {
        Say("the other thread ran a task");
        return 7;
    }
    X86Context ctx = MakeFreshContext();
    MainThreadEventLoop(ctx, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    DetectConsole();
    InitFolders();
    InstallExitSaveSteps();
    MainThreadId = os::CurrentThreadId();
    StartWatchdog();
    if (argc >= 2 && std::strcmp(argv[1], "loop") == 0) return RunLoop();
    if (argc >= 2 && std::strcmp(argv[1], "other-thread") == 0) return RunOnOtherThreadFirst();
    return 2;
}
