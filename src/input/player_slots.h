// What the hooks on the game's player-object routines record: the player
// objects that exist, and a player creation in progress. The hooks
// (patches/player_slot_hooks.h) write it on the game-loop thread; the
// controller lights, the frame-rate corrections, the gameplay codes, the
// achievements and translated code read it.
#pragma once

#include <atomic>
#include <cstdint>

// The (up to four) player objects by slot: guest addresses, 0 when the slot
// is free. Translated code reads the four words at this host address, so the
// layout is fixed: four consecutive u32, nothing before or after them in the
// object. Written by the player-slot hooks on the game-loop thread; read there
// without a lock.
constexpr uint32_t kPlayerSlotCount = 4;
extern uint32_t PlayerSlotObjects[kPlayerSlotCount];
static_assert(sizeof(PlayerSlotObjects) == 16);

// Set when the game's player creation (first) and the end of a creation
// (second) run; the extended multiplayer's counter hooks read and clear them.
// Game-loop thread only.
extern bool PlayerCreateFlag[2];

// A player creation in progress: 1 or 2 (the kind of creation) from the
// game's player-creation routine until the creation completes, 0 otherwise.
// Written by the player-creation hooks on the game-loop thread; read by the
// controller lights on the main thread. Relaxed loads and stores suffice: the
// lights only follow the latest value.
extern std::atomic<int32_t> PlayerCreateKind;
