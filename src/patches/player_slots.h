// The player objects the hooks on the game's player-object routines record.
// Other patches find the players here (the frame-rate corrections walk the
// first MpPlayerCount slots), and translated code reads the four addresses
// directly, so the type and layout are fixed: four u32 guest addresses, 0 when
// a slot is free.
#pragma once

#include <cstdint>

// Written on the game-loop thread by the player-object hooks; read there
// without a lock.
extern uint32_t PlayerSlotObjects[4];
static_assert(sizeof(PlayerSlotObjects) == 16);
