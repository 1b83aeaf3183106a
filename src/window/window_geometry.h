// The saved windowed geometry and the rule that decides whether it may be
// used at start-up.
#pragma once

#include "config/config.h"
#include "window/display_snapshot.h"

// A window rectangle in desktop points; x and y may hold SDL's centred
// position (kWindowPositionCentred, or'ed with a display index).
struct WindowRect {
    int x = kWindowPositionCentred;
    int y = kWindowPositionCentred;
    int width = 640;
    int height = 480;

    bool operator==(const WindowRect&) const = default;
};

// The geometry every reset returns to: centred, 640 x 480.
constexpr WindowRect kDefaultWindowRect {};

// SDL2 refuses to create a window larger than this in either direction.
constexpr int kMaxWindowExtent = 16384;

// The saved geometry as the window starts from it: WindowX/Y/Width/Height,
// with -1, -1 read as centred.
WindowRect SavedWindowRect();

// Writes `rect` into WindowX/Y/Width/Height (current values only).
void StoreSavedWindowRect(const WindowRect& rect);

// Whether a window can have the size of `rect`: 1 to kMaxWindowExtent points
// in each direction.
bool WindowSizePossible(const WindowRect& rect);

// Whether the window may be created at `rect`: checks the displays in list
// order, skipping those whose bounds are unknown. A windowed (`fullscreen`
// false) size equal to a display's whole size refuses at once; a position
// that lies on a display (centred positions resolved on the display they
// name, plain centring on the primary display, 0) accepts. No display
// accepting refuses too, and so does a size that is not WindowSizePossible.
bool SavedGeometryFits(const DisplaySnapshot& snapshot, const WindowRect& rect, bool fullscreen);
