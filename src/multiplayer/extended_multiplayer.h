// Extended multiplayer (players 3 and 4) as the game-loop hook drives it.
#pragma once

#include "runtime/x86_context.h"

// Runs the extended-multiplayer work of one game frame. Game-loop thread,
// before every frame. Returns at once unless the setting
// ExtendedMultiplayer (Codes) is on. The per-frame work (respawn and the
// per-player repeats) is not built yet: with the setting on, the first call
// says so in the log; the viewports, stat records and HUD of players 3 and 4
// work without it.
void UpdateExtendedMultiplayer(X86Context& ctx, uint8_t* base);
