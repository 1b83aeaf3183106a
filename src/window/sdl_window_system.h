// SDL2's window system: every call passed straight to the SDL function of
// the same name. ActiveWindowSystem() gives it unless a test installed
// another; tests that run a real window but script part of SDL's answers
// (display modes SDL cannot be made to offer) derive from it.
#pragma once

#include <SDL.h>

#include "window/window_system.h"

class SdlWindowSystem : public WindowSystem {
public:
    void SetVideoDriverHint(const char* driver) override {
        // Override priority makes this win over the SDL_VIDEODRIVER environment variable. SDL
        // reads the hint while video starts, so it must be set before InitVideo.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    }
    // Drops the override, so the next InitVideo goes by the environment variable or, without one,
    // SDL's own choice.
    void ResetVideoDriverHint() override { SDL_ResetHint(SDL_HINT_VIDEODRIVER); }
    // 0 on success, negative on failure with the reason in GetError. SDL counts these calls, so
    // repeating one while video is up does not start it again.
    int InitVideo() override { return SDL_InitSubSystem(SDL_INIT_VIDEO); }
    const char* CurrentVideoDriver() override { return SDL_GetCurrentVideoDriver(); }
    const char* GetError() override { return SDL_GetError(); }
    void AddEventWatch(SDL_EventFilter filter) override {
        // SDL keeps one entry for each add, so a filter added twice would run twice for every
        // event. Deleting first leaves exactly one, and does nothing when the filter was not
        // there. SDL matches filter and user data together, so both calls must pass the same null.
        SDL_DelEventWatch(filter, nullptr);
        SDL_AddEventWatch(filter, nullptr);
    }
    // Returns 1 when the event was queued, 0 when SDL's event filter dropped it and a negative
    // value on error. The watches run on the calling thread.
    int PushEvent(SDL_Event* event) override { return SDL_PushEvent(event); }

    int NumVideoDisplays() override { return SDL_GetNumVideoDisplays(); }
    int DisplayBounds(int display, SDL_Rect* bounds) override { return SDL_GetDisplayBounds(display, bounds); }
    int NumDisplayModes(int display) override { return SDL_GetNumDisplayModes(display); }
    int DisplayMode(int display, int mode, SDL_DisplayMode* out) override {
        return SDL_GetDisplayMode(display, mode, out);
    }
    int DesktopDisplayMode(int display, SDL_DisplayMode* out) override {
        return SDL_GetDesktopDisplayMode(display, out);
    }
    int CurrentDisplayMode(int display, SDL_DisplayMode* out) override {
        return SDL_GetCurrentDisplayMode(display, out);
    }

    SDL_Window* CreateWindow(const char* title, int x, int y, int width, int height, uint32_t flags) override {
        return SDL_CreateWindow(title, x, y, width, height, flags);
    }
    uint32_t WindowId(SDL_Window* window) override { return SDL_GetWindowID(window); }
    uint32_t WindowFlags(SDL_Window* window) override { return SDL_GetWindowFlags(window); }
    // Negative when SDL cannot tell the display, so check it before using it as an index.
    int WindowDisplayIndex(SDL_Window* window) override { return SDL_GetWindowDisplayIndex(window); }
    void WindowSize(SDL_Window* window, int* width, int* height) override { SDL_GetWindowSize(window, width, height); }
    // Pixels, where WindowSize gives points; the two differ on a scaled display, and their ratio
    // is the window's scale.
    void WindowSizeInPixels(SDL_Window* window, int* width, int* height) override {
        SDL_GetWindowSizeInPixels(window, width, height);
    }
    int SetWindowFullscreen(SDL_Window* window, uint32_t flags) override {
        return SDL_SetWindowFullscreen(window, flags);
    }
    void SetWindowBordered(SDL_Window* window, bool bordered) override {
        SDL_SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
    }
    void SetWindowResizable(SDL_Window* window, bool resizable) override {
        SDL_SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE);
    }
    void SetWindowSize(SDL_Window* window, int width, int height) override { SDL_SetWindowSize(window, width, height); }
    void SetWindowPosition(SDL_Window* window, int x, int y) override { SDL_SetWindowPosition(window, x, y); }
    void SetWindowMinimumSize(SDL_Window* window, int width, int height) override {
        SDL_SetWindowMinimumSize(window, width, height);
    }
    void SetWindowTitle(SDL_Window* window, const char* title) override { SDL_SetWindowTitle(window, title); }
    // `rgba` holds four bytes a pixel in R, G, B, A order with no padding between rows: a 64 pixel
    // wide icon has rows of 256 bytes. The surface borrows these pixels, which is why the const
    // has to be cast away.
    int SetWindowIcon(SDL_Window* window, const uint8_t* rgba, int width, int height) override {
        // SDL copies the pixels into the window system's own icon property.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32,
                                                                  width * 4, SDL_PIXELFORMAT_RGBA32);
        if (!surface) return -1;
        SDL_SetWindowIcon(window, surface);
        // Frees the surface alone; the pixels were not allocated by SDL and stay with the caller.
        SDL_FreeSurface(surface);
        // SDL_SetWindowIcon reports nothing, so 0 means only that the surface could be made.
        return 0;
    }
    void ShowWindow(SDL_Window* window) override { SDL_ShowWindow(window); }
    void MaximizeWindow(SDL_Window* window) override { SDL_MaximizeWindow(window); }
    void RestoreWindow(SDL_Window* window) override { SDL_RestoreWindow(window); }

    void ShowCursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
};
