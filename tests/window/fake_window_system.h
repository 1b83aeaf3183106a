// A window system of fake displays and one fake window, for the window
// code's rules. It records every window operation in order, as text, and
// pushes events through SDL's real event watches (SDL's events must be up),
// so the window's own watch sees them as it would under SDL.
#pragma once

#include <SDL.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "window/window_system.h"

struct FakeDisplay {
    SDL_Rect bounds {};
    bool boundsReadable = true;
    std::vector<SDL_DisplayMode> modes; // in SDL's order: largest first
    std::optional<SDL_DisplayMode> desktop;
    int refreshRate = 60;
};

// A display of `w` x `h` at (x, y) whose desktop mode is its size and whose
// only mode is that size.
FakeDisplay MakeDisplay(int x, int y, int w, int h);

SDL_DisplayMode MakeMode(int w, int h, int refreshRate = 60);

class FakeWindowSystem final : public WindowSystem {
public:
    std::vector<FakeDisplay> displays;
    std::optional<std::string> driver = "fake"; // the driver SDL reports once video is up
    std::set<std::string> brokenDrivers;        // a hint naming one makes InitVideo fail
    bool countFails = false;                    // NumVideoDisplays fails with `error`
    bool createFails = false;                   // CreateWindow fails with `error`
    std::string error = "fake failure";
    double pixelsPerPoint = 1.0; // the window's pixel density

    // The window as the fake window system keeps it.
    bool created = false;
    SDL_Rect requested {};       // CreateWindow's position and size as given
    uint32_t requestedFlags = 0; // and its flags
    uint32_t flags = 0;
    SDL_Rect rect {}; // in points, centring resolved
    std::string title;
    bool cursorShown = true;
    int iconWidth = 0, iconHeight = 0;
    std::vector<uint8_t> icon;

    // Every call that changes something, in order ("SetWindowFullscreen(0)", ...).
    std::vector<std::string> calls;

    // The calls since the last TakeCalls, which forgets them.
    std::vector<std::string> TakeCalls();

    // Moves the window (as the window system would) so its centre lies on
    // `display`, without pushing events.
    void PutWindowOn(int display);

    void SetVideoDriverHint(const char* name) override;
    void ResetVideoDriverHint() override;
    int InitVideo() override;
    const char* CurrentVideoDriver() override;
    const char* GetError() override { return error.c_str(); }
    void AddEventWatch(SDL_EventFilter filter) override;
    int PushEvent(SDL_Event* event) override;

    int NumVideoDisplays() override;
    int DisplayBounds(int display, SDL_Rect* bounds) override;
    int NumDisplayModes(int display) override;
    int DisplayMode(int display, int mode, SDL_DisplayMode* out) override;
    int DesktopDisplayMode(int display, SDL_DisplayMode* out) override;
    int CurrentDisplayMode(int display, SDL_DisplayMode* out) override;

    SDL_Window* CreateWindow(const char* title, int x, int y, int width, int height, uint32_t flags) override;
    uint32_t WindowId(SDL_Window*) override { return kWindowId; }
    uint32_t WindowFlags(SDL_Window*) override { return flags; }
    int WindowDisplayIndex(SDL_Window*) override;
    void WindowSize(SDL_Window*, int* width, int* height) override;
    void WindowSizeInPixels(SDL_Window*, int* width, int* height) override;
    int SetWindowFullscreen(SDL_Window*, uint32_t flags) override;
    void SetWindowBordered(SDL_Window*, bool bordered) override;
    void SetWindowResizable(SDL_Window*, bool resizable) override;
    void SetWindowSize(SDL_Window*, int width, int height) override;
    void SetWindowPosition(SDL_Window*, int x, int y) override;
    void SetWindowMinimumSize(SDL_Window*, int width, int height) override;
    void SetWindowTitle(SDL_Window*, const char* title) override;
    int SetWindowIcon(SDL_Window*, const uint8_t* rgba, int width, int height) override;
    void ShowWindow(SDL_Window*) override;
    void MaximizeWindow(SDL_Window*) override;
    void RestoreWindow(SDL_Window*) override;
    void ShowCursor(bool shown) override;

    static constexpr uint32_t kWindowId = 7;

private:
    bool Readable(int display) const;
    int ResolveCentring(int position, int extent, bool horizontal) const;

    std::string hint_;
    bool videoUp_ = false;
    char windowToken_ = 0; // its address is the fake SDL_Window*
};
