/*
 * Answers the window code's calls from plain fields that a test sets and reads back, so no real
 * display or window is touched. Queries read `displays`, `rect` and `flags`; setters first append
 * a line to `calls`, then change the same fields, so a later query sees the effect. Setters push
 * no events themselves: a test that wants the window's watch to run changes the state, then sends
 * the event through PushEvent. InitVideo has to succeed before CurrentVideoDriver returns a name.
 */
#include "fake_window_system.h"

#include <fmt/format.h>

#include <cmath>

namespace {

// The upper half of a position marks it as a centring request and the lower half holds the display
// index: 0x2FFF0001 asks for the centre of display 1.
constexpr uint32_t kCentredMask = 0xFFFF0000u;

} // namespace

FakeDisplay MakeDisplay(int x, int y, int w, int h) {
    FakeDisplay display;
    display.bounds = {x, y, w, h};
    display.modes = {MakeMode(w, h)};
    display.desktop = MakeMode(w, h);
    return display;
}

SDL_DisplayMode MakeMode(int w, int h, int refreshRate) {
    SDL_DisplayMode mode {};
    mode.format = SDL_PIXELFORMAT_RGB888;
    mode.w = w;
    mode.h = h;
    mode.refresh_rate = refreshRate;
    return mode;
}

std::vector<std::string> FakeWindowSystem::TakeCalls() {
    std::vector<std::string> taken;
    // Swapping with a fresh vector hands over the log and leaves `calls` empty in one step.
    taken.swap(calls);
    return taken;
}

void FakeWindowSystem::PutWindowOn(int display) {
    // An index out of range throws here. Unreadable bounds are still used, unlike in
    // ResolveCentring.
    const SDL_Rect& b = displays.at(display).bounds;
    rect.x = b.x + (b.w - rect.w) / 2;
    rect.y = b.y + (b.h - rect.h) / 2;
}

void FakeWindowSystem::SetVideoDriverHint(const char* name) {
    hint_ = name;
    calls.push_back(fmt::format("SetVideoDriverHint({})", name));
}

void FakeWindowSystem::ResetVideoDriverHint() {
    hint_.clear();
    calls.push_back("ResetVideoDriverHint");
}

int FakeWindowSystem::InitVideo() {
    calls.push_back(fmt::format("InitVideo({})", hint_));
    // Fails before any state changes, so video that was already up stays up.
    if (brokenDrivers.count(hint_)) return -1;
    videoUp_ = true;
    // A hinted name replaces `driver` and stays there after ResetVideoDriverHint; without a hint
    // the test's own value is reported.
    if (!hint_.empty()) driver = hint_;
    return 0;
}

const char* FakeWindowSystem::CurrentVideoDriver() {
    return videoUp_ && driver ? driver->c_str() : nullptr;
}

void FakeWindowSystem::AddEventWatch(SDL_EventFilter filter) {
    calls.push_back("AddEventWatch");
    // Removing the same filter first keeps a repeated registration from delivering each event
    // twice.
    SDL_DelEventWatch(filter, nullptr);
    SDL_AddEventWatch(filter, nullptr);
}

int FakeWindowSystem::PushEvent(SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_RESIZED) {
        calls.push_back(fmt::format("Push(resized {}x{})", event->window.data1, event->window.data2));
    } else if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_MOVED) {
        calls.push_back(fmt::format("Push(moved {},{})", event->window.data1, event->window.data2));
    } else {
        calls.push_back(fmt::format("Push(0x{:x})", event->type));
    }
    // SDL runs the watches inside this call, so whatever they make the window code do is logged
    // after the push line.
    return SDL_PushEvent(event);
}

int FakeWindowSystem::NumVideoDisplays() {
    if (countFails) return -1;
    return static_cast<int>(displays.size());
}

bool FakeWindowSystem::Readable(int display) const {
    return display >= 0 && display < static_cast<int>(displays.size()) && displays[display].boundsReadable;
}

