// What the hooks on the game's player-object routines record. Until those
// hooks land: the creation state that the controller lights follow.
#pragma once

#include <atomic>
#include <cstdint>

// A player creation in progress: 1 or 2 (the kind of creation) from the
// game's player-creation routine until the creation completes, 0 otherwise.
// Written by the player-creation hooks on the game-loop thread (none exist in
// this build yet, so it stays 0 unless a test sets it); read by the
// controller lights on the main thread. Relaxed loads and stores suffice: the
// lights only follow the latest value.
extern std::atomic<int32_t> PlayerCreateKind;
