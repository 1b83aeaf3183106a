// The frame-rate limit: the display's refresh rate, the FPS setting and VSync
// turned into the rate frames are paced at, and whether that limit is off.
#pragma once

// The frame-rate limit of one frame.
struct FrameRateTarget {
    int refresh; // the display's refresh rate, 0 when unknown
    int cap;     // the value that counts as unlimited: 241, or refresh + 1 above 240 Hz
    int target;  // frames per second aimed at
};

// From the display's refresh rate (0: unknown), the FPS setting and VSync:
// cap = 241 below 241 Hz, else refresh + 1; target = min(cap, fps), lowered
// to the refresh rate when VSync is on and 0 < refresh < target. An fps of 0
// or less counts as 15, the lowest rate the options offer.
FrameRateTarget ComputeFrameRateTarget(int refresh, int fps, bool vsync);

// The refresh rate of the display that shows the game window, rounded, 0
// when there is no window or mode, or the rate is not positive. Any thread:
// it reads the window's published display snapshot, never SDL's video
// functions.
int GameWindowRefreshRate();

// Whether the frame rate is unlimited: the target of the game window's
// refresh rate, FPS and VSync reaches its cap. Any thread.
bool IsFrameRateUncapped();
// The same for a given refresh rate, FPS and VSync.
bool IsFrameRateUncappedAt(int refresh, int fps, bool vsync);
