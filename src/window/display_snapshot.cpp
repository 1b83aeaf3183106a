/*
 * Copies what the window system reports about displays and the window into a plain value, then
 * answers questions from that value alone. TakeDisplaySnapshot fills it, PublishDisplaySnapshot
 * swaps it into a mutex-guarded global, and readers take a copy or, for the refresh rate, look
 * under the lock. The functions ending in "In" touch neither the global nor the window system, so
 * several answers drawn from one snapshot agree with each other.
 */
#include "window/display_snapshot.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

#include "base/log.h"
#include "window/window_system.h"

namespace {

// The smallest mode the options offer: the game's own resolution.
constexpr int kMinListedModeWidth = 640;
constexpr int kMinListedModeHeight = 480;

// The one driver whose windows cannot be placed over several displays.
constexpr const char* kWaylandDriver = "wayland";

// Guards gPublished; hold it for as long as a reference or pointer into the snapshot is in use.
std::mutex gPublishedMutex;
DisplaySnapshot gPublished;

DisplayRecord TakeDisplayRecord(WindowSystem& system, int display) {
    DisplayRecord record;
    record.boundsKnown = system.DisplayBounds(display, &record.bounds) == 0;
    record.desktopModeKnown = system.DesktopDisplayMode(display, &record.desktopMode) == 0;
    SDL_DisplayMode current {};
    if (system.CurrentDisplayMode(display, &current) == 0 && current.refresh_rate > 0)
        record.refreshRate = current.refresh_rate;
    // A failed count is negative, so the loop does not run and the list stays empty. A mode that
    // cannot be read is skipped, so positions in the list may differ from SDL's mode indices.
    int count = system.NumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode {};
        if (system.DisplayMode(display, i, &mode) == 0) record.modes.push_back(mode);
    }
    return record;
}

// The pointer leads into the snapshot's own vector and is valid only while that snapshot lives
// unchanged.
const DisplayRecord* WindowDisplayRecord(const DisplaySnapshot& snapshot) {
    int display = WindowDisplayIn(snapshot);
    return display < 0 ? nullptr : &snapshot.displays[display];
}

} // namespace

DisplaySnapshot TakeDisplaySnapshot(WindowSystem& system, SDL_Window* window) {
    DisplaySnapshot snapshot;
    if (const char* driver = system.CurrentVideoDriver()) {
        snapshot.hasDriver = true;
        snapshot.driver = driver;
    }
    snapshot.displayCount = system.NumVideoDisplays();
    // The text is fetched right after the failed call, before later SDL calls can replace it.
    if (snapshot.displayCount < 1) snapshot.displayCountError = system.GetError();
    // A record is added even when its queries fail, so a position in the list equals SDL's display
    // index.
    for (int display = 0; display < snapshot.displayCount; ++display)
        snapshot.displays.push_back(TakeDisplayRecord(system, display));
    if (window) {
        snapshot.windowDisplay = system.WindowDisplayIndex(window);
        system.WindowSize(window, &snapshot.windowWidth, &snapshot.windowHeight);
        system.WindowSizeInPixels(window, &snapshot.windowPixelWidth, &snapshot.windowPixelHeight);
    }
    return snapshot;
}

void PublishDisplaySnapshot(DisplaySnapshot snapshot) {
    // The old snapshot is freed outside the lock.
    std::unique_lock lock(gPublishedMutex);
    // The parameter now holds the old snapshot and is destroyed after the local lock, which is
    // what keeps its vectors' release outside the mutex.
    std::swap(gPublished, snapshot);
}

DisplaySnapshot PublishedDisplaySnapshot() {
    std::lock_guard lock(gPublishedMutex);
    return gPublished;
}

int PublishedRefreshRate() {
    std::lock_guard lock(gPublishedMutex);
    // Reading in place avoids copying every mode list just to get one number.
    const DisplayRecord* record = WindowDisplayRecord(gPublished);
    return record ? record->refreshRate : 0;
}

int CountDisplays(const DisplaySnapshot& snapshot) {
    if (snapshot.displayCount >= 1) return snapshot.displayCount;
    LogError("GetDisplayCount", "Failed to get display count: {}", snapshot.displayCountError);
    return 1;
}

