// The demo game's part for the game and stage fixes (written with
// --stage-fixes): game data laid out as the game keeps it, run through the
// routines the host hooks.
//
// - Motions: two skeletons ("pc", the main one, and "en"), a motion table of
//   four motions from id 100 ("pc_run", "en_run", "pc_walk" and an "en_walk"
//   one track short of its skeleton), and an object whose model has the "en"
//   skeleton. The demo asks the object motion routine (0x93190, a this-call
//   the host wraps) for 100 and then 102; the routine, the demo's own, logs
//   the id it finds in the object's motion slot ("Motion routine plays motion
//   N"), and the demo logs what it asked and what the slot holds afterwards.
// - A collision mesh handed to the game's mesh routine (0x1B010) with its
//   owner, which logs the owner's state afterwards.
// - Its HUD scene (with --ui-scenes) is drawn only while the low byte of the
//   game's HUD display word is set; a change is logged ("HUD shown" or "HUD
//   hidden") at the first frame drawn after it.
//
// With --deallocator-trap the demo reaches the game's uninitialised-
// deallocator trap (0x2B1A00) at frame kDeallocatorTrapFrame.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {

constexpr uint32_t kDeallocatorTrapFrame = 20;

// Lays the data out and runs the motion requests and the mesh hand-over.
// Game-loop thread, once before the frames.
void RunDemoStageFixes(X86Context& ctx, uint8_t* base);

// Whether the HUD scene is drawn this frame (always without --stage-fixes),
// logging a change. Game-loop thread.
bool DemoHudDrawn(const uint8_t* base);

// Calls the game's deallocator trap, which does not return. Game-loop thread.
void ReachDemoDeallocatorTrap(X86Context& ctx, uint8_t* base);

} // namespace demo
