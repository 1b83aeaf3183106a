// Always-on corrections of game routines that misbehave or crash on this
// platform, or that other patches need instrumented: the allocator's endless
// trap, field clears after four routines, one routine skipped once, a state
// setter called before a routine, the movie overlay's colours, a timer
// trigger, a snap to a step, a range flag, numbered calls with a
// once-per-frame routine, the 11:11:10 normal packing, group member kinds,
// a field scaled by the frame time, and two bodies compiled into game
// routines (a widened segment, a velocity from movement). The motion fixes
// are in motion_safety.h, the stage fixes in stage_fixes.h.
//
// Every hook runs on the game threads; the host state here is the game-loop
// thread's (unlocked) unless stated.
#pragma once

#include <cstdint>

#include "patches/patch_conventions.h"
#include "runtime/x86_context.h"

// ------------------------------------------------------------ host state

// The serial of the latest call of the numbered routine 0x269E90, and the
// serial of the one running now (0 outside it).
extern uint32_t CallSerial;
extern uint32_t ActiveCallSerial;

// What 0x27250 last ran for an object: the game's frame word and the call
// serial it ran in.
struct FrameCallStamp {
    uint32_t frame;
    uint32_t serial;
};
using FrameCallMap = ObjectStateMap<FrameCallStamp, 4096>;
extern FrameCallMap RunOncePerFrameStamps;

// The kind a group member had when its group was updated with its members'
// kinds switched on (0x17C130), until the group forgets them (0x17C1C0).
extern absl::flat_hash_map<uint32_t, uint32_t> RecordedMemberKinds;

// Guest data the fixes read.
constexpr uint32_t kStateSetterWord = 0x0057DE20; // function the routine 0xBF050 needs called first
constexpr uint32_t kMovieOverlayRootWord = 0x00544F3C;
constexpr uint32_t kTimerThresholdAddress = 0x0046B86C; // f32
constexpr uint32_t kTimerRecordWord = 0x00541FA4;
constexpr uint32_t kSnapScaleAddress = 0x004F96D0;     // f32 k
constexpr uint32_t kSnapStepAddress = 0x004F9988;      // f32, the step is k x this
constexpr uint32_t kGameFrameWord = 0x0054DDB8;        // u32 the game counts its frames in
constexpr uint32_t kMemberKindOffsetWord = 0x0055F4D8; // offset of a member's kind word
constexpr uint32_t kMemberKindTable = 0x004E50F0;      // 15 x 24 bytes {u32 flags, -, u32 kind}
constexpr uint32_t kMemberKindCount = 15;
constexpr uint32_t kMemberKindEntrySize = 24;
constexpr uint32_t kAppliedKindWord = 0x0057DE04;

// The exit code the program ends with after the game reached its
// uninitialised-deallocator trap.
constexpr int kDeallocatorTrapExitCode = 1;

// ----------------------------------------------------------------- hooks
// Each takes the guest-call shape and wraps (runs the game routine's
// translated body) or replaces the routine at its address.

// 0x2B1A00, replacement: the game reached its uninitialised-deallocator trap,
// which never returns. Logs "Not initialized m_eDealloctor" (level 3) and
// ends the program through the exit's save steps (configuration and
// pipeline cache saved) with exit code 1. Does not return.
[[noreturn]] void GuardUninitialisedDeallocator(X86Context& ctx, uint8_t* base);

// Wrappers that clear one field of ecx (as on entry) after the routine:
// 0x226B00 the byte at +8, 0x1715B0 the byte at +24, 0xC0DC0 the u32 at +52;
// 0x173A20 clears its second stack argument before the routine instead.
void ClearFieldAfterCall_226B00(X86Context& ctx, uint8_t* base);
void ClearFieldAfterCall_1715B0(X86Context& ctx, uint8_t* base);
void ClearFieldAfterCall_C0DC0(X86Context& ctx, uint8_t* base);
void ClearFieldAfterCall_173A20(X86Context& ctx, uint8_t* base);

