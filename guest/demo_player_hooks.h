// The demo's part in the extended multiplayer's per-player hooks (split
// screen with the ExtendedMultiplayer code on): the game routines those
// hooks run or stand in for, and the records they read.
//
// - Each player gets a state object (kind 31 = knocked out, the knock-out
//   byte at +36), a controller link naming the game's controller record of
//   its port, a linked object whose flags word (+48) the toggles change, and
//   a class table whose slot 2 takes messages. The game-state record holds
//   respawn records 0 and 32.
// - Every frame the demo builds the game's pad-state rows from the ports
//   (Start down: 0x10, Back down: 0x02, X down: the toggle bit 0x800, each
//   for the frame it went down), moves each player object to its marker's
//   offset, asks the game's proximity test (0x2595A0) about a trigger where
//   player 3's marker ends, asks the game's pause button check (0x5A240) on
//   a pause menu of its own, runs each player's state routine (0x6DC20), and
//   logs what a player would notice: the trigger, the port a pause follows,
//   a knock-out, the respawn, the message, the counter reset and the linked
//   objects' flags.
// - B going down knocks that player out.
//
// The game-loop thread.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {
// The trigger's radius byte (the game squares it and multiplies by the f32
// at 0x448F28, which the demo sets to 1).
constexpr uint8_t kTriggerRadius = 8;
// Respawn record 32's position (record 0 lies at the origin); a third or
// fourth player respawns further along that line (MpExtraPlayerAnchor).
constexpr float kRespawnRecord32[3] = {40.0f, 0.0f, 10.0f};
} // namespace demo

// Lays the per-player records out for `players` players (after the split
// screen's player list exists).
void SetUpDemoPlayerHooks(uint8_t* base, uint32_t players);

// One frame of the per-player hooks (after the split screen's step).
void StepDemoPlayerHooks(X86Context& ctx, uint8_t* base);
