// Extended multiplayer (players 3 and 4) as the game-loop hook drives it.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Runs the extended-multiplayer work of one game frame. Game-loop thread,
// before every frame. Returns at once unless the setting
// ExtendedMultiplayer (Codes) is on. The per-frame work (respawn and the
// per-player repeats) is not built yet: with the setting on, the first call
// says so in the log; the viewports, stat records and HUD of players 3 and 4
// work without it.
void UpdateExtendedMultiplayer(X86Context& ctx, uint8_t* base);

// The object recorded as spawned for the guest object `object`, removed from
// the record, when it is still valid; else 0. Asked by the game patches at
// the end of a player creation. This build records no spawned objects (the
// extended multiplayer's spawning comes with it): always 0. Game-loop thread.
uint32_t MpTakeSpawnedObject(uint32_t object);

// Installs what the game patches ask of the extended multiplayer
// (MpTakeSpawnedObject as their spawned-object source). Main thread, at
// start-up before the game runs.
void InstallExtendedMultiplayer();
