// Game routines that advance an object by one 60 Hz step per call, run at 60
// Hz steps whatever the frame rate: a whole object update replayed zero to
// four times a frame with its visible position interpolated between the last
// two steps, routines skipped until a tick has accumulated, and per-object
// stamps in real time so that a state that lasted a number of 60 Hz frames
// lasts as long at any rate.
//
// Every record is host state keyed by a guest address, touched only on the
// game-loop thread (no locks). The frame time s comes from guest 0x541FA8;
// the stamps and staleness tests use the frame values PaceGuestFrame
// publishes (GuestFrameDeltaTime, GuestFrameTimeTotal in base/process_state.h).
#pragma once

#include <cstdint>

#include <absl/container/flat_hash_map.h>

#include "runtime/x86_context.h"

// -------------------------------------------------------------- records

// The record of one object updated at a fixed rate.
struct FixedRateState {
    uint32_t subObject = 0;   // the object's sub-object when the record was (re)started
    double stampTime = 0.0;   // GuestFrameTimeTotal at the last call
    double accumulator = 1.0; // ticks toward the next step
    float previous[3] = {};   // position after the step before the last
    float current[3] = {};    // position after the last step
    float shown[3] = {};      // position last written to the object
    bool flagsHeld = false;   // a flags word is held back until the next step
    uint32_t heldFlags = 0;
};

// The object whose update RunObjectUpdateAtFixedRate last handled (0 at the
// start of every call) and the steps it ran then.
extern uint32_t ReplayedObject;
extern uint32_t ReplayedStepCount;

// ----------------------------------------------------------------- entries

// Runs the object update of the calling this-call (object in ecx, the f32 step
// U at esp+4) at 60 Hz steps: `update` then `post` per step, `preExtra` (may
// be null) before every step after the first, at most 4 steps per call, each
// with the step U / s on a copy of the caller's registers; then writes the
// position interpolated between the last two steps. `subObjectOffset` is
// where the object keeps its sub-object (its flags word at +0x1C); with
// `holdFlag` a call without a step holds that word back with bit 0 cleared
// until the next step. Returns true when it handled the call (and then popped
// it: esp + 8); false when the caller must run the game routine itself (no
// sub-object, U or s not positive, or 60 Hz without a live record).
// Game-loop thread.
bool RunObjectUpdateAtFixedRate(X86Context& ctx, uint8_t* base, uint32_t subObjectOffset, GuestFunction* update,
                                GuestFunction* post, GuestFunction* preExtra, bool holdFlag);

// 0x24B6F0 and 0x2549F0 (this-call, the f32 step): the two object updates
// through RunObjectUpdateAtFixedRate (sub-object at +0x9C, resp. +0xA8),
// else the game routine.
void RunUpdateAtFixedRate(X86Context& ctx, uint8_t* base);
void RunUpdateAtFixedRateA8(X86Context& ctx, uint8_t* base);
// 0x24B5F0, 0x2546B0, 0x24C190 (this-call, one argument): skipped (esp + 8)
// for the object just handled, which ran them inside its steps (0x24C190 only
// when no step ran); else the game routine.
void SkipReplayedUpdate(X86Context& ctx, uint8_t* base);
void SkipReplayedUpdate2546B0(X86Context& ctx, uint8_t* base);
void SkipReplayedExtraUpdate(X86Context& ctx, uint8_t* base);
// 0x178850 and 0x178AD0 (this-call, one argument): run once a whole tick has
// accumulated for the object (the fraction kept), else skipped (esp + 8);
// the object's record goes once bit 0 of its byte +12 is set.
void RunAtTickRate178850(X86Context& ctx, uint8_t* base);
void RunAtTickRate178AD0(X86Context& ctx, uint8_t* base);
// 0x75B70 (this-call, f32 step): a state change to 4 waits (the word at +0x1C
// goes back to 3) until a tick's time has passed; then the game routine.
void HoldStateForOneTick(X86Context& ctx, uint8_t* base);
// 0x75390: the game routine, then the object's hold record is forgotten.
void ForgetHeldState(X86Context& ctx, uint8_t* base);
// 0x9FA10: publishes the word at [ecx+0x28] as the stamp key while the game
// routine runs.
void PublishStampKey(X86Context& ctx, uint8_t* base);
// 0x2704F0: stamps the published key with now; then the game routine.
void StampObjectUpdateTime(X86Context& ctx, uint8_t* base);
// 0x995C0: while the game routine runs, the object's word +0x3E8 is the
// recent value when its key (+0x58) was stamped within 200 ms.
void RunWithRecentObjectStamp(X86Context& ctx, uint8_t* base);
// 0x374A60 (the object at esp+4): the recent object gets bit 3 of its word
// +0x14 while the game routine runs; the bit is given back afterwards.
void FlagRecentObject(X86Context& ctx, uint8_t* base);
// 0x7EED0: records the sample of the object at esp+4 (time, step esp+24,
// flag from [esp+20], vector at [esp+12]); then the game routine.
void RecordObjectSample(X86Context& ctx, uint8_t* base);

// The host calls compiled into 0x260670, 0x260B40 and 0x72730
// (UpdateTimedObjectState, GateObjectStepPerTick, ApplyObjectSample) are
// declared in patches/game_entries.h.

// The maps the code placed in 0x8CE10 (an object's whole-tick accumulator:
// its sub-step runs only once a whole tick has accumulated) and 0x72AC0 (an
// object's record, by guest address) read. Game-loop thread.
absl::flat_hash_map<uint32_t, float>& SubStepTickAccumulators();
absl::flat_hash_map<uint32_t, uint32_t>& ObjectRecordLookup();

// ------------------------------------------------------------ for tests

// The record of `object`, or null.
const FixedRateState* FindFixedRateState(uint32_t object);
// Empties every map and host value of the fixed-rate updates.
void ResetFixedRateUpdates();
