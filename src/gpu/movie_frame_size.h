// The size of the movie frame the game draws: published by the movie draw
// (the game patches' movie fit) on every movie draw, read by the render
// thread when it binds a movie texture, to keep sampling inside the frame
// (the texture is the next power of two up). Two separate relaxed atomics:
// a reader may see one value of the last draw and one of the one before.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> MovieFrameWidth;  // 0 at start and after a draw without a movie
extern std::atomic<uint32_t> MovieFrameHeight; // likewise

// Publishes the frame size with one atomic exchange each. Any thread.
inline void PublishMovieFrameSize(uint32_t width, uint32_t height) {
    MovieFrameWidth.exchange(width, std::memory_order_relaxed);
    MovieFrameHeight.exchange(height, std::memory_order_relaxed);
}
