// Player-slot tick states and nested updates. The player objects' movement
// routine (guest 0x84E50) works on one 60 Hz step's displacement: each active
// player object gets a slot that gathers its frame time; on frames that
// complete no tick the routine is skipped while the movement made meanwhile
// is collected, and the completing frame runs it with the collected start as
// one step. Companion hooks bind, activate, feed and free the slots, and one
// limits a push applied inside a nested update.
//
// Slots and globals are the game-loop thread's; NestedUpdateDepth is each
// guest thread's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/x86_context.h"

// One slot, 32 bytes.
struct PlayerTickSlot {
    uint32_t object;  // player object (guest address); 0 = free
    float time;       // seconds gathered
    float start[3];   // collected start position
    uint8_t captured; // the start position was captured
    uint8_t replayed; // the deferred call was replayed
    uint8_t unused16[2];
    int32_t skipped; // calls skipped
    uint8_t active;
    uint8_t unused1D[3];
};
static_assert(sizeof(PlayerTickSlot) == 32);
static_assert(offsetof(PlayerTickSlot, start) == 0x08 && offsetof(PlayerTickSlot, captured) == 0x14 &&
              offsetof(PlayerTickSlot, replayed) == 0x15 && offsetof(PlayerTickSlot, skipped) == 0x18 &&
              offsetof(PlayerTickSlot, active) == 0x1C);

constexpr uint32_t kPlayerTickSlotCount = 4;
extern PlayerTickSlot PlayerTickSlots[kPlayerTickSlotCount];

// True while the game routine 0x80BA0 runs (its skipped movement calls add to
// the collected start).
extern bool PlayerDeltaCapture;
// (PlayerReplayDepth, read inside 0x84E50, is declared in patches/game_entries.h.)
// This guest thread's depth of nested updates (0x87760).
extern thread_local int32_t NestedUpdateDepth;

// A tick: the slot runs the movement once this much time has gathered.
constexpr float kPlayerTickSeconds = 0.016665667f;

// Player object fields used: position +0x04, previous position +0xD0, the
// address of its frame-time float +0x60.
constexpr uint32_t kPlayerPositionOffset = 0x04;
constexpr uint32_t kPlayerPreviousPositionOffset = 0xD0;
constexpr uint32_t kPlayerFrameTimeOffset = 0x60;

// ----------------------------------------------------------------- entries

// 0x84E50, around the movement routine (cdecl; esp+4 = address of the player
// object's pointer). Skipped calls pop 4 and give eax 0.
void UpdatePlayerSlotStateByDelta(X86Context& ctx, uint8_t* base);
// 0x76DE0, before: binds the object [ecx+4] to its slot, else the first free,
// else slot 0 (object, time 0, flags 0, inactive).
void SelectPlayerSlotStateBind(X86Context& ctx, uint8_t* base);
// 0x6D700, before: with [ecx+0x5C] = 2, resets and activates the slot of the
// object [ecx+4] (own or first free; none: nothing).
void ActivatePlayerSlot(X86Context& ctx, uint8_t* base);
// 0x76B20, before (one f32 time): the slot of [ecx+4] gathers the time (1/60
// when it is not positive).
void SelectPlayerSlotStateAccumulate(X86Context& ctx, uint8_t* base);
// 0x76A70, before: frees the slot of [ecx+4] (active byte and collected start
// kept).
void SelectPlayerSlotStateFree(X86Context& ctx, uint8_t* base);
// 0x80BA0, around: PlayerDeltaCapture while the routine runs.
void RunWithDeltaFlag(X86Context& ctx, uint8_t* base);
// 0x87760, around: this thread's NestedUpdateDepth + 1 while the routine runs.
void RunWithNestedUpdateCounter(X86Context& ctx, uint8_t* base);
// 0x76FD0, around: inside a nested update, a push against the move direction
// (dot <= 0, taken before the routine) leaves the body's velocity at
// [[ecx+4]+0x1C..0x24] as it was.
void ClampMoveStepInNestedUpdate(X86Context& ctx, uint8_t* base);

// ------------------------------------------------------------ for tests

// Frees every slot and clears the globals and this thread's depth.
void ResetPlayerTickSlots();
