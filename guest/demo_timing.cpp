#include "guest/demo_timing.h"

#include <bit>
#include <cstring>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "patches/game_entries.h"
#include "runtime/game_data.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

namespace {

constexpr float kWalkerSpeed = 120.0f; // units a second: 2 per 60 Hz step
constexpr uint32_t kWalkingFlag = 2;   // bit 1 of the sub-object's flags: set by a step
constexpr uint32_t kSubFlagsOffset = 0x1C;
constexpr uint32_t kPositionOffset = 4;
constexpr uint32_t kSubObjectOffset = 0x9C;
constexpr uint32_t kUpdateModeOffset = 0x17C;
constexpr uint32_t kPostCallsOffset = 0x180;
constexpr uint32_t kExtraCallsOffset = 0x184;
constexpr uint32_t kUpdateCallsOffset = 0x188;
constexpr uint32_t kTimedByteOffset = 8;
constexpr uint32_t kTimedLostOffset = 12;
constexpr uint8_t kTimedByteFull = 248;
constexpr uint8_t kTimedByteLow = 40; // below this the object is given a full byte again
constexpr uint8_t kTimedUnitsPerFrame = 8;
constexpr uint32_t kTimedUnitsPerTick = 8;
constexpr uint32_t kGateEveryFrameOffset = 0x20;
constexpr uint32_t kGatePartOffset = 0x24;
constexpr uint32_t kGatePartStepsOffset = 0x28;
constexpr uint32_t kClockNextSecond = demo::kGameClock + 8;

uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
void Count(uint8_t* base, uint32_t address) {
    GuestStore<uint32_t>(base, address, Word(base, address) + 1);
}

// A this-call from the object loop, with the frame step as its argument.
void CallOnObject(X86Context& ctx, uint8_t* base, uint32_t routine, uint32_t object, float step) {
    const uint32_t ecx = ctx.ecx;
    ctx.ecx = object;
    CallGuestFromGuest(ctx, base, routine, {std::bit_cast<uint32_t>(step)}, GuestConvention::Stdcall);
    ctx.ecx = ecx;
}
// A call of a routine that takes its object in esi.
void CallWithEsi(X86Context& ctx, uint8_t* base, uint32_t routine, uint32_t object) {
    const uint32_t esi = ctx.esi;
    ctx.esi = object;
    CallGuestFromGuest(ctx, base, routine, {}, GuestConvention::Cdecl);
    ctx.esi = esi;
}

} // namespace

void SetUpDemoTiming(uint8_t* base) {
    GuestStore<int32_t>(base, demo::kFrameIntervalWord, 1);
    for (uint32_t factor : demo::kTimeFactors) GuestStore<float>(base, factor, 1.0f);
    std::memset(base + demo::kWalker, 0, demo::kWalkerSize);
    std::memset(base + demo::kWalkerSub, 0, demo::kWalkerSubSize);
    GuestStore<uint32_t>(base, demo::kWalker + kSubObjectOffset, demo::kWalkerSub);
    GuestStore<uint32_t>(base, demo::kWalker + kUpdateModeOffset, 0); // the extra update runs between steps
    std::memset(base + demo::kTickObject, 0, 16);
    std::memset(base + demo::kTimedObject, 0, 16);
    GuestStore<uint8_t>(base, demo::kTimedObject + kTimedByteOffset, kTimedByteFull);
    std::memset(base + demo::kGatedObject, 0, demo::kGatedObjectSize);
    GuestStore<uint32_t>(base, demo::kGatedObject + kGateEveryFrameOffset, 0);
    GuestStore<uint32_t>(base, demo::kGatedObject + kGatePartOffset, demo::kGatedObject + kGatePartOffset);
    GuestStore<double>(base, demo::kGameClock, 0.0);
    GuestStore<uint32_t>(base, kClockNextSecond, 1);
}

void PaceDemoFrame(X86Context& ctx, uint8_t* base, uint32_t framesPerSecond) {
    CallGuestFromGuest(ctx, base, demo::kFrameSetUpRoutine, {framesPerSecond}, GuestConvention::Cdecl);
    CallGuestFromGuest(ctx, base, demo::kMainLoopTickRoutine, {}, GuestConvention::Cdecl);
}

