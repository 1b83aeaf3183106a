// Delta-time scaling: the game's per-step rules (multiply by a factor, move a
// fraction toward a target, count frames down, integrate once) re-expressed in
// the real frame time, so that after any number of frames the game state is
// what 60 Hz stepping over the same time gives. Every patch reads s = 60 x the
// frame time at guest 0x541FA8 and leaves the game's arithmetic alone at 60
// Hz (RunsAt60Hz, tested first: one multiplication and one comparison).
//
// The patches are rows of GuestFunctionTable around or in place of a game
// routine (below), or host calls the translated code of one routine makes at a
// fixed point of its body (patches/game_entries.h). All of them run on the
// game-loop thread; their maps and records have no locks.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// ------------------------------------------------------------ common rules

// One correction into [-pi, pi]: x > pi gives x - 2 pi, x < -pi gives x + 2 pi.
float WrapAngle(float x);

// Turning toward `target`: the gap d = wrap(target - current) shrinks by the
// per-step `damping` compounded s times, by at most `maxStep`; returns the new
// wrapped angle.
float TurnTowardByDelta(float current, float target, float damping, float maxStep, float s);

// ------------------------------------------------------------ table entries

// 0x1AD1A0: the velocity [this+0x4C..0x54] times s while the game routine
// runs, then given back.
void ScaleVelocityForCall(X86Context& ctx, uint8_t* base);
// 0x24BEC0 (this-call, the f32 step; pops 8): the follow point eased toward
// its target with the step compounded, in place of the game routine off 60 Hz.
void SmoothFollowByDelta(X86Context& ctx, uint8_t* base);
// 0x24C600 and 0x255780: after the game routine turned the heading, the turn
// is redone from the old heading with the damping compounded s times.
void SmoothTurnByDelta(X86Context& ctx, uint8_t* base);
void SmoothTurnByDeltaVariant(X86Context& ctx, uint8_t* base);
// 0x24B880 and 0x24BA90: the rate argument converted to its compounded value
// before the game routine.
void ConvertRateByDelta24B880(X86Context& ctx, uint8_t* base);
void ConvertRateByDelta24BA90(X86Context& ctx, uint8_t* base);
// 0x243BB0: the four eased values redone as s steps after the game routine.
void SmoothValueByDelta(X86Context& ctx, uint8_t* base);
// 0x242240 and 0x242470: remember a part's direction vector (and its step
// since the previous position) for SmoothPartVelocities; then the routine.
void CapturePositionDelta242240(X86Context& ctx, uint8_t* base);
void CapturePositionDelta242470(X86Context& ctx, uint8_t* base);
// 0x2443F0: CountdownByDelta on [this+0x2A4], then the game routine.
void CountdownBeforeCall(X86Context& ctx, uint8_t* base);
// 0x246120: CountdownByDelta on this+0x44, the game routine, then each part's
// velocity smoothed for the frame's length.
void SmoothPartVelocities(X86Context& ctx, uint8_t* base);
// 0x245FB0: the two guest step constants scaled to the frame while the game
// routine moves the part; the part's velocity kept off 60 Hz.
void InterpolatePositionByDelta(X86Context& ctx, uint8_t* base);
// 0x2A7560 (the pad selector, the button mask; result in al): the game's hold
// counters read as 60 Hz ticks while the game routine runs.
void ScaleHoldCountersByDelta(X86Context& ctx, uint8_t* base);
// 0x291B70: a counter step the routine raised, scaled to ticks (at most 64).
void ClampCounterStepByDelta(X86Context& ctx, uint8_t* base);
// 0x2CA020 and 0x2C9B50 (cdecl: output, key A, key B, time): the six values
// between two keys; keys one tick apart step instead of interpolating.
void SubstepAt60Hz(X86Context& ctx, uint8_t* base);
void SubstepAt60HzAngle(X86Context& ctx, uint8_t* base);
// 0xC23B0 (this-call, pops 4) and 0xC3580 (this-call, a direction vector,
// pops 8): an angle turned toward its target for the frame's length, in place
// of the game routine off 60 Hz.
void StepPhysicsByDelta(X86Context& ctx, uint8_t* base);
void StepPhysicsByDeltaVariant(X86Context& ctx, uint8_t* base);
// 0x1CD350: a step shorter than a tick lengthened so a point that a 60 Hz
// step would reach arrives.
void ExtendShortStep(X86Context& ctx, uint8_t* base);
// 0x115A50: after the game routine, an oscillation in state 3 resynchronised
// to whole ticks when frames are shorter than a tick.
void ResyncOscillation(X86Context& ctx, uint8_t* base);
// 0x3899C0: a frame between two adjacent integer keys snapped to one of them.
void SnapFrameBetweenKeys(X86Context& ctx, uint8_t* base);
// 0xA0CD0, 0xA1740, 0xA1C10, 0x268C40: a timer the game restarted during the
// frame kept at whole ticks.
void RoundRenewedTimerA0CD0(X86Context& ctx, uint8_t* base);
void RoundRenewedTimerA1740(X86Context& ctx, uint8_t* base);
void RoundRenewedTimerA1C10(X86Context& ctx, uint8_t* base);
void RoundRenewedTimer268C40(X86Context& ctx, uint8_t* base);
// 0x7ED90: the blend argument compounded over the object's frame.
void CompoundBlendByDelta(X86Context& ctx, uint8_t* base);

// ------------------------------------------------------------- host helper

// The signed counter at `counterAddress` counted down by the whole ticks of
// this frame: it becomes max(0, n - ticks) + 1, because the game routine that
// follows subtracts 1. At 60 Hz, or once the counter is 0, its accumulator is
// erased. Game-loop thread.
void CountdownByDelta(uint8_t* base, uint32_t counterAddress);

// ------------------------------------------------------------ for tests

// The host state of this unit.
struct DeltaTimeMapSizes {
    size_t objectFrame, decay, countdown, rate;
};
DeltaTimeMapSizes DeltaTimeAccumulatorSizes();
// The accumulator of `object` in each map, or a negative value when absent.
float ObjectFrameAccumulator(uint32_t object);
float DecayAccumulator(uint32_t object);
float CountdownAccumulator(uint32_t object);
float RateAccumulator(uint32_t object);
// A hold-counter record (pad 0-3, counter 0-7).
struct HoldCounterRecord {
    uint16_t previousRaw = 0;
    uint16_t ticks = 0;
    float accumulator = 0.0f;
    uint8_t edge = 0;
};
HoldCounterRecord HoldCounter(unsigned pad, unsigned counter);
// The part-pair vectors (slot 0 or 1).
struct PartVectors {
    float stepDelta[3];
    float capturedDirection[3];
    float offset[3];
};
PartVectors PartPairVectors(unsigned slot);
// Empties every map, record and vector.
void ResetDeltaTimeScaling();
