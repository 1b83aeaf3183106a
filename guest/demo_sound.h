// The demo game's sound, through the game library's sound routines (which
// the host's sound entries replace) and, where the game's code has library
// code inlined, straight through the sound objects' operation tables: a
// looped 22,050 Hz tone, the build's looped Xbox ADPCM sound with a loop
// region, a ring refilled every frame, a one-shot click and a 3D source. Every
// result is logged under "Demo" as "Sound: <call> (<buffer>): 0x<result>".
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Creates the device and the five buffers and starts them. Game-loop thread,
// once, after the data files are read.
void StartDemoSound(X86Context& ctx, uint8_t* base);

// Refills the ring from its write cursor. Once per frame.
void UpdateDemoSound(X86Context& ctx, uint8_t* base);

// Logs every buffer's status and the ring's cursors, stops and releases them.
void StopDemoSound(X86Context& ctx, uint8_t* base);
