#include "window/window_loss_watch.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace {

struct LossWatch {
    XErrorHandler previous = nullptr;
    std::atomic<unsigned long> window {0};
    std::atomic<bool> lost {false};
    bool installed = false;
};

LossWatch& Watch() {
    static LossWatch* watch = new LossWatch; // the handler may run while the process ends
    return *watch;
}

int OnXError(Display* display, XErrorEvent* event) {
    LossWatch& watch = Watch();
    if (event->error_code == BadWindow || event->error_code == BadDrawable) {
        // The resource is gone: our window, or one of SDL's helpers under it
        // that went with it.
        if (event->resourceid == watch.window.load()) watch.lost.store(true);
        return 0;
    }
    return watch.previous ? watch.previous(display, event) : 0;
}

// The window's DestroyNotify, which SDL does not act on.
int OnSdlEvent(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT || !event->syswm.msg || event->syswm.msg->subsystem != SDL_SYSWM_X11) return 0;
    const XEvent& x = event->syswm.msg->msg.x11.event;
    LossWatch& watch = Watch();
    if (x.type == DestroyNotify && x.xdestroywindow.window == watch.window.load()) watch.lost.store(true);
    return 0;
}

} // namespace

void WatchForWindowLoss(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    LossWatch& watch = Watch();
    watch.window.store(info.info.x11.window);
    if (watch.installed) return;
    watch.installed = true;
    watch.previous = XSetErrorHandler(&OnXError);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_AddEventWatch(&OnSdlEvent, nullptr);
}

bool WindowLost() {
    return Watch().lost.load();
}
