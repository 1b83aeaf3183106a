// The game window's state, shared by the window code, the main-thread event
// loop, start-up and the UI. Written on the main thread; the words other
// threads read are relaxed atomics.
#pragma once

#include <atomic>
#include <cstdint>

#include "config/config.h"

union SDL_Event;
struct SDL_Window;

struct GameWindow {
    // The window; null until the video start-up creates it. Parent of the
    // start-up error boxes. Main thread.
    static inline SDL_Window* SdlWindow = nullptr;

    // Latest known position (kWindowPositionCentred: centred) and size in window
    // coordinates, kept up to date by the event watch.
    static inline std::atomic<int32_t> CurrentWindowX {kWindowPositionCentred};
    static inline std::atomic<int32_t> CurrentWindowY {kWindowPositionCentred};
    static inline std::atomic<int32_t> CurrentWindowWidth {640};
    static inline std::atomic<int32_t> CurrentWindowHeight {480};

    // Whether the window has the input focus: false until the first focus
    // event. Read by the sound mixer and the front-end sounds (muting on
    // focus loss).
    static inline std::atomic<bool> WindowFocused {false};

    // A borderless window over the union of all displays.
    static inline std::atomic<bool> SpanningAllDisplays {false};
    // Set when the window was placed on a display; while set the main-thread
    // loop keeps the saved windowed geometry. Cleared once the render thread
    // has refitted the render size.
    static inline std::atomic<bool> WindowGeometryLocked {false};
    // Set by the event watch on a resize; the main-thread loop resets the
    // title, raises ResolutionChangedFlag and clears it.
    static inline std::atomic<bool> WindowResizePending {false};

    // The plain title: "CORVANE(TM)" when UseOfficialTitleOnTitleBar (Codes)
    // is on, else "Tarnwick".
    static const char* PlainTitle();

    // The window's SDL event watch. Runs where SDL adds an event (the main
    // thread's pump, or a thread pushing an event). Always returns 0.
    // Reactions built so far: quit (ShutdownAndExit, does not return), moved,
    // resized, maximised and restored.
    static int OnEvent(void* userData, SDL_Event* event);

    // Registers OnEvent with SDL (once; a repeated call changes nothing).
    // SDL's events must be up. Main thread.
    static void InstallEventWatch();
};
