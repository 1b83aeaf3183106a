// Counters, timers, object owners, pads and spawned objects: small hooks
// that each make one game routine aware of more than two players. Two
// counter routines change a count only when a game patch armed them; a
// countdown block done by the host; which live player an object was made
// for and re-making its held resource for that player; which controller
// port belongs to the player an object acts for, and which player pressed a
// button; a spawned object recorded for its creator and handed over once;
// and a game routine skipped while the code is on.
//
// Game-loop thread only, no locks; every guest access goes through the
// checked accessor.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// One-shot permissions for one counter change each: the player-slot patch's
// two PlayerCreateFlags under the names the counter hooks give them (one
// object each), set before the game's player creation (0x8E690) and the end
// of a creation (0x8E9A0) run.
extern bool& MpCounterIncrementArmed;
extern bool& MpCounterDecrementArmed;

// The owner recorded by the latest MpRecordObjectOwner (0 none).
extern uint32_t MpCurrentOwner;
// The controller port (0-3) of the player latest recorded by
// MpRecordPlayerPad, or its link's port number, or -1; and that player.
extern int32_t MpPadSlot;
extern uint32_t MpPadPlayer;
// A player whose controller link word +16 the game set to 0 for a while (0
// none) and the value it held.
extern uint32_t MpPadRestorePlayer;
extern int32_t MpPadRestoreValue;
// The port found by the latest successful MpAnyPlayerPressed, -1 at first:
// the pause patch's MpPausingPlayer under the name the search gives it (one
// object; the pause menu's opening sets it back to -1).
extern int32_t& MpPressedPadSlot;

// The timer block's four countdowns: f32 time at these offsets, the u32 id
// word 4 bytes after each.
constexpr uint32_t kMpTimerOffsets[4] = {0, 8, 20, 28};
constexpr uint32_t kMpTimerExpired = 0xFFFFFFFF;

// The controller port of the controller link record `link`: k when its word
// +16 names controller record k (0x541A68 + 44 k, k 0-3), else its word +20
// (any value); -1 for no link.
int32_t MpControllerPort(const uint8_t* base, uint32_t link);

// Rows of 0x22D250 and 0x22D260 (this-call on a counter block of 12-byte
// records {value, maximum, count}, one argument: the record index; esp + 8
// always). Each consumes its permission; with the code off or the permission
// armed the count grows by 1 (eax its address), respectively shrinks by 1
// unless 0 (eax its address, ecx its value); otherwise nothing changes.
void MpCounterIncrement(X86Context& ctx, uint8_t* base);
void MpCounterDecrement(X86Context& ctx, uint8_t* base);

// Compiled into 0x1A3EA0, 0x1A8B20, 0x1B7C90, 0x1E70C0 and 0x1EC200 in place
// of their countdown block ([ecx] the timer block, the f32 step at esp+4):
// with the code on, each positive countdown loses the step, stopping at 0
// with its id word kMpTimerExpired; true. False with the code off (the
// routine counts down itself).
bool MpStepObjectTimers(X86Context& ctx, uint8_t* base);

// Row of 0x23F7F0 (this-call on the object, one argument: a holder word's
// address): the held player, when the code is on and it is live, becomes
// MpCurrentOwner and the object's owner (else 0, also recorded); then the
// game routine.
void MpRecordObjectOwner(X86Context& ctx, uint8_t* base);

// Compiled into 0x223D90 (esi the object): when the object's recorded owner
// is live and differs from the owner index of its held resource (+340), a
// new held pair is made for the owner (0x2E0E0 into esp+32/+36, then 0xCD080)
// and put in; the old second word (+344) is released through 0x12350.
void MpApplyObjectOwner(X86Context& ctx, uint8_t* base);

// Compiled into 0x250DB0 ([esi] the object): the word at esp+8 becomes the
// index of the object's live recorded owner, else (code on) of the live
// player its link +128 names when the record at +132 is live; else nothing.
void MpOwnerPlayerIndex(X86Context& ctx, uint8_t* base);

// Compiled into 0x1AEC20 (ecx the object, [eax+20] the player): for a live
// player records its id word for the object (MpPadOwnerMap), its port in
// MpPadSlot and the player in MpPadPlayer.
void MpRecordPlayerPad(X86Context& ctx, uint8_t* base);

// Compiled into 0x1AEE60 (edi the object): puts back a controller link word
// the game cleared (MpPadRestorePlayer), then with the code on gives edx the
// id word recorded for the object.
void MpApplyPlayerPad(X86Context& ctx, uint8_t* base);

// Compiled into the translated 0x8E690 right after the call that made a new
// object (eax; esi the creator): with the code on, eax not 0 and the word at
// esp+44 not 0, eax = 0x2CB460(new object), recorded as the creator's
// spawned object (or the record erased when 0).
void MpRecordSpawnedObject(X86Context& ctx, uint8_t* base);

// The spawned object recorded for `creator`, the record removed; 0 when
// there is none or it is no longer what the creator's holder (+48) points
// at. Called by the player-slot patch at the end of a creation and by the
// translated 0x8F870. Game-loop thread.
uint32_t MpTakeSpawnedObject(uint32_t creator);

// Row of 0x31C720: with the code on returns at once (esp + 4), else the game
// routine.
void MpSkipWhenExtendedA(X86Context& ctx, uint8_t* base);

// MpAnyPlayerPressed as the extended multiplayer does it (the game patches'
// entry of that name runs it once InstallExtendedMultiplayer has installed
// it): whether a player from index
// `firstIndex` up to MpPlayerCount - 1 has any of `buttonMask` in its port's
// button word (0x5355A8 + 40 port, ports 0-3); the first such port goes into
// MpPressedPadSlot. Does not test the code (its callers do). Game-loop
// thread.
bool MpFindPlayerPress(uint32_t firstIndex, int32_t buttonMask);