// 0x1E5A0, replacement: while SkipNextCallFlag (game_entries.h) is set it is
// cleared and the call returns at once, popping its return address and three
// arguments; otherwise the game routine runs.
void SkipOnceFlag(X86Context& ctx, uint8_t* base);

// 0xBF050, wrapper: when the guest word at 0x57DE20 names a function F, F is
// called four times on the current registers with the stack arguments
// (9, 2), (10, 5), (11, 6), (12, 0), its two words removed after each call;
// then the routine.
void CallStateSetterBeforeRoutine(X86Context& ctx, uint8_t* base);

// 0x59430, wrapper: the movie overlay's colour record ([[[0x544F3C]+0x10]+0x58],
// when all three words are set) gets its colours 254.0, its offsets 0, the
// packed colour 0xFEFEFEFE and bit 0 of +0x64 cleared; CoordCentreFlag
// (game_menu_flags.h) is set around the routine.
void RefreshMovieOverlayColours(X86Context& ctx, uint8_t* base);

// 0x1F89B0, wrapper: an object whose timer (+740) reached the threshold
// (0x46B86C) in state 1 (+68) sets the pending record's byte +20 and calls its
// slot 7 with (1, 0), unless that record is already in state 1; then the
// routine with ecx = the object.
void TriggerOnTimerThreshold(X86Context& ctx, uint8_t* base);

// 0x309F90, replacement: eax = the first stack argument; pops the return
// address only.
void ReturnFirstArgument(X86Context& ctx, uint8_t* base);

// 0x114650, wrapper: the f32 second stack argument v, at c = k v just below
// a multiple s of the step (s - c in [0, 0.05)), becomes (s + 0.01) / k; the
// multiple is rounded half away from zero. Then the routine.
void SnapValueToStep(X86Context& ctx, uint8_t* base);

// 0x252EA0, wrapper: after the routine, an object (ecx on entry) in state 2
// (+252) with both flag bits 0x404 (+156) outside its radius gets flag 0x20.
void FlagOutOfRange(X86Context& ctx, uint8_t* base);

// 0x269E90, wrapper: numbers its calls (CallSerial); ActiveCallSerial holds
// the number during the routine, 0 after.
void NumberRoutineCalls(X86Context& ctx, uint8_t* base);

// 0x27250 (cdecl: object, record), wrapper: inside a numbered call with a
// negative f32 at record + 4, an object runs at most once per game frame
// (0x54DDB8) and numbered call; a repeat returns at once with eax = the
// object. Otherwise the routine.
void RunOncePerFrameForObject(X86Context& ctx, uint8_t* base);

// 0x2CFF30 (cdecl: format, destination, source, count, stride), wrapper:
// format 4 packs count vectors of three f32 into 11:11:10 words (x and y
// times 1023 in bits 0-10 and 11-21, z times 511 in bits 22-31, each
// truncated toward zero and clamped; NaN packs as 0), eax 4. Other formats:
// the routine.
void PackNormalsNormPacked3(X86Context& ctx, uint8_t* base);
// One packed word, as the wrapper writes it.
uint32_t PackNormPacked3(float x, float y, float z);

// 0x17C130 and 0x17C1C0, wrappers on a group (ecx): record or forget its
// members' kinds (RecordedMemberKinds), and keep the routine from setting
// two flag bits of the members' children that were clear before it.
void RecordMemberKinds(X86Context& ctx, uint8_t* base);
void ForgetMemberKinds(X86Context& ctx, uint8_t* base);
// 0x17A5C0, wrapper: for a member with a recorded kind whose kind is now
// that of kind-table entry 10, the guest word 0x57DE04 holds the recorded
// kind during the routine.
void ApplyRecordedKind(X86Context& ctx, uint8_t* base);

// 0x17E290, wrapper: the f32 at ecx + 72 is scaled by min(1, 60 x the f32
// first stack argument) (1 when that is not positive) for the routine and
// put back after, unless the scale is within 0.0001 of 1.
void ScaleFieldByFrameTime(X86Context& ctx, uint8_t* base);

// Forgets the serials, the stamps and the recorded kinds. For tests.
void ResetGameFixes();
