#include "window/window_geometry.h"

namespace {

// Both coordinates -1 in config.toml also mean centred.
constexpr int kLegacyCentred = -1;
// SDL2's primary display.
constexpr int kPrimaryDisplay = 0;

// `position` resolved on `display` for the test: a centred position that
// names this display (or plain centring on the primary display) becomes the
// centred coordinate; anything else stays.
int ResolveCentring(int position, int display, int origin, int extent, int size) {
    bool centredHere = position == static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)) ||
                       (position == kWindowPositionCentred && display == kPrimaryDisplay);
    return centredHere ? origin + extent / 2 - size / 2 : position;
}

} // namespace

WindowRect SavedWindowRect() {
    WindowRect rect {Config::WindowX.ReadValue(), Config::WindowY.ReadValue(), Config::WindowWidth.ReadValue(),
                     Config::WindowHeight.ReadValue()};
    if (rect.x == kLegacyCentred && rect.y == kLegacyCentred) rect.x = rect.y = kWindowPositionCentred;
    return rect;
}

void StoreSavedWindowRect(const WindowRect& rect) {
    Config::WindowX.SetValue(rect.x);
    Config::WindowY.SetValue(rect.y);
    Config::WindowWidth.SetValue(rect.width);
    Config::WindowHeight.SetValue(rect.height);
}

bool WindowSizePossible(const WindowRect& rect) {
    return rect.width >= 1 && rect.height >= 1 && rect.width <= kMaxWindowExtent && rect.height <= kMaxWindowExtent;
}

bool SavedGeometryFits(const DisplaySnapshot& snapshot, const WindowRect& rect, bool fullscreen) {
    // A hand-edited size SDL cannot create (or a window of no area) would fail
    // every start as a graphics error; it is treated like a window on no
    // display.
    if (!WindowSizePossible(rect)) return false;
    for (int display = 0; display < static_cast<int>(snapshot.displays.size()); ++display) {
        std::optional<SDL_Rect> bounds = DisplayBoundsIn(snapshot, display);
        if (!bounds) continue;
        if (!fullscreen && rect.width == bounds->w && rect.height == bounds->h) return false;
        int x = ResolveCentring(rect.x, display, bounds->x, bounds->w, rect.width);
        int y = ResolveCentring(rect.y, display, bounds->y, bounds->h, rect.height);
        if (x >= bounds->x && x < bounds->x + bounds->w && y >= bounds->y && y < bounds->y + bounds->h) return true;
    }
    return false;
}
