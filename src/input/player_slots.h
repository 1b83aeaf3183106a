// The player creation state the hooks on the game's player-object routines
// record (patches/player_slot_hooks.h), which the controller lights follow:
// it lives here, the lowest layer that reads it. The player objects
// themselves are the game patches' (patches/player_slots.h).
#pragma once

#include <atomic>
#include <cstdint>

// A player creation in progress: 1 or 2 (the kind of creation) from the
// game's player-creation routine until the creation completes, 0 otherwise.
// Written by the player-creation hooks on the game-loop thread; read by the
// controller lights on the main thread. Relaxed loads and stores suffice: the
// lights only follow the latest value.
extern std::atomic<int32_t> PlayerCreateKind;