int FakeWindowSystem::DisplayBounds(int display, SDL_Rect* bounds) {
    if (!Readable(display)) return -1;
    *bounds = displays[display].bounds;
    return 0;
}

int FakeWindowSystem::NumDisplayModes(int display) {
    if (display < 0 || display >= static_cast<int>(displays.size())) return -1;
    return static_cast<int>(displays[display].modes.size());
}

int FakeWindowSystem::DisplayMode(int display, int mode, SDL_DisplayMode* out) {
    // For a bad display NumDisplayModes gives -1, which any non-negative mode reaches, so this one
    // test also covers the display index.
    if (mode < 0 || mode >= NumDisplayModes(display)) return -1;
    *out = displays[display].modes[mode];
    return 0;
}

int FakeWindowSystem::DesktopDisplayMode(int display, SDL_DisplayMode* out) {
    if (display < 0 || display >= static_cast<int>(displays.size()) || !displays[display].desktop) return -1;
    *out = *displays[display].desktop;
    return 0;
}

int FakeWindowSystem::CurrentDisplayMode(int display, SDL_DisplayMode* out) {
    if (DesktopDisplayMode(display, out) != 0) return -1;
    // The display's own rate overrides the desktop mode's: a 60 Hz desktop with `refreshRate` 144
    // reports 144.
    out->refresh_rate = displays[display].refreshRate;
    return 0;
}

int FakeWindowSystem::ResolveCentring(int position, int extent, bool horizontal) const {
    // Plain coordinates pass through, negative ones too: -100 is 0xFFFFFF9C, whose upper half is
    // not the centring mark.
    if ((static_cast<uint32_t>(position) & kCentredMask) != SDL_WINDOWPOS_CENTERED_MASK) return position;
    int display = position & 0xFFFF;
    // An unreadable display falls back to the first one, and to coordinate 0 if that is unreadable
    // as well.
    if (!Readable(display)) display = 0;
    if (!Readable(display)) return 0;
    const SDL_Rect& b = displays[display].bounds;
    return horizontal ? b.x + (b.w - extent) / 2 : b.y + (b.h - extent) / 2;
}

SDL_Window* FakeWindowSystem::CreateWindow(const char* newTitle, int x, int y, int width, int height,
                                           uint32_t newFlags) {
    calls.push_back(fmt::format("CreateWindow({}, {}, {}, {}x{}, 0x{:x})", newTitle, x, y, width, height, newFlags));
    // Stored before the failure check, so a test can inspect a request that was refused.
    requested = {x, y, width, height};
    requestedFlags = newFlags;
    if (createFails) return nullptr;
    created = true;
    title = newTitle;
    flags = newFlags;
    rect = {ResolveCentring(x, width, true), ResolveCentring(y, height, false), width, height};
    // Only an opaque non-null handle: it must not reach a real SDL window function.
    return reinterpret_cast<SDL_Window*>(&windowToken_);
}

int FakeWindowSystem::WindowDisplayIndex(SDL_Window*) {
    // The window belongs to the display holding its centre. Right and bottom edges are exclusive,
    // so with two 1920-wide displays side by side x 1920 is on the second; where displays overlap,
    // the lowest index wins.
    const int cx = rect.x + rect.w / 2, cy = rect.y + rect.h / 2;
    for (int i = 0; i < static_cast<int>(displays.size()); ++i) {
        if (!displays[i].boundsReadable) continue;
        const SDL_Rect& b = displays[i].bounds;
        if (cx >= b.x && cx < b.x + b.w && cy >= b.y && cy < b.y + b.h) return i;
    }
    return -1;
}

void FakeWindowSystem::WindowSize(SDL_Window*, int* width, int* height) {
    *width = rect.w;
    *height = rect.h;
}

