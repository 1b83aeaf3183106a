// Flags through which the window and the settings tell the render thread that
// the render size must be worked out again.
#pragma once

#include <atomic>
#include <cstdint>

// Set (by exchange to 1) whenever the render size changes or the render
// targets must be rebuilt: the window was resized, a window setting task ran
// after the game started, the resolution scale or aspect ratio changed. The
// render thread's frame begin exchanges it back to 0 and rebuilds. Any thread.
inline std::atomic<uint8_t> ResolutionChangedFlag {0};

// Written by the render thread with the result of every swap-chain rebuild
// (bit 0 also by a video setting change); while set, the render size is
// refitted. The main-thread loop reads it to end a display change.
inline std::atomic<uint8_t> RenderSizeRefitFlag {0};
