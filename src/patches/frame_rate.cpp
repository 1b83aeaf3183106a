/*
 * Paces the game's main loop and computes its frame time. UpdateFrameRateTarget turns the settings
 * into a rate and a tick cap in guest memory; PaceMainLoopTick reads them, waits for the next tick
 * or measures the frame, then writes the frame time and the counters and timers that follow from
 * it. UncappedFrameRate chooses between the two ways, and MeasuredFrameRate feeds the last
 * measured rate back into the target. Clock, sleep, yield and refresh rate go through hooks that
 * can replace the real ones.
 */
#include "patches/frame_rate.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "config/config.h"
#include "d3d/device_state_entries.h"
#include "gpu/frame_pacer.h"
#include "gpu/frame_rate_target.h"
#include "gpu/timer_resolution.h"
#include "os/os.h"
#include "patches/game_entries.h"
#include "runtime/game_data.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

bool UncappedFrameRate = false;
// Stays 0 until the first unlimited tick; until then UpdateFrameRateTarget uses the computed
// target instead.
uint32_t MeasuredFrameRate = 0;

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr double kMsPerSecond = 1000.0;
constexpr double kTickCapSpanMs = 50.0;       // the tick cap: the frames of 50 ms
constexpr double kLongestFrame = 0.05;        // seconds an unlimited frame may count
constexpr double kLongestCutsceneFrame = 1.0; // the same in a cutscene
// Keeps 1 / dt finite when two ticks read the same clock value.
constexpr double kShortestFrame = 1e-6;
constexpr uint32_t kCutsceneRate = 30; // an unlocked cutscene never runs below this rate
constexpr int kLowestFpsOption = 15;   // what ComputeFrameRateTarget makes of FPS <= 0

// Tick numbers are not stored, only times. They are worked out again from the epoch with the
// current rate, so a change of rate between frames needs no conversion.
struct PacingState {
    bool started = false;
    int64_t epochNs = 0; // the first tick; never changed
    int64_t prevNs = 0;  // the previous tick
    MainLoopTimingHooks hooks;
};

PacingState& State() {
    static PacingState state;
    return state;
}

LogOnce gNoFrameRateTold;

int RefreshRate() {
    const PacingState& s = State();
    return s.hooks.refreshRate ? s.hooks.refreshRate() : GameWindowRefreshRate();
}

void SleepUntil(int64_t deadline) {
    const PacingState& s = State();
    if (s.hooks.sleepUntil) {
        s.hooks.sleepUntil(deadline);
        return;
    }
    EnsureTimerResolution();
    HybridSleepUntil(deadline);
}

void YieldSlice() {
    const PacingState& s = State();
    if (s.hooks.yield) s.hooks.yield();
    else os::YieldThread();
}

// The index of the 1/rate s tick that holds `t`, counted from the epoch:
// exact in 64-bit integers however long the run.
int64_t TickIndex(int64_t t, int64_t rate) {
    // Whole seconds and the remainder are multiplied apart, which keeps the products small. At
    // rate 60 a span of 1.5 s gives 60 + 30 = tick 90.
    const int64_t span = t - State().epochNs;
    return rate * (span / kNsPerSecond) + rate * (span % kNsPerSecond) / kNsPerSecond;
}

// The first nanosecond of tick `k` (rounded up).
int64_t TickStart(int64_t k, int64_t rate) {
    // Rounding up matters: at rate 60 tick 1 starts at 16,666,667 ns, which TickIndex maps to 1,
    // while 16,666,666 would still map to tick 0 and the wait would end one tick short.
    return State().epochNs + (k / rate) * kNsPerSecond + ((k % rate) * kNsPerSecond + rate - 1) / rate;
}

} // namespace

int64_t PacingNowNs() {
    const PacingState& s = State();
    return s.hooks.now ? s.hooks.now() : NowNs();
}