bool SpansAllDisplaysIn(const DisplaySnapshot& snapshot, int display) {
    int count = CountDisplays(snapshot);
    // With two displays, index 2 spans and index 1 does not. A failed count becomes 1 and
    // therefore never spans.
    return display >= count && count >= 2 && (!snapshot.hasDriver || snapshot.driver != kWaylandDriver);
}

int WindowDisplayIn(const DisplaySnapshot& snapshot) {
    int display = snapshot.windowDisplay;
    return display >= 0 && display < static_cast<int>(snapshot.displays.size()) ? display : -1;
}

std::optional<SDL_Rect> DisplayBoundsIn(const DisplaySnapshot& snapshot, int display) {
    // The list's size is the limit, not CountDisplays, which answers 1 even when the list is
    // empty.
    if (display < 0 || display >= static_cast<int>(snapshot.displays.size())) return std::nullopt;
    const DisplayRecord& record = snapshot.displays[display];
    if (!record.boundsKnown) return std::nullopt;
    return record.bounds;
}

SDL_Rect DisplayUnionIn(const DisplaySnapshot& snapshot) {
    SDL_Rect all {};
    for (const DisplayRecord& record : snapshot.displays) {
        if (!record.boundsKnown) continue;
        // An empty rectangle means nothing has been collected yet, so the first known bounds are
        // taken as they are. Displays of 1920x1080 at (0, 0) and 1280x1024 at (1920, 0) give
        // 3200x1080.
        if (all.w == 0 || all.h == 0) {
            all = record.bounds;
        } else {
            SDL_Rect both;
            SDL_UnionRect(&all, &record.bounds, &both);
            all = both;
        }
    }
    return all;
}

std::vector<SDL_DisplayMode> DisplayModesIn(const DisplaySnapshot& snapshot, bool filtered, bool unique) {
    std::vector<SDL_DisplayMode> result;
    const DisplayRecord* record = WindowDisplayRecord(snapshot);
    if (!record) return result;
    // SDL2 lists modes in pixels already (a pixel density of 1).
    std::set<std::pair<int, int>> seen;
    for (auto mode = record->modes.rbegin(); mode != record->modes.rend(); ++mode) {
        if (filtered) {
            // One short side is enough to drop a mode here, while the desktop test needs both: on
            // a 1920x1080 desktop 1920x1200 goes but 2560x1024 stays. An unknown desktop mode sets
            // no upper limit.
            if (mode->w < kMinListedModeWidth || mode->h < kMinListedModeHeight) continue;
            if (record->desktopModeKnown && mode->w >= record->desktopMode.w && mode->h >= record->desktopMode.h)
                continue;
        }
        // Only modes that passed the filter enter the set. As the walk is reversed, the entry kept
        // for a size is the last one in SDL's list.
        if (unique && !seen.insert({mode->w, mode->h}).second) continue;
        result.push_back(*mode);
    }
    return result;
}

int NearestDisplayModeIn(const DisplaySnapshot& snapshot, int width, int height) {
    std::vector<SDL_DisplayMode> modes = DisplayModesIn(snapshot, true, true);
    double scale = 1.0;
    if (snapshot.windowWidth > 0 && snapshot.windowHeight > 0) {
        // Averages the horizontal and vertical ratios: a 1280x720 window with 2560x1440 pixels
        // gives 2, so a request for 640x480 looks for 1280x960.
        scale = (static_cast<double>(snapshot.windowPixelWidth) / snapshot.windowWidth +
                 static_cast<double>(snapshot.windowPixelHeight) / snapshot.windowHeight) /
                2.0;
    }
    const long targetWidth = std::lround(scale * width);
    const long targetHeight = std::lround(scale * height);
    int best = -1;
    long bestDistance = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        long distance = std::labs(modes[i].w - targetWidth) + std::labs(modes[i].h - targetHeight);
        // The strict comparison keeps the earlier mode on a tie. For a target of 1280x960,
        // 1280x720 (distance 240) beats 1024x768 (256 + 192 = 448).
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}
