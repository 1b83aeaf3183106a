// The demo's scenes (the writer's --scenes): what the game's cutscene, tween
// and player routines do, through the host's hooks on them, from the first
// second of game time on.
//
// - A cutscene of 60 frames at the cutscene rate (30 a second) with one
//   camera cut: the start 0x2290E0, the cutscene routine 0x228740 each frame
//   (its clock, the logic step 0x22B840 with the logic routine 0x2280D0, the
//   sync 0x22A540 and the key evaluation 0x22BBE0 -> track 0x22A240 -> key
//   interpolation 0x379D20), and the deleting destructor 0x2293E0 without
//   the free. The track's keys hold whole-frame values 2 x frame up to frame
//   30 and 100 + 2 x (frame - 31) from frame 31: the cut lies between 30 and
//   31. The game's key routine holds a key's value until the next key. On
//   its first frame the cutscene routine names its music through the sound
//   start 0x25CBB0 and plays it (a 1900 Hz loop) through the second music
//   player until the cutscene ends. Each frame logs
//     [Demo] Cutscene frame N: interval I, frame time T, counter C, frame F, value V
//   (T the elapsed time the clock reads), and a quad on the screen follows V.
// - After the cutscene a fade-in by a bit tween through 0x316BC0 (from 0.02,
//   2^19 bits a step for 90 steps, the step count 60 x the frame time each
//   frame), logging when the done bit arrives and when the tween ends.
// - A player created through 0x8E690 (the kind argument 0), held half a
//   second of game time and ended through 0x8E9A0, recorded through 0x96AD0,
//   then moved through 0x84E50 every frame (its tick slot armed through
//   0x6D700 again after each run); a second one created, recorded and
//   destroyed through 0x96B50. With the scripted pad, the creation waits for
//   the pad and the pad stays attached until the creation ends. At each whole
//   second of game time that the player moved all through:
//     [Demo] Scenes second N: movement runs R (replayed P), frames F
// The demo ends once the fade ended and four such seconds of movement were
// logged.
#pragma once

#include "runtime/x86_context.h"

// The scene data laid out and the rate constant stored. Game-loop thread,
// before the first frame.
void SetUpDemoScenes(uint8_t* base, bool scriptedPad);

// One frame of the scenes, after the frame routine. Game-loop thread.
void StepDemoScenes(X86Context& ctx, uint8_t* base);

// While the cutscene plays, a flat quad whose left edge follows the track's
// value (x = 40 + 3.5 x value back-buffer pixels, y 24 to 56, colour
// demo::kCutsceneQuadColour), through the game's immediate quad draw. Inside
// a frame's drawing, after everything else. Game-loop thread.
void DrawDemoScenes(X86Context& ctx, uint8_t* base);

// Whether the scenes are over: the cutscene and the fade ended, and four
// whole seconds were logged while the player moved. The demo then ends.
bool DemoScenesDone();

// Stops the cutscene's music if it still plays and logs the totals. Game-loop
// thread, after the frames.
void StopDemoScenes(X86Context& ctx, uint8_t* base);