// Writes the rate and cap words that PaceMainLoopTick reads. In a cutscene whose rate is not
// unlocked both words are left alone and the limited path is chosen.
void UpdateFrameRateTarget(X86Context&, uint8_t* base) {
    if (CutsceneActive.load(std::memory_order_relaxed) &&
        Config::CutsceneFramerate.ReadValue() != ECutsceneFramerate::Unlocked) {
        UncappedFrameRate = false; // the game's own rate and tick cap stay
        return;
    }
    const int fps = Config::FPS.ReadValue();
    if (fps <= 0)
        gNoFrameRateTold.Warning("*", "FPS {} is not a frame rate; the game runs at {} frames per second", fps,
                                 kLowestFpsOption);
    const int refresh = RefreshRate();
    const bool vsync = Config::VSync.ReadValue();
    const FrameRateTarget target = ComputeFrameRateTarget(refresh, fps, vsync);
    UncappedFrameRate = IsFrameRateUncappedAt(refresh, fps, vsync);
    // Without a limit the last measured rate is the best estimate of the next frame's.
    const uint32_t rate =
        UncappedFrameRate && MeasuredFrameRate != 0 ? MeasuredFrameRate : static_cast<uint32_t>(target.target);
    if (!CutsceneActive.load(std::memory_order_relaxed)) {
        // Rounded up to whole ticks: 30 fps gives 1.5 and so 2, 144 fps gives 7.2 and so 8. Very
        // low rates still get at least 1.
        const double cap = std::ceil(rate / kMsPerSecond * kTickCapSpanMs);
        GuestStore<uint32_t>(base, kGuestFrameRateWord, rate);
        GuestStore<int32_t>(base, kGuestTickCapWord, std::max(1, static_cast<int32_t>(cap)));
    } else {
        const uint32_t cutsceneRate = rate <= kCutsceneRate ? kCutsceneRate : rate;
        GuestStore<uint32_t>(base, kGuestFrameRateWord, cutsceneRate);
        // As many ticks as the rate make one second, the same bound an unlimited cutscene frame
        // has.
        GuestStore<uint32_t>(base, kGuestTickCapWord, cutsceneRate);
    }
}

