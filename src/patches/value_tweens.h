// Fractional steps of the game's timed value tweens. The game advances small
// tween objects once a frame by a step count (1.0 at 60 Hz): the bit tweens
// add a per-step integer to the raw bits of their target float (so the value
// grows or shrinks geometrically), the float tweens a per-step float. Above
// 60 Hz the game passes steps below 1, which its routines cannot take: the
// single-value bit tween gathers them into whole steps, the three-value one
// carries the fraction of each value's bit increment, and a tween whose
// duration ends inside a frame gets the rest of its last step.
//
// Tween object (guest): +0x04 owner (its byte +2 enables the done signal),
// +0x10 started byte, +0x14 address of the word that receives bit 0 at the
// end, +0x18 target float (or three floats), +0x1C elapsed steps, +0x20
// duration in steps, +0x24/+0x28/+0x2C per-step rate of each value (i32 bits
// or f32; 0 = idle).
//
// The host maps are the game-loop thread's (no locks); each is emptied whole
// before it would pass 4096 entries.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

constexpr uint32_t kTweenOwnerOffset = 0x04;
constexpr uint32_t kTweenStartedOffset = 0x10;
constexpr uint32_t kTweenSignalOffset = 0x14;
constexpr uint32_t kTweenTargetOffset = 0x18;
constexpr uint32_t kTweenElapsedOffset = 0x1C;
constexpr uint32_t kTweenDurationOffset = 0x20;
constexpr uint32_t kTweenRateOffset = 0x24; // then +0x28, +0x2C
constexpr uint32_t kTweenOwnerSignalByte = 2;

// The bit range: bits (as i32) at or above kTweenCeilingBits are above 1.5
// and clamp to 1.5 (kTweenClampBits); at or below kTweenFloorBits the value
// reached zero.
constexpr int32_t kTweenCeilingBits = 0x3FC00001;
constexpr int32_t kTweenClampBits = 0x3FC00000;
constexpr int32_t kTweenFloorBits = 0x003FFFFE;

// The x86 conversion of a float to a 32-bit integer with truncation
// (cvttss2si / fistp with chop): NaN and values outside the i32 range give
// 0x80000000. Defined for every input.
int32_t TruncateToInt32(double value);
// The bits of the float at guest `address` plus `n`, wrapping as the game's
// 32-bit add does; stored back, and returned as i32.
int32_t AddToFloatBits(uint8_t* base, uint32_t address, int32_t n);

// ----------------------------------------------------------------- entries

// 0x316BC0, whole replacement of the single-value bit tween's step (this-call,
// f32 step count; pops 8; eax 1 while running, 0 when ended). A step of 1 or
// more runs TweenStep with it; a smaller one is gathered per tween until a
// whole step is there (the remainder kept), which then runs TweenStep with 1.
void StepTweenByDelta(X86Context& ctx, uint8_t* base);
// 0x3167D0, whole replacement of the three-value bit tween's step, same shape;
// steps below 1 advance each value by its carried fraction (TweenFraction3).
void StepTween3ByDelta(X86Context& ctx, uint8_t* base);
// 0x315220 and 0x316240, after the float tweens' steps (one value, three
// values): a tween that ended inside a frame of step a < 1 gets the rest of
// its last step, m = min(a, max(0, duration - 0.0001 - elapsed before)),
// times its float rate(s).
void FixPartialStepByDelta(X86Context& ctx, uint8_t* base);
void FixPartialStep3ByDelta(X86Context& ctx, uint8_t* base);

// ----------------------------------------------------------- host helpers

// The single-value bit tween's work for the tween in ecx and the step at
// esp+4: 1 while it runs, 0 when it ended (then the done signal is given).
// Reads no return slot and pops nothing.
uint32_t TweenStep(X86Context& ctx, uint8_t* base);
// A fractional step `step` of the single-value bit tween `tween` whose target
// float is at `target`: the carried fraction of rate x step, its whole part
// added to the bits; clamps at 1.5, and a falling value that reaches zero
// loses its target address.
void TweenFraction(uint8_t* base, uint32_t tween, uint32_t target, float step);
// The same for one value of a three-value tween, keyed by its rate field; a
// falling value that reaches zero becomes 0.0.
void TweenFraction3(uint8_t* base, uint32_t value, uint32_t rate, float step);

// ------------------------------------------------------------ for tests

// Entries in the two maps, and emptying them.
size_t TweenAccumulatorCount();
size_t TweenFractionCount();
void ResetValueTweens();
