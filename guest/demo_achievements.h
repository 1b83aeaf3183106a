// The demo's achievement conditions (the writer's --unlock <ids>): for each
// chosen id 1 to 16 the demo lays out the game state of that id's condition
// and runs the game routine where the game detects it, through
// GuestLookupTable, so the host's detectors (replacements and the logic
// compiled into the demo's own routines) unlock it as they would in the
// game. Ids 1 to 6 and 16 through the stage clear (0x2378B0), 7 to 10
// through the outcome record (0x23D560), 11 and 14 through the stage result
// (0x16EDE0, which then runs the stage clear), 12 through the record count
// (0x237950), 13 through the collection table (0x1B2C30), 15 through the
// player state (0x1D0900) with a player object the slot hooks recorded.
// Every condition is set right before its call and the game data is put
// back afterwards (the frame routine rewrites the mode word). The game-loop
// thread, once, after the save is read.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {

// The outcome ids the demo's outcome table holds: id i + 1 at index i, except
// 39 at index 4 (and again at index 7, where the lower index decides).
constexpr uint32_t kDemoOutcomes[10] = {101, 102, 103, 104, 39, 106, 107, 39, 109, 110};

// Meets the conditions of the ids whose bits are set in `mask` (bit n: id n).
void RunDemoAchievementConditions(X86Context& ctx, uint8_t* base, uint32_t mask);

} // namespace demo
