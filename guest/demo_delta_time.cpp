/*
 * Runs a set of small objects through the game's per-step routines and logs their values at each
 * whole second of game time, so that runs at different frame rates can be compared.
 * SetUpDemoDeltaTime must come first: it writes the game constants, clears the objects and gives
 * them their start values. UpdateDemoDeltaTime then steps every object once per frame, using the
 * frame time and a game clock that has already moved past this frame. All counters and marks live
 * in guest memory at kDeltaTimeRecord, not in host variables.
 */
#include "guest/demo_delta_time.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "guest/delta_time_routines.h"
#include "guest/demo_layout.h"
#include "guest/demo_timing.h"
#include "guest/guest_call_site.h"
#include "runtime/game_data.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

using namespace demo_delta_time;

namespace {

// The two doubles come first, at offsets 0 and 8, and the four-byte fields follow from 16 on,
// which keeps each field on its natural alignment.
constexpr uint32_t kFirstHoldClock = demo::kDeltaTimeRecord;      // f64, < 0 before the first held frame
constexpr uint32_t kFiredAfter = demo::kDeltaTimeRecord + 8;      // f64, < 0 until the routine answered true
constexpr uint32_t kNextSecond = demo::kDeltaTimeRecord + 16;     // u32
constexpr uint32_t kLongTicks = demo::kDeltaTimeRecord + 20;      // f32
constexpr uint32_t kHoldFrames = demo::kDeltaTimeRecord + 24;     // u32
constexpr uint32_t kTickFrames = demo::kDeltaTimeRecord + 28;     // u32
constexpr uint32_t kHeldWordOffset = 0x58;                        // pad 0's held buttons
constexpr uint32_t kHoldButton = delta_time::kHoldButtonMasks[0]; // counter 0 of pad 0
constexpr float kTickSeconds = 1.0f / 60.0f;

float F32(const uint8_t* base, uint32_t address) {
    return GuestLoad<float>(base, address);
}
void SetF32(uint8_t* base, uint32_t address, float value) {
    GuestStore<float>(base, address, value);
}

void CallWithEsi(X86Context& ctx, uint8_t* base, uint32_t routine, uint32_t object) {
    // These routines take their object in esi. x86 calling conventions expect that register to
    // survive a call, so the caller's value is put back afterwards.
    const uint32_t esi = ctx.esi;
    ctx.esi = object;
    CallGuestFromGuest(ctx, base, routine, {}, GuestConvention::Cdecl);
    ctx.esi = esi;
}
uint32_t CallOn(X86Context& ctx, uint8_t* base, uint32_t routine, uint32_t object,
                std::initializer_list<uint32_t> args) {
    const uint32_t ecx = ctx.ecx;
    ctx.ecx = object;
    const uint32_t eax = CallGuestFromGuest(ctx, base, routine, args, GuestConvention::Stdcall);
    ctx.ecx = ecx;
    return eax;
}

// The pad as the game counts it: the held button's counter counts the frames
// it has been held (0 once released), and the held word has its bit.
void CountHeldFrames(uint8_t* base, bool held) {
    const uint32_t counter = demo::kHoldObject; // pad 0, counter 0
    const uint16_t frames = GuestLoad<uint16_t>(base, counter);
    // The count stops at 0xFFFF; one more would wrap a 16-bit counter to 0, which means released.
    GuestStore<uint16_t>(base, counter, held ? static_cast<uint16_t>(frames == 0xFFFF ? frames : frames + 1) : 0);
    GuestStore<uint32_t>(base, demo::kHoldObject + kHeldWordOffset, held ? kHoldButton : 0);
}

} // namespace

void SetUpDemoDeltaTime(uint8_t* base) {
    delta_time::WriteGameConstants(base);
    // Clearing has to come before the stores. The position fills 0x48 to 0x53 and the velocity
    // 0x54 to 0x5F, which ends exactly at the cleared size.
    std::memset(base + demo::kThrownObject, 0, 0x60);
    for (uint32_t i = 0; i < 3; ++i) {
        SetF32(base, demo::kThrownObject + 0x48 + 4 * i, kThrownPosition[i]);
        SetF32(base, demo::kThrownObject + 0x54 + 4 * i, kThrownVelocity[i]);
    }
    std::memset(base + demo::kDecayObject, 0, 0x50);
    GuestStore<uint32_t>(base, demo::kDecayObject + delta_time::kDecayStateOffset, delta_time::kDecayState);
    SetF32(base, demo::kDecayObject + 0x48, kDecayStart);
    std::memset(base + demo::kCountdownObject, 0, demo::kCountdownObjectSize);
    GuestStore<int32_t>(base, demo::kCountdownObject + 0x2A4, kCountdownStart);
    std::memset(base + demo::kAnimationObject, 0, 0x20);
    GuestStore<uint16_t>(base, demo::kAnimationObject + 12, kAnimationStart);
    std::memset(base + demo::kTurningObject, 0, demo::kTurningObjectSize);
    // A direction whose heading atan2(-x, -z) is the target.
    SetF32(base, demo::kTurnVector, -std::sin(kTurnTarget));
    SetF32(base, demo::kTurnVector + 4, 0.0f);
    // For the target of 2.0 the vector is about (-0.909, 0, 0.416), and atan2(0.909, -0.416) gives
    // 2.0 again.
    SetF32(base, demo::kTurnVector + 8, -std::cos(kTurnTarget));
    std::memset(base + demo::kHoldObject, 0, demo::kHoldObjectSize);
    std::memset(base + demo::kDeltaTimeRecord, 0, demo::kDeltaTimeRecordSize);
    // Clock values are never negative here, so -1 can stand for "not happened yet"; the zero left
    // by the clearing could not.
    GuestStore<double>(base, kFirstHoldClock, -1.0);
    GuestStore<double>(base, kFiredAfter, -1.0);
    GuestStore<uint32_t>(base, kNextSecond, 1);
}

