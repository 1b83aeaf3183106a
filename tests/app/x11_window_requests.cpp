// What another X client (a window manager, the user through one) does to the
// probe's window, from an X connection of its own. Apart from the probe
// because of the X headers' macros.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

// Opens a connection and finds the window's X id; null display on failure.
Display* OpenFor(SDL_Window* window, Window* id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    *id = info.info.x11.window;
    return XOpenDisplay(nullptr);
}

} // namespace

bool SendCloseRequest(SDL_Window* window) {
    Window id;
    Display* display = OpenFor(window, &id);
    if (!display) return false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, id, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return true;
}

bool ResizeFromOutside(SDL_Window* window, int width, int height) {
    Window id;
    Display* display = OpenFor(window, &id);
    if (!display) return false;
    XResizeWindow(display, id, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display);
    XCloseDisplay(display);
    return true;
}
