// What another X client (a window manager, the user through one) does to the
// probe's window: the shared X helpers, on the window SDL made.
#include <SDL.h>
#include <SDL_syswm.h>

#include "support/x11_client.h"

namespace {

x11::WindowId IdOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

} // namespace

bool SendCloseRequest(SDL_Window* window) {
    x11::WindowId id = IdOf(window);
    return id && x11::SendCloseRequest(id);
}

bool ResizeFromOutside(SDL_Window* window, int width, int height) {
    x11::WindowId id = IdOf(window);
    return id && x11::ResizeWindow(id, width, height);
}
