// What another X client sees of and does to the program's windows (what a
// window manager, a screenshot tool or the player through them would), from
// X connections of its own on $DISPLAY. Apart from the tests because of the
// X headers' macros.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace x11 {

using WindowId = unsigned long;

struct WindowGeometry {
    int x = 0, y = 0; // in root coordinates
    int width = 0, height = 0;
    bool operator==(const WindowGeometry&) const = default;
};

// The viewable window of process `pid` that carries a title (_NET_WM_PID,
// _NET_WM_NAME), searched through the root's children and theirs (a window
// manager puts the program's window inside its frame); 0 when there is none.
WindowId FindWindowOfProcess(int pid);

// The same for any process but `pid`: the window of an instance that `pid`
// started in its place (a restart).
WindowId FindWindowOfAnotherProcess(int pid);

// Where the window is on the screen, and how large.
std::optional<WindowGeometry> GetGeometry(WindowId window);

// The window's title (_NET_WM_NAME).
std::string GetTitle(WindowId window);

// The window's _NET_WM_ICON: width, height, then ARGB pixels, one per entry.
std::vector<uint32_t> GetIcon(WindowId window);

// The window manager's close request (WM_DELETE_WINDOW).
bool SendCloseRequest(WindowId window);

// Resizes the window as another client would.
bool ResizeWindow(WindowId window, int width, int height);

// Whether a window manager runs (_NET_SUPPORTING_WM_CHECK on the root).
bool WindowManagerRunning();

// Records, in order, every title (_NET_WM_NAME) any client sets on any
// window, through the X server's RECORD extension: titles that last only
// a moment are seen too.
class TitleRecorder {
public:
    TitleRecorder();
    ~TitleRecorder();
    // Whether recording runs (the server has RECORD and the context started).
    bool Recording() const { return started_.load(); }
    // The titles set on `window` so far.
    std::vector<std::string> TitlesOf(WindowId window) const;

    struct State; // the connections and what was recorded

private:
    std::unique_ptr<State> state_;
    std::thread thread_;
    std::atomic<bool> started_ {false};
};

} // namespace x11