// Rounds to nearest, halves away from zero: 801 points at density 1.5 give 1202 pixels.
void FakeWindowSystem::WindowSizeInPixels(SDL_Window*, int* width, int* height) {
    *width = static_cast<int>(std::lround(rect.w * pixelsPerPoint));
    *height = static_cast<int>(std::lround(rect.h * pixelsPerPoint));
}

int FakeWindowSystem::SetWindowFullscreen(SDL_Window*, uint32_t newFlags) {
    calls.push_back(newFlags == SDL_WINDOW_FULLSCREEN_DESKTOP ? "SetWindowFullscreen(desktop)"
                                                              : fmt::format("SetWindowFullscreen(0x{:x})", newFlags));
    // The desktop flag includes the SDL_WINDOW_FULLSCREEN bit, so clearing it drops either kind of
    // fullscreen before the new one is set. `rect` keeps its windowed size.
    flags = (flags & ~SDL_WINDOW_FULLSCREEN_DESKTOP) | newFlags;
    return 0;
}

void FakeWindowSystem::SetWindowBordered(SDL_Window*, bool bordered) {
    calls.push_back(fmt::format("SetWindowBordered({:d})", bordered));
    flags = bordered ? flags & ~SDL_WINDOW_BORDERLESS : flags | SDL_WINDOW_BORDERLESS;
}

void FakeWindowSystem::SetWindowResizable(SDL_Window*, bool resizable) {
    calls.push_back(fmt::format("SetWindowResizable({:d})", resizable));
    flags = resizable ? flags | SDL_WINDOW_RESIZABLE : flags & ~SDL_WINDOW_RESIZABLE;
}

void FakeWindowSystem::SetWindowSize(SDL_Window*, int width, int height) {
    calls.push_back(fmt::format("SetWindowSize({}x{})", width, height));
    rect.w = width;
    rect.h = height;
}

void FakeWindowSystem::SetWindowPosition(SDL_Window*, int x, int y) {
    calls.push_back(fmt::format("SetWindowPosition({},{})", x, y));
    // Centring uses the current size, so resize first: going from 800 to 1000 wide on a 1920
    // display leaves x at 560 until a new centring request makes it 460.
    rect.x = ResolveCentring(x, rect.w, true);
    rect.y = ResolveCentring(y, rect.h, false);
}

void FakeWindowSystem::SetWindowMinimumSize(SDL_Window*, int width, int height) {
    // Only logged; SetWindowSize does not clamp to it.
    calls.push_back(fmt::format("SetWindowMinimumSize({}x{})", width, height));
}

void FakeWindowSystem::SetWindowTitle(SDL_Window*, const char* newTitle) {
    calls.push_back(fmt::format("SetWindowTitle({})", newTitle));
    title = newTitle;
}

int FakeWindowSystem::SetWindowIcon(SDL_Window*, const uint8_t* rgba, int width, int height) {
    calls.push_back(fmt::format("SetWindowIcon({}x{})", width, height));
    iconWidth = width;
    iconHeight = height;
    // Copies four bytes per pixel, 4096 for a 32x32 icon, so the caller's buffer need not outlive
    // the call.
    icon.assign(rgba, rgba + size_t(width) * height * 4);
    return 0;
}

void FakeWindowSystem::ShowWindow(SDL_Window*) {
    calls.push_back("ShowWindow");
    flags = (flags & ~SDL_WINDOW_HIDDEN) | SDL_WINDOW_SHOWN;
}

void FakeWindowSystem::MaximizeWindow(SDL_Window*) {
    // Leaves `flags` and `rect` alone; a test that needs a maximized window sets them itself.
    calls.push_back("MaximizeWindow");
}

void FakeWindowSystem::RestoreWindow(SDL_Window*) {
    calls.push_back("RestoreWindow");
}

void FakeWindowSystem::ShowCursor(bool shown) {
    calls.push_back(fmt::format("ShowCursor({:d})", shown));
    cursorShown = shown;
}
