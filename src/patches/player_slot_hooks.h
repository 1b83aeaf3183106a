// The hooks on the game's player-object routines that keep the record of the
// player objects (PlayerSlotObjects, patches/player_slots.h) and of a player
// creation in progress (PlayerCreateFlag here; PlayerCreateKind with the
// controller input, input/player_slots.h, the lowest layer that reads it).
// Each hook runs the game routine and records what it did; all run on the
// game-loop thread.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Set when the game's player creation (first) and the end of a creation
// (second) run; the extended multiplayer's counter hooks read and clear them.
// Game-loop thread only.
extern bool PlayerCreateFlag[2];

// 0x8E690, the player creation: reads its fourth stack argument, sets the
// first PlayerCreateFlag, runs the routine, then PlayerCreateKind = 2 when
// that argument was 0, else 1.
void TrackPlayerSlotCreate(X86Context& ctx, uint8_t* base);
// 0x8E9A0, the end of a creation (object in ecx): o = the extended
// multiplayer's spawned object for ecx (first), sets the second
// PlayerCreateFlag, runs the routine, calls 0x2CB040 with o as a fresh guest
// call when o is not 0, then exchanges PlayerCreateKind with 0.
void TrackPlayerSlotCreateEnd(X86Context& ctx, uint8_t* base);
// 0x96AD0: runs the routine, then records the object in ecx (read on entry)
// in its slot, else the first free one, and logs
// "Player Slot {} Struct {:x} Ptr {}"; with no slot, nothing.
void LogPlayerSlotStruct(X86Context& ctx, uint8_t* base);
// 0x96B50: runs the routine, then frees the slot of the object in ecx (read
// on entry) and logs "Player Slot {} Destroyed {:x}".
void LogPlayerSlotDestroyed(X86Context& ctx, uint8_t* base);

// The extended multiplayer's MpTakeSpawnedObject (u32 object -> the object
// recorded as spawned for it, removed, or 0), which the creation end asks
// first. The extended multiplayer installs it at start-up; until then (and
// with a null source) the answer is 0. Main thread, before the game runs.
using SpawnedObjectSource = uint32_t (*)(uint32_t object);
void SetSpawnedObjectSource(SpawnedObjectSource source);

// Frees every slot and clears both flags and the kind. Tests only.
void ResetPlayerSlots();