void UpdateDemoTimedObjects(X86Context& ctx, uint8_t* base) {
    const float step = GuestLoad<float>(base, kGuestFrameTimeAddress);
    CallOnObject(ctx, base, demo::kObjectUpdateRoutine, demo::kWalker, step);
    CallOnObject(ctx, base, demo::kObjectPostRoutine, demo::kWalker, step);
    CallOnObject(ctx, base, demo::kObjectExtraRoutine, demo::kWalker, step);
    CallOnObject(ctx, base, demo::kTickRateRoutine, demo::kTickObject, step);
    CallWithEsi(ctx, base, demo::kTimedStateRoutine, demo::kTimedObject);
    CallWithEsi(ctx, base, demo::kGatedStepRoutine, demo::kGatedObject);

    const double clock = GuestLoad<double>(base, demo::kGameClock) + step;
    GuestStore<double>(base, demo::kGameClock, clock);
    const uint32_t second = Word(base, kClockNextSecond);
    if (clock < second) return;
    GuestStore<uint32_t>(base, kClockNextSecond, second + 1);
    LogInfo("Demo",
            "Game second {}: time {:.6f} s, frames {}, rate {}, frame time {:.6f}, walker {:.3f}, updates {}, post {}, "
            "extra {}, ticked {}, timed ticks {}, gated {}, every frame {}",
            second, clock, Word(base, demo::kFrameCounter), GuestLoad<int32_t>(base, demo::kFrameRateWord), step,
            GuestLoad<float>(base, demo::kWalker + kPositionOffset), Word(base, demo::kWalker + kUpdateCallsOffset),
            Word(base, demo::kWalker + kPostCallsOffset), Word(base, demo::kWalker + kExtraCallsOffset),
            Word(base, demo::kTickObject), Word(base, demo::kTimedObject + kTimedLostOffset) / kTimedUnitsPerTick,
            Word(base, demo::kGatedObject), Word(base, demo::kGatedObject + kGatePartStepsOffset));
}

double DemoGameSeconds(const uint8_t* base) {
    return GuestLoad<double>(base, demo::kGameClock);
}

// The game's frame set-up: stores the game's own rate, then (compiled in) the
// host's target.
void sub_0x00057270(X86Context& ctx, uint8_t* base) {
    GuestStore<uint32_t>(base, demo::kFrameRateWord, GuestArg(ctx, base, 0));
    UpdateFrameRateTarget(ctx, base);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x00057270, sub_0x00057270)

// The walker's update: one step of `step` seconds at its speed; a step sets
// the sub-object's walking flag.
void sub_0x0024B6F0(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float step = std::bit_cast<float>(GuestArg(ctx, base, 0));
    const uint32_t x = o + kPositionOffset;
    GuestStore<float>(base, x, GuestLoad<float>(base, x) + kWalkerSpeed * step);
    const uint32_t sub = Word(base, o + kSubObjectOffset);
    if (sub) GuestStore<uint32_t>(base, sub + kSubFlagsOffset, Word(base, sub + kSubFlagsOffset) | kWalkingFlag);
    Count(base, o + kUpdateCallsOffset);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x0024B6F0, sub_0x0024B6F0)

// The two routines the object loop runs after an update: they count.
void sub_0x0024B5F0(X86Context& ctx, uint8_t* base) {
    Count(base, ctx.ecx + kPostCallsOffset);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x0024B5F0, sub_0x0024B5F0)

void sub_0x0024C190(X86Context& ctx, uint8_t* base) {
    Count(base, ctx.ecx + kExtraCallsOffset);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x0024C190, sub_0x0024C190)

// A routine meant for one call per 60 Hz tick: counts its calls.
void sub_0x00178850(X86Context& ctx, uint8_t* base) {
    Count(base, ctx.ecx);
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x00178850, sub_0x00178850)

// The timed state: the host's real-time step of the byte (compiled in), then
// the routine's own per-frame decrement; the units the byte lost are counted.
void sub_0x00260670(X86Context& ctx, uint8_t* base) {
    const uint32_t at = ctx.esi + kTimedByteOffset;
    if (GuestLoad<uint8_t>(base, at) < kTimedByteLow) GuestStore<uint8_t>(base, at, kTimedByteFull);
    const uint8_t before = GuestLoad<uint8_t>(base, at);
    UpdateTimedObjectState(ctx, base);
    const uint8_t stepped = GuestLoad<uint8_t>(base, at);
    const uint8_t after = stepped > kTimedUnitsPerFrame ? stepped - kTimedUnitsPerFrame : 0;
    GuestStore<uint8_t>(base, at, after);
    const uint32_t lost = ctx.esi + kTimedLostOffset;
    GuestStore<uint32_t>(base, lost, Word(base, lost) + before - after);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x00260670, sub_0x00260670)

// The gated step: the object's per-tick step and its second part's step, each
// only when the host's gate (compiled in) lets it run.
void sub_0x00260B40(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.esi;
    if (GateObjectStepPerTick(o, false)) Count(base, o);
    const bool everyFrame = Word(base, o + kGateEveryFrameOffset) == 0;
    if (GateObjectStepPerTick(Word(base, o + kGatePartOffset), everyFrame)) Count(base, o + kGatePartStepsOffset);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x00260B40, sub_0x00260B40)