// Waits or measures, then publishes the frame time and advances the game's timers. The first call
// sets the epoch, so its own elapsed time counts from that moment.
void PaceMainLoopTick(X86Context& ctx, uint8_t* base) {
    PacingState& s = State();
    if (!s.started) {
        s.started = true;
        s.epochNs = PacingNowNs();
        s.prevNs = s.epochNs;
    }
    // A rate of 0 or less would divide by zero in the tick arithmetic.
    int64_t rate = std::max<int32_t>(1, GuestLoad<int32_t>(base, kGuestFrameRateWord));
    const int32_t interval = GuestLoad<int32_t>(base, kGuestFrameIntervalWord);
    int64_t cap = GuestLoad<int32_t>(base, kGuestTickCapWord);

    if (GuestLoad<uint8_t>(base, kGuestTimingResetByte) != 0) {
        GuestStore<uint8_t>(base, kGuestTimingResetByte, 0);
        s.prevNs = PacingNowNs(); // the time since the last tick (a loading screen) is not counted
    }
    // The yield and the frame wait come before the clock is read, so the time they take counts as
    // part of this frame.
    if (GuestLoad<uint8_t>(base, kGuestYieldByte) != 0) YieldSlice();
    if (GuestLoad<uint32_t>(base, kGuestFrameWaitWord) != 0) {
        ctx.esp -= 4; // the game's own call of the wait pushed its return address
        FrameWaitAtTargetRate();
        ctx.esp += 4;
    }

    int64_t ticks = 1;
    double seconds = 0.0;
    double elapsed = 0.0;
    if (UncappedFrameRate) {
        const int64_t now = PacingNowNs();
        elapsed = static_cast<double>(now - s.prevNs) / kNsPerSecond;
        s.prevNs = now;
        const double limit = CutsceneActive.load(std::memory_order_relaxed) ? kLongestCutsceneFrame : kLongestFrame;
        // A long stall is cut to the limit, so the game advances by at most 0.05 s, or 1 s in a
        // cutscene.
        const double dt = elapsed > limit ? limit : std::max(kShortestFrame, elapsed);
        // A frame of 4 ms gives a rate of 250 and, with the 0.05 s limit, a cap of 12.5 rounded up
        // to 13. Both go to guest memory so that the game sees matching values.
        MeasuredFrameRate = static_cast<uint32_t>(std::max<long long>(1, std::llrint(1.0 / dt)));
        GuestStore<uint32_t>(base, kGuestFrameRateWord, MeasuredFrameRate);
        rate = MeasuredFrameRate;
        cap = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(limit * MeasuredFrameRate)));
        GuestStore<int32_t>(base, kGuestTickCapWord, static_cast<int32_t>(cap));
        seconds = dt;
    } else {
        const int64_t k0 = TickIndex(s.prevNs, rate);
        // The deadline lies on the fixed grid from the epoch, not one interval after the last
        // wake-up, so late wake-ups do not add up.
        if (interval > 0 && GuestLoad<uint8_t>(base, kGuestNoWaitByte) == 0) SleepUntil(TickStart(k0 + interval, rate));
        const int64_t now = PacingNowNs();
        // Counts the grid ticks crossed. At rate 60, a frame that starts on a tick and takes 40 ms
        // crosses two and yields 2/60 s. It can be 0 when the wait is off; the clamp below then
        // raises the time to one tick.
        ticks = TickIndex(now, rate) - k0;
        elapsed = static_cast<double>(now - s.prevNs) / kNsPerSecond;
        s.prevNs = now;
        seconds = static_cast<double>(ticks) / static_cast<double>(rate);
    }

    // The frame time: a forced time, else the measured one; clamped to
    // [1, cap] ticks unless the limiter is off and nothing is forced.
    const float forced = GuestLoad<float>(base, kGuestForcedFrameTime);
    float f = forced > 0.0f ? forced : static_cast<float>(seconds);
    if (!UncappedFrameRate || forced > 0.0f) {
        // A cap of 3 at rate 60 allows 0.05 s. A forced time is clamped as well, even without a
        // limiter.
        const double longest = static_cast<double>(cap) / static_cast<double>(rate);
        if (f > longest) f = static_cast<float>(longest);
        else f = std::max(f, static_cast<float>(1.0 / static_cast<double>(rate)));
    }
    GuestStore<float>(base, kGuestFrameTimeAddress, f);
    // Unlike the frame time, the measured value is stored without the clamp.
    GuestStore<float>(base, kGuestElapsedTime, forced > 0.0f ? forced : static_cast<float>(elapsed));

    // The game's own bookkeeping after its timing, in its order.
    GuestStore<int32_t>(base, kGuestWholeTicksWord, static_cast<int32_t>(std::max<int64_t>(1, ticks)));
    const float s1 = f * GuestLoad<float>(base, kGuestTimeFactor1);
    GuestStore<float>(base, kGuestScaledTime1Copy, s1);
    GuestStore<float>(base, kGuestScaledTime1, s1);
    const float s2 = f * GuestLoad<float>(base, kGuestTimeFactor2);
    GuestStore<float>(base, kGuestScaledTime2Copy, s2);
    GuestStore<float>(base, kGuestScaledTime2, s2);
    // Advances once per tick; GateObjectStepPerTick compares this word to allow an object one step
    // per frame.
    GuestStore<uint32_t>(base, kGuestFrameCounterWord, GuestLoad<uint32_t>(base, kGuestFrameCounterWord) + 1);
    if (GuestLoad<uint8_t>(base, kGuestCounterGateByte) == 0) {
        GuestStore<uint32_t>(base, kGuestCounterA, GuestLoad<uint32_t>(base, kGuestCounterA) + 1);
        GuestStore<uint32_t>(base, kGuestCounterB, GuestLoad<uint32_t>(base, kGuestCounterB) + 1);
    }
    const uint8_t stageStopped = GuestLoad<uint8_t>(base, kGuestStageTimerStopByte);
    // The stop byte freezes only the stage timer; the running time below goes on.
    if (stageStopped == 0) GuestStore<float>(base, kGuestStageTimer, GuestLoad<float>(base, kGuestStageTimer) + s2);
    GuestStore<float>(base, kGuestRunningTime, GuestLoad<float>(base, kGuestRunningTime) + s2);
    const float limit = GuestLoad<float>(base, kGuestTimeLimit);
    // Uses the stage timer just advanced, and never goes below 0. Without a positive limit a fixed
    // guest value stands in.
    const float remaining = limit > 0.0f ? std::max(0.0f, limit - GuestLoad<float>(base, kGuestStageTimer))
                                         : GuestLoad<float>(base, kGuestNoLimitRemaining);
    GuestStore<float>(base, kGuestRemainingTime, remaining);

    // Only the low byte of eax carries the result; the upper 24 bits keep what the caller had.
    ctx.eax = (ctx.eax & ~0xFFu) | stageStopped;
    GuestReturnCdecl(ctx);
}

// Reacts to the FPS option alone. The upper bound is the cap computed for FPS 0 without vsync;
// values from 0 to that bound are not written back.
void ClampFpsOption(const IConfigDef* definition) {
    if (definition != &Config::FPS) return;
    const int unlimited = ComputeFrameRateTarget(RefreshRate(), 0, false).cap;
    const int fps = Config::FPS.Value;
    if (fps < 0) Config::FPS.SetValue(0);
    else if (fps > unlimited) Config::FPS.SetValue(unlimited);
}

// Replaces all hooks at once; a hook left empty falls back to the real clock, sleep, yield or
// refresh rate.
void SetMainLoopTimingHooks(const MainLoopTimingHooks& hooks) {
    State().hooks = hooks;
}

// The next tick sets a new epoch, since `started` is false again. The hooks stay installed.
void ResetMainLoopPacing() {
    PacingState& s = State();
    s.started = false;
    s.epochNs = s.prevNs = 0;
    CutsceneActive.store(false, std::memory_order_relaxed);
    UncappedFrameRate = false;
    MeasuredFrameRate = 0;
    gNoFrameRateTold.Reset();
}

TW_GUEST_FUNCTION(0x00056FC0, PaceMainLoopTick)