void UpdateDemoDeltaTime(X86Context& ctx, uint8_t* base) {
    const float step = GuestLoad<float>(base, kGuestFrameTimeAddress);
    const double clock = DemoGameSeconds(base); // after this frame
    const float ticks = step * 60.0f;
    // Only the part beyond one tick is summed: a frame of 1/30 s is 2 ticks and adds 1, while a
    // frame shorter than a tick adds nothing.
    if (ticks > 1.0f) SetF32(base, kLongTicks, F32(base, kLongTicks) + (ticks - 1.0f));
    // The small tolerance absorbs float rounding, since 60 times a stored 1/60 need not be exactly
    // 1.
    if (std::fabs(ticks - 1.0f) < 0.0001f)
        GuestStore<uint32_t>(base, kTickFrames, GuestLoad<uint32_t>(base, kTickFrames) + 1);

    CallWithEsi(ctx, base, demo::kDampedMotionRoutine, demo::kThrownObject);
    CallWithEsi(ctx, base, demo::kDecayRoutine, demo::kDecayObject);
    CallOn(ctx, base, demo::kCountdownRoutine, demo::kCountdownObject, {});
    CallWithEsi(ctx, base, demo::kFrameCounterRoutine, demo::kAnimationObject);
    // The frame time is passed as the raw bits of the float, because guest arguments are 32-bit
    // words; a numeric cast would turn 0.0167 into 0.
    CallOn(ctx, base, demo::kTurnRoutine, demo::kTurningObject, {std::bit_cast<uint32_t>(step), demo::kTurnVector});

    // The hold: the button is down while this frame began within the first
    // kHoldSeconds of game time.
    const bool held = clock - step < kHoldSeconds;
    // Must run before the hold routine below, so that the routine finds this frame already
    // counted. At 30 Hz a frame ending at 2.0 s began at about 1.967 and is still held; the next
    // one is not.
    CountHeldFrames(base, held);
    if (held) {
        GuestStore<uint32_t>(base, kHoldFrames, GuestLoad<uint32_t>(base, kHoldFrames) + 1);
        if (GuestLoad<double>(base, kFirstHoldClock) < 0.0) GuestStore<double>(base, kFirstHoldClock, clock);
    }
    const uint32_t answer = CallOn(ctx, base, demo::kHoldRoutine, demo::kHoldObject, {0, kHoldButton});
    // Only the low byte of eax is tested, as a bool result on x86 need not define the rest. The
    // negative check keeps the first firing. At 60 Hz, a hold first seen at 1/60 s and answered at
    // 30/60 s is recorded as 0.5 s.
    if ((answer & 0xFF) != 0 && GuestLoad<double>(base, kFiredAfter) < 0.0) {
        // The first held frame counts as the hold's first tick.
        GuestStore<double>(base, kFiredAfter, clock - GuestLoad<double>(base, kFirstHoldClock) + kTickSeconds);
    }

    const uint32_t second = GuestLoad<uint32_t>(base, kNextSecond);
    // At most one line is logged per frame. If a long frame takes the clock to 3.2 while second 2
    // is due, second 2 is logged now and second 3 in the next frame, each with the values of its
    // own frame.
    if (clock < second) return;
    GuestStore<uint32_t>(base, kNextSecond, second + 1);
    const uint32_t t = demo::kThrownObject + 0x48;
    LogInfo("Demo",
            "Delta second {}: time {:.6f} s, frames {}, long ticks {:.4f}, tick frames {}, thrown {:.6f} {:.6f} "
            "{:.6f}, decay {:.9g}, "
            "countdown {}, animation {}, heading {:.7f}, hold frames {}, hold fired after {:.6f} s",
            second, clock, GuestLoad<uint32_t>(base, demo::kFrameCounter), F32(base, kLongTicks),
            GuestLoad<uint32_t>(base, kTickFrames), F32(base, t), F32(base, t + 4), F32(base, t + 8),
            F32(base, demo::kDecayObject + 0x48), GuestLoad<int32_t>(base, demo::kCountdownObject + 0x2A4),
            GuestLoad<uint16_t>(base, demo::kAnimationObject + 12), F32(base, demo::kTurningObject + 0x11C),
            GuestLoad<uint32_t>(base, kHoldFrames), GuestLoad<double>(base, kFiredAfter));
}
