// Player override and per-player slots: some game objects keep one two-word
// slot {player object, held object} for the player they currently work for.
// With more players these hooks keep one pair per player for each object
// (MpSlotPairMap, mp_players.h) and run the object's per-player routines once
// for every player, each time with that player's pair put into the object
// and MpPlayerOverride set, so that game code depending on the current
// player serves the right one and skips what belongs to others.
//
// Two slot fields: the pair at object +72 (flags word at +152, bit 0 the
// per-run flag) and the pair at object +56. Game-loop thread only, no locks;
// at most one per-player loop (MpSlotObject) runs at a time. A game routine
// the hooks run may re-enter them: no map entry is held across a guest call.
#pragma once

#include <cstdint>

#include "multiplayer/mp_players.h"
#include "runtime/x86_context.h"

// The player index (0-3) for which a routine currently runs, -1 when none.
extern int32_t MpPlayerOverride;
// The object whose per-player loop is in progress (0 none), and the player
// index whose pair is in it (-1 none).
extern uint32_t MpSlotObject;
extern int32_t MpSlotPlayer;

// The slot fields and the flags word.
constexpr uint32_t kMpSlotA = 72;
constexpr uint32_t kMpSlotB = 56;
constexpr uint32_t kMpSlotFlags = 152;
constexpr uint32_t kMpSlotReturnWord = 80; // what the +56 loop's advance step returns

// The entry of the slot field at guest `slot` (object + 72 or + 56), made
// when missing, after taking in the pair the object holds there: a live
// player of index j at most 3 whose saved pair j is empty moves in; any
// other pair is dropped (its held object released through 0x12070 on a
// fresh context from `ctx`). The object's pair is zero afterwards. The
// reference is valid until the next guest call or map change.
MpSlotPairs& MpPerPlayerSlots(X86Context& ctx, uint8_t* base, uint32_t slot);

// Whether the call in progress (stack arguments: object X, held object Y)
// belongs to another player than MpPlayerOverride: a live X of another
// index; a non-player X when `strict`, or when the override is not 0. When
// it does, Y (not 0) is released through 0x12350 and the call returns (esp
// + 4). False while no override is active.
bool MpIsForeignObject(X86Context& ctx, uint8_t* base, bool strict);

// The saved pairs of the slot field at `slot` released (held objects through
// 0x12070, in pair order) and its entry erased.
void MpReleasePlayerSlots(X86Context& ctx, uint8_t* base, uint32_t slot);

// Row of 0x91F90 (this-call, two arguments): with an override active, the
// per-player variant 0x91D30 runs with (first argument, override) instead,
// eax = the first argument, esp + 12; otherwise the game routine.
void MpCallWithPlayerOverride(X86Context& ctx, uint8_t* base);

// Rows of 0x199DC0 (strict) and 0x199F30 (cdecl: object X, held object Y):
// return at once for a foreign object (MpIsForeignObject), else run the
// game routine.
void MpSkipForeignObjectA(X86Context& ctx, uint8_t* base);
void MpSkipForeignObjectB(X86Context& ctx, uint8_t* base);

// Row of 0x19A420 (this-call, one argument): with the code on, runs the game
// routine once per player with a saved pair or a live player, each run with
// that pair in the object (+72), the override set and esp, ecx and the
// argument as on entry; the object's flag bit 0 ends up set when any run
// set it; esp = the entry's + 8.
void MpPerPlayerSlotLoop(X86Context& ctx, uint8_t* base);

// Rows of 0x19A180 and 0x1FBD60 (this-call): the saved pairs of ecx + 72,
// respectively ecx + 56, released, then the game routine (also with the
// code off).
void MpReleasePlayerSlotsThenA(X86Context& ctx, uint8_t* base);
void MpReleasePlayerSlotsThenB(X86Context& ctx, uint8_t* base);

// Row of 0x1FB940 (this-call): the game routine with the override set to
// MpSlotPlayer when ecx is MpSlotObject; the override is -1 afterwards.
void MpCallAsSlotPlayer(X86Context& ctx, uint8_t* base);

// Compiled into 0x19AA20 (esi the object, slot +72): puts the first saved
// pair into the object and starts the loop (MpSlotObject, MpSlotPlayer),
// the flag bit from the mask. Nothing with the code off or while the object
// is already looping.
void MpRestoreNextPlayerSlot(X86Context& ctx, uint8_t* base);
// The loop's step: the object's pair saved back, the next saved pair put in;
// true while one was found. At the end the flag bit = any run's, the loop
// state cleared, false.
bool MpAdvancePlayerSlot(X86Context& ctx, uint8_t* base);

// Compiled into 0x1FC030 (esi the object, slot +56): as above for players
// with a saved pair or a live player, without a mask. The step also clears
// the words at esp+24 and esp+28 (releasing the held word at esp+28 through
// 0x12350) and sets eax = the object's word +80 when it goes on.
void MpRestorePlayerSlotB(X86Context& ctx, uint8_t* base);
bool MpAdvancePlayerSlotB(X86Context& ctx, uint8_t* base);
