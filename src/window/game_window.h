// The game window: the one SDL window the game is shown in, created by the
// video start-up and kept for the process, its state, the operations that
// move it between windowed mode, fullscreen on one display and a borderless
// window over all displays, the display questions of the options, and its
// event watch.
//
// Every operation that changes the window runs on the main thread (the
// thread that ran Init): the start-up, the event watch inside the main
// thread's pump, and main-thread tasks. The words other threads read are
// relaxed atomics; the display questions answer from the main thread's
// published display snapshot when asked on another thread.
//
// Without a window (Init not run, or SDL could not create it) every
// operation does nothing and every question gives its neutral answer.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "config/config.h"

struct GameWindow {
    // The window; null until Init creates it. Parent of the start-up error
    // boxes; the graphics device makes its Vulkan surface on it (SDL2 keeps
    // the native handle inside it).
    static inline SDL_Window* SdlWindow = nullptr;

    // Latest known position (kWindowPositionCentred: centred) and size in
    // window coordinates, kept up to date by the event watch.
    static inline std::atomic<int32_t> CurrentWindowX {kWindowPositionCentred};
    static inline std::atomic<int32_t> CurrentWindowY {kWindowPositionCentred};
    static inline std::atomic<int32_t> CurrentWindowWidth {640};
    static inline std::atomic<int32_t> CurrentWindowHeight {480};

    // A borderless, non-resizable window over the union of all displays.
    static inline std::atomic<bool> SpanningAllDisplays {false};
    // Set whenever SetDisplay places the window; while set the main-thread
    // loop keeps the saved windowed geometry. Cleared once the render thread
    // has refitted the render size.
    static inline std::atomic<bool> WindowGeometryLocked {false};
    // Set by the event watch on a resize; the main-thread loop resets the
    // title, raises ResolutionChangedFlag and clears it.
    static inline std::atomic<bool> WindowResizePending {false};
    // Set by a handled Alt+Enter, cleared when Return is released: a held
    // Return switches once.
    static inline std::atomic<bool> AltEnterLatch {false};
    // Whether the window has the input focus: false until the first focus
    // event, then set and cleared by OnEvent. Read by the mixer, the
    // front-end sounds, input, the message window and the installer.
    static inline std::atomic<bool> WindowFocused {false};
    // Set while a host interface wants the mouse cursor visible even in
    // fullscreen (frame profiler shown, installer wizard running); the window
    // reads it whenever it shows or hides the cursor.
    static inline std::atomic<bool> UiWantsCursor {false};

    // The plain title: "CORVANE(TM)" when UseOfficialTitleOnTitleBar (Codes)
    // is on, else "Tarnwick".
    static const char* PlainTitle();

    // Starts SDL's video (with `videoDriver` from --sdl-video-driver first
    // when given, falling back to SDL's own choice), logs the driver,
    // registers OnEvent, checks the saved geometry against the displays
    // (resetting it, settings too, to a centred 640x480 when no display holds
    // it or a windowed size fills a display), creates the window hidden,
    // resizable and Vulkan-capable (desktop fullscreen when Fullscreen is
    // set), puts it on the Monitor display, sets title, minimum size and
    // icon, and shows it. When SDL cannot create the window it logs SDL's
    // text and SdlWindow stays null. Once, on the main thread.
    static void Init(const char* videoDriver);

    // Fullscreen on the window's display (true) or windowed at the saved
    // rectangle (false), leaving a span over all displays first; shows or
    // hides the cursor. Returns `fullscreen`. Main thread.
    static bool SetFullscreen(bool fullscreen);

    // Puts a fullscreen or spanning window on display `display`: at or
    // beyond the display count it spans all displays (where
    // SpansAllDisplays allows), otherwise fullscreen on that display (0 for
    // an index past the end). A display whose bounds cannot be read resets
    // the saved geometry to the default and leaves the window alone. Does
    // nothing to a windowed window. Main thread.
    static void SetDisplay(int display);

    // Whether `display` means all displays: at or beyond the display count,
    // at least two displays, and a video driver other than "wayland". Any
    // thread.
    static bool SpansAllDisplays(int display);

    // The index of the window's display, -1 when it is unknown. Any thread.
    static int GetDisplay();

    // The modes of the window's display, smallest first, sizes in pixels;
    // see DisplayModesIn. The order stays the same while the window stays on
    // one display (WindowSize stores an index into it). Any thread.
    static std::vector<SDL_DisplayMode> GetDisplayModes(bool filtered, bool unique);

    // The index into GetDisplayModes(true, true) of the mode nearest the
    // window's current size in pixels, -1 for an empty list. Any thread.
    static int FindNearestDisplayMode();

    // The refresh rate of the window's display, 0 when unknown. Any thread.
    static int GetRefreshRate();

    // The frame profiler's cursor rule when F1 shows or hides it: the cursor
    // is hidden when `closing` and the window is fullscreen or spans all
    // displays, shown otherwise. Main thread (the UI frame posts it).
    static void ApplyProfilerCursor(bool closing);

    // Takes a new display snapshot and publishes it for the other threads.
    // Main thread; the window code does this itself after every change.
    static void RefreshDisplaySnapshot();

    // The window's SDL event watch (registered by Init): queues UI events,
    // offers the event to the SDLEventListeners, then reacts: quit
    // (ShutdownAndExit, does not return), moved, resized, maximised,
    // restored, focus, Alt+Enter. Runs where SDL adds the event. Returns 0.
    static int OnEvent(void* userData, SDL_Event* event);

    // Registers OnEvent with SDL; a repeated call leaves it registered once.
    // SDL's events must be up. Main thread.
    static void InstallEventWatch();
};

// The number of displays; a failure to count them is logged ("Failed to get
// display count: ...") and counts as one display. Any thread.
int GetDisplayCount();
