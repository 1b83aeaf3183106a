// The window system as the game window uses it: every SDL video call of the
// window code goes through this one seam, so the window's rules can be run
// against a table of fake displays, and every other thread reads a snapshot
// instead of SDL (SDL2's video functions belong to the thread that started
// video).
//
// The SDL2 implementation (SdlWindowSystem) passes each call straight to the
// SDL function of the same name; a test installs its own with
// UseWindowSystem. Calls mirror SDL2: 0 success, negative failure, the text
// of the failure from GetError.
#pragma once

#include <SDL.h>

#include <cstdint>

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Start-up of the video subsystem and its driver choice.
    virtual void SetVideoDriverHint(const char* driver) = 0; // override priority
    virtual void ResetVideoDriverHint() = 0;
    virtual int InitVideo() = 0;
    virtual const char* CurrentVideoDriver() = 0; // null when video is not up
    virtual const char* GetError() = 0;
    // Registers `filter` as an event watch, once: an earlier registration of
    // the same filter is removed first.
    virtual void AddEventWatch(SDL_EventFilter filter) = 0;
    virtual int PushEvent(SDL_Event* event) = 0; // runs the event watches before it returns

    // Displays, by index (SDL2's display id).
    virtual int NumVideoDisplays() = 0;
    virtual int DisplayBounds(int display, SDL_Rect* bounds) = 0;
    virtual int NumDisplayModes(int display) = 0;
    virtual int DisplayMode(int display, int mode, SDL_DisplayMode* out) = 0;
    virtual int DesktopDisplayMode(int display, SDL_DisplayMode* out) = 0;
    virtual int CurrentDisplayMode(int display, SDL_DisplayMode* out) = 0;

    // The window.
    virtual SDL_Window* CreateWindow(const char* title, int x, int y, int width, int height, uint32_t flags) = 0;
    virtual uint32_t WindowId(SDL_Window* window) = 0;
    virtual uint32_t WindowFlags(SDL_Window* window) = 0;
    virtual int WindowDisplayIndex(SDL_Window* window) = 0;
    virtual void WindowSize(SDL_Window* window, int* width, int* height) = 0;
    virtual void WindowSizeInPixels(SDL_Window* window, int* width, int* height) = 0;
    virtual int SetWindowFullscreen(SDL_Window* window, uint32_t flags) = 0;
    virtual void SetWindowBordered(SDL_Window* window, bool bordered) = 0;
    virtual void SetWindowResizable(SDL_Window* window, bool resizable) = 0;
    virtual void SetWindowSize(SDL_Window* window, int width, int height) = 0;
    virtual void SetWindowPosition(SDL_Window* window, int x, int y) = 0;
    virtual void SetWindowMinimumSize(SDL_Window* window, int width, int height) = 0;
    virtual void SetWindowTitle(SDL_Window* window, const char* title) = 0;
    // `rgba`: width x height pixels, 4 bytes each in R, G, B, A order. Negative
    // when SDL could not take the pixels.
    virtual int SetWindowIcon(SDL_Window* window, const uint8_t* rgba, int width, int height) = 0;
    virtual void ShowWindow(SDL_Window* window) = 0;
    virtual void MaximizeWindow(SDL_Window* window) = 0;
    virtual void RestoreWindow(SDL_Window* window) = 0;

    // The mouse cursor over the window.
    virtual void ShowCursor(bool shown) = 0;
};

// The window system in use: SDL2's unless a test installed another. Main
// thread (the thread that runs the window code).
WindowSystem& ActiveWindowSystem();

// Installs `system` for the window code (null: SDL2's again). For tests; the
// object must outlive its use.
void UseWindowSystem(WindowSystem* system);
