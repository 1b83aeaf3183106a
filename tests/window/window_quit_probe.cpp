// A program that closes its window the way the window system does: SDL's
// quit event through the window's event watch. It must end through the
// orderly exit (configuration saved, exit code 0) after every listener has
// seen the event; returning from the push is a failure (exit code 3).
#include <SDL.h>

#include <cstdio>

#include "app/shutdown.h"
#include "base/folders.h"
#include "base/log.h"
#include "config/config.h"
#include "gpu/translate/pipeline_cache.h"
#include "window/game_window.h"
#include "window/sdl_event_listener.h"

namespace {

class ProbeListener final : public SDLEventListener {
public:
    bool OnSDLEvent(SDL_Event* event) override {
        if (event->type == SDL_QUIT) LogInfo("probe", "listener saw quit");
        return false;
    }
};

} // namespace

int main() {
    DetectConsole();
    InitFolders();
    InstallExitSaveSteps();
    static ProbeListener probe;
    const std::vector<ISDLEventListener*>& listeners = SDLEventListeners();
    LogInfo("probe", "{} listeners, the pipeline cache's first: {}, this one last: {}", listeners.size(),
            listeners.front() == &ThePipelineCacheSDLEventListener, listeners.back() == &probe);
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return 2;
    GameWindow::InstallEventWatch();
    Config::WindowWidth.Value = 1234;
    SDL_Event quit {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    LogInfo("probe", "the quit event returned");
    return 3;
}
