// The demo's objects on the game routines whose per-step rules the
// delta-time patches scale: a thrown object with drag and gravity (0x1B12D0),
// a decaying value (0x1E1730), a countdown (0x2443F0), a 16-bit animation
// counter (0x25E2C0), a turning object (0x24C600) and the hold counters of
// one pad (0x2A7560), whose first button the demo holds for the first 2 s of
// game time, counting its frames itself as the game does. At every whole
// second of game time it logs
//   [Demo] Delta second N: time T s, frames F, long ticks L, tick frames K,
//   thrown X Y Z, decay V, countdown C, animation A, heading H, hold frames
//   R, hold fired after S s
// where L is the sum over frames of the ticks beyond the first, K the frames
// of exactly one tick (60 Hz frames to the patches), and S is the
// game time from the hold's first frame (counted as one tick) to the frame
// its routine first answered true (-1 until then).
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace demo_delta_time {

// Values the demo starts its objects with (the integration test's
// reference starts from the same).
constexpr float kThrownPosition[3] = {0.0f, 100.0f, 0.0f};
constexpr float kThrownVelocity[3] = {2.0f, 3.0f, 1.0f};
constexpr float kDecayStart = 100.0f;
constexpr int32_t kCountdownStart = 150;
constexpr uint16_t kAnimationStart = 1000;
constexpr float kTurnTarget = 2.0f; // radians, from a heading of 0
constexpr double kHoldSeconds = 2.0;

} // namespace demo_delta_time

// The game constants and the objects laid out. The game-loop thread, before
// the first frame.
void SetUpDemoDeltaTime(uint8_t* base);

// One frame of the objects, after the timed objects advanced the game clock;
// the line at each whole second. The game-loop thread.
void UpdateDemoDeltaTime(X86Context& ctx, uint8_t* base);
