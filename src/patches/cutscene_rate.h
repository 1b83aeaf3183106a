// The cutscene frame rate. The game's real-time cutscenes run at 30 frames a
// second (a frame interval of two 60 Hz ticks). With CutsceneFramerate
// (section Video) at Original that stays; at Unlocked a cutscene runs at the
// full frame rate: the interval is one tick, the cutscene's clock and logic
// still advance at the cutscene rate (guest 0x448150) in real time, and its
// animation keys are evaluated at fractional frames, never blended across a
// camera cut. Also owns the process-wide cutscene flag other code reads.
//
// The cutscene code runs on the game's threads; the thread-local flags follow
// the guest thread that sets them, the accumulators are the game-loop
// thread's.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/x86_context.h"

// --------------------------------------------------------------- game data

constexpr uint32_t kGuestCutsceneRate = 0x00448150;  // f32 frames a second of cutscene logic
constexpr uint32_t kGuestCutsceneFrame = 0x0054D498; // f32 the current cutscene frame
// The cutscene object's frame counter (u32 at +0x48 of the object in esi of
// 0x228740) and its logic state word (+0x28 of ecx of 0x2280D0).
constexpr uint32_t kCutsceneCounterOffset = 0x48;
constexpr uint32_t kCutsceneLogicStateOffset = 0x28;
constexpr uint32_t kCutsceneLogicStateRunning = 2;

// A cutscene key list (read only): u32 count at +0x0C, u32 address of its
// 40-byte entries at +0x10. An entry: u32 type (kind = type & 0xFFFFFF00),
// u32 channel (low 16 bits), f32 start frame +0x14, f32 end frame +0x18, u32
// key count +0x1C, u32 key stride +0x20, u32 keys +0x24; a key begins with
// f32 frame, f32 value.
constexpr uint32_t kKeyListCountOffset = 0x0C;
constexpr uint32_t kKeyListEntriesOffset = 0x10;
constexpr uint32_t kKeyEntrySize = 40;
constexpr uint32_t kKeyEntryStartOffset = 0x14;
constexpr uint32_t kKeyEntryEndOffset = 0x18;
constexpr uint32_t kKeyEntryCountOffset = 0x1C;
constexpr uint32_t kKeyEntryStrideOffset = 0x20;
constexpr uint32_t kKeyEntryKeysOffset = 0x24;

// -------------------------------------------------------------- host state

// True from the start of a cutscene until its object is destroyed. Written on
// the game's threads by the cutscene start and BeginCutscene (true) and
// EndCutscene (false); read by the frame-rate target and the pacing, the
// world-stretch and pause-menu patches and by the presence thread. An atomic
// byte used with relaxed loads and stores: a stale read only delays a
// cosmetic change by one frame, but a plain byte would be a data race.
extern std::atomic<bool> CutsceneActive;

// The fractions carried between frames by the unlocked cutscene clock and by
// the logic throttle; both 0 at every cutscene start. Game-loop thread.
extern float CutsceneFrameAccumulator;
extern float CutsceneLogicAccumulator;

// Set by the key evaluation at 0x22BBE0 (unlocked only) when a camera cut lies
// at the evaluated frame; read by the track routine 0x22A240. This guest
// thread's.
extern thread_local bool CutsceneKeyJump;
// True while 0x22A240 runs with CutsceneFramerate Unlocked. This guest
// thread's.
extern thread_local bool CutsceneUnlockedScope;

// Whether CutsceneFramerate is Unlocked (read at every use). Any thread.
bool CutsceneRateUnlocked();

// ----------------------------------------------------------------- entries

// 0x228740, around the game's cutscene routine: sets CutsceneActive and this
// thread's InCutsceneRoutine (the sound library's cutscene sound names follow
// it), runs the routine, clears InCutsceneRoutine; the routine's result stays.
void BeginCutscene(X86Context& ctx, uint8_t* base);

// 0x2293E0, whole replacement of the cutscene object's deleting destructor
// (this-call, flags in the one stack argument): clears CutsceneActive, runs
// the destructor body 0x229250 on this, frees the object through 0x37E229
// when bit 0 of the flags is set; eax = this, esi kept, pops 8.
void EndCutscene(X86Context& ctx, uint8_t* base);

// 0x2280D0, before the cutscene logic step (this-call, one f32 step): at
// Unlocked with [ecx+0x28] = 2 the step runs once 1/rate seconds of steps
// have gathered, else the call is skipped (pops 8, eax untouched).
void ThrottleCutsceneLogic(X86Context& ctx, uint8_t* base);

// 0x22A240, around the track evaluation: this thread's CutsceneUnlockedScope
// is (CutsceneFramerate is Unlocked) while it runs, false afterwards.
void RunWithUnlockedCutsceneFlag(X86Context& ctx, uint8_t* base);

// 0x379D20, around the key interpolation (cdecl: key A address, key B
// address, f32 frame; result on the x87 stack). Inside an unlocked track
// evaluation, a frame between two whole frames covered by the keys is
// evaluated at both whole frames and blended, unless the keys lie one frame
// apart across a cut; otherwise the routine runs unchanged.
void InterpolateCutsceneKeyframe(X86Context& ctx, uint8_t* base);

// 0x23950, before the routine that fires the keys of a list (key list at
// esp+8, f32 frame at esp+12): the frame is truncated to a whole frame when a
// cut lies at frame - 1, frame or frame + 1. Any setting.
void FireCutsceneKeysAcrossFrames(X86Context& ctx, uint8_t* base);

// Whether the key list at guest `keyList` has a value jump (a camera cut)
// between two keys one frame apart at frame `frame`. Reads guest memory
// through GuestMemoryBase; also called by translated code. Any guest thread.
bool FindCutsceneKeyAtFrame(uint32_t keyList, float frame);

// The code compiled into the game's routines (the cutscene start 0x2290E0,
// the cutscene routine 0x228740, 0x22A540, 0x22B840, 0x22BBE0, 0x22A240 and
// the key tests of 0x1127B0, 0x8D360, 0xA7C60, 0xD2890, 0x103D60) is
// declared in patches/game_entries.h.

// ------------------------------------------------------------ for tests

// Clears CutsceneActive, both accumulators and the calling thread's flags.
void ResetCutsceneRate();
