// What the window code knows of the displays and of the window's place on
// them, as one value.
//
// SDL2's video functions may only be called on the thread that started
// video (the main thread), yet the options menu and the setting callbacks
// ask about displays and modes from the game thread. So the main thread
// takes a snapshot after the window start-up, after every window operation
// and on every display or window event, and publishes it under a mutex;
// other threads answer from the published one. The queries below are plain
// functions of a snapshot, the same on every thread.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

class WindowSystem;

// One display as SDL2 lists it (its index is its id).
struct DisplayRecord {
    bool boundsKnown = false; // SDL could read the bounds
    SDL_Rect bounds {};
    bool desktopModeKnown = false;
    SDL_DisplayMode desktopMode {};
    int refreshRate = 0;                // of the current mode; 0 when unknown
    std::vector<SDL_DisplayMode> modes; // in SDL's order (largest first); empty when unknown
};

struct DisplaySnapshot {
    bool hasDriver = false; // SDL names a current video driver
    std::string driver;
    int displayCount = 0;          // SDL's answer; below 1 when SDL failed
    std::string displayCountError; // SDL's text of that failure
    std::vector<DisplayRecord> displays;
    // The window: its display (-1 unknown or no window), its size in points
    // and in pixels (0 without a window).
    int windowDisplay = -1;
    int windowWidth = 0;
    int windowHeight = 0;
    int windowPixelWidth = 0;
    int windowPixelHeight = 0;
};

// Asks `system` about every display and about `window` (may be null).
// Main thread.
DisplaySnapshot TakeDisplaySnapshot(WindowSystem& system, SDL_Window* window);

// Replaces the published snapshot. Main thread.
void PublishDisplaySnapshot(DisplaySnapshot snapshot);
// A copy of the published snapshot (empty before the first). Any thread.
DisplaySnapshot PublishedDisplaySnapshot();
// The refresh rate of the window's display from the published snapshot, 0
// when unknown or not positive. Any thread; cheap enough for every frame.
int PublishedRefreshRate();

// The number of displays; when SDL failed to count them, logs "Failed to
// get display count: <SDL's text>" (error level, name "GetDisplayCount") and
// answers 1, so callers always have at least one.
int CountDisplays(const DisplaySnapshot& snapshot);

// Whether `display` asks for a window over all displays: it is at or beyond
// the display count, there are at least two displays, and the video driver
// has no name or is not "wayland".
bool SpansAllDisplaysIn(const DisplaySnapshot& snapshot, int display);

// The window's display as an index into the display list, -1 when it is not
// in the list.
int WindowDisplayIn(const DisplaySnapshot& snapshot);

// The bounds of display `display`, nothing when the index lies outside the
// list or SDL could not read them.
std::optional<SDL_Rect> DisplayBoundsIn(const DisplaySnapshot& snapshot, int display);

// The union of every display whose bounds are known (an empty rectangle when
// none is).
SDL_Rect DisplayUnionIn(const DisplaySnapshot& snapshot);

// The modes of the window's display, smallest first (SDL's list reversed),
// sizes in pixels. `filtered` drops modes below 640x480 and modes at least
// as large as the desktop mode in both directions; `unique` keeps the first
// mode met of each size. Empty without a window display or mode list.
std::vector<SDL_DisplayMode> DisplayModesIn(const DisplaySnapshot& snapshot, bool filtered, bool unique);

// The index into DisplayModesIn(snapshot, true, true) of the mode nearest
// (smallest sum of width and height differences; the earlier on a tie) to a
// window of `width` x `height` points in pixels (the window's pixel-to-point
// ratio, 1 without a window size); -1 for an empty list.
int NearestDisplayModeIn(const DisplaySnapshot& snapshot, int width, int height);
