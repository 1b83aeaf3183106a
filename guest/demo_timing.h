// The demo's frame rate and its objects that advance by 60 Hz steps: the
// frame set-up 0x57270 stores the game's own rate (the writer's --fps) with
// the host's target compiled in, the pacing 0x56FC0 (replaced by the host)
// waits for the frame boundary and writes the frame time, and every frame the
// object loop runs a walker's update 0x24B6F0 (2 units per 60 Hz step) with
// the two routines after it, a routine at the tick rate 0x178850, a timed
// byte 0x260670 and a gated step 0x260B40. At every whole second of game time
// it logs the time, the frames, the rate word and each object's value:
//   [Demo] Game second N: time T s, frames F, rate R, frame time D, walker X,
//   updates U, post P, extra E, ticked K, timed ticks M, gated G, every frame V
#pragma once

#include "runtime/x86_context.h"

// The game's timing words as its start-up leaves them (one tick per frame,
// time factors 1) and the timed objects laid out. The game-loop thread,
// before the first frame.
void SetUpDemoTiming(uint8_t* base);

// The frame routine's timing: the frame set-up with the game's own rate
// `framesPerSecond`, then the pacing. The game-loop thread, once per frame.
void PaceDemoFrame(X86Context& ctx, uint8_t* base, uint32_t framesPerSecond);

// The object loop of one frame (after PaceDemoFrame): the timed objects, the
// game clock and its line at each whole second. The game-loop thread.
void UpdateDemoTimedObjects(X86Context& ctx, uint8_t* base);

// Game seconds the demo has run (the sum of its frame times).
double DemoGameSeconds(const uint8_t* base);
