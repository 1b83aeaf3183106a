/*
 * Holds frames to a steady rate: a pacer turns its period, last wake-up and carried lateness into
 * a deadline, and one of three loops sleeps until the clock reaches it. Each loop reads the clock
 * again after a sleep or yield, so an early wake-up just goes round once more. The timer belongs
 * to the thread, while the two hooks are process-wide atomics that only the pacer consults.
 */
#include "gpu/frame_pacer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "gpu/timer_resolution.h"
#include "os/os.h"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kTimerUnitNs = 100; // the waitable timer's due time counts 100 ns units
constexpr int64_t kCounter24MHz = 24'000'000;
constexpr int64_t kCounter10MHz = 10'000'000;
// SleepFor never asks for more than a day at once.
constexpr int64_t kLongestSleepMs = 86'400'000;
constexpr int64_t kLongestSleepNs = kLongestSleepMs * kNsPerMs;

std::atomic<PacerClock> gClock {nullptr};
std::atomic<PacerSleep> gSleep {nullptr};

// The calling thread's timer, made on first use; `created` is set even when
// making it failed, so a failure is not retried on every sleep.
struct ThreadTimer {
    os::TimerHandle handle = os::kNoTimer;
    bool created = false;
    bool failCreation = false;
    ~ThreadTimer() { os::CloseTimer(handle); }
};
thread_local ThreadTimer tTimer;

os::TimerHandle ThreadTimerHandle() {
    if (!tTimer.created) {
        tTimer.created = true;
        if (!tTimer.failCreation) tTimer.handle = os::CreateHighResolutionTimer();
    }
    return tTimer.handle;
}

// Rounds up: 250 by 100 gives (250 + 99) / 100 = 3. From zero down plain division does so already,
// as it truncates towards zero: -150 by 100 gives -1.
int64_t CeilDiv(int64_t value, int64_t divisor) {
    return value <= 0 ? value / divisor : (value + divisor - 1) / divisor;
}

// Sleeps on the thread's timer for ceil(ns / 100) units. A timer that cannot
// be armed returns at once: the caller's loop reads the clock and tries again.
void SleepOnTimer(os::TimerHandle timer, int64_t ns) {
    if (os::SetTimerRelative(timer, CeilDiv(ns, kTimerUnitNs) * kTimerUnitNs)) os::WaitForTimer(timer);
}

void SleepWithMode(int mode, int64_t deadline) {
    switch (mode) {
    case static_cast<int>(PacerMode::Hybrid): HybridSleepUntil(deadline); break;
    case static_cast<int>(PacerMode::Yielding): YieldingSleepUntil(deadline); break;
    case static_cast<int>(PacerMode::Timer): TimerSleepUntil(deadline); break;
    default: break; // any other mode does not sleep
    }
}

int64_t PacerNow() {
    PacerClock clock = gClock.load(std::memory_order_relaxed);
    return clock ? clock() : NowNs();
}

} // namespace

int64_t CounterToNs(int64_t counter, int64_t frequency) {
    if (frequency == kCounter24MHz) return counter * 41 + (counter * 2) / 3;
    if (frequency == kCounter10MHz) return counter * 100;
    // Whole seconds are split off first because counter x 10^9 would overflow 64 bits beyond about
    // 9.2 x 10^9 ticks.
    return (counter / frequency) * kNsPerSecond + ((counter % frequency) * kNsPerSecond) / frequency;
}

int64_t NowNs() {
    return CounterToNs(os::QueryPerformanceCounter(), os::QueryPerformanceFrequency());
}

FramePacer::FramePacer() : last(PacerNow()) {
}

void FramePacer::Wait(int mode) {
    const int64_t now = PacerNow();
    // With a period of 16,666,667, a lateness of 200,000 and 10,000,000 spent since the last
    // wake-up, 6,466,667 remain. Below zero the deadline has passed and the target becomes now.
    const int64_t remaining = period - lateness + (last - now);
    const int64_t target = now + std::max<int64_t>(remaining, 0);
    EnsureTimerResolution();
    PacerSleep sleep = gSleep.load(std::memory_order_relaxed);
    if (sleep) sleep(mode, target);
    else SleepWithMode(mode, target);
    const int64_t after = PacerNow();
    last = after;
    // A frame 40,000,000 behind carries only 16,666,667, so a long stall is not followed by a rush
    // of unpaced frames.
    lateness = (after - target) + (remaining < 0 ? std::min(period, -remaining) : 0);
}

int64_t PacerSpinMarginNs() {
    return static_cast<int64_t>(std::ceil(EnsureTimerResolution() * kNsPerMs));
}

void HybridSleepUntil(int64_t deadline) {
    const int64_t margin = PacerSpinMarginNs();
    for (;;) {
        const int64_t now = NowNs();
        if (now >= deadline) return;
        const int64_t coarse = deadline - now - margin;
        if (coarse < 0) break;
        const os::TimerHandle timer = ThreadTimerHandle();
        if (timer == os::kNoTimer) continue; // no timer: spin
        if (coarse > 0) SleepOnTimer(timer, coarse);
    }
    // Fine phase: yield while the rest exceeds what one yield took.
    int64_t yieldCost = 0;
    for (;;) {
        const int64_t now = NowNs();
        if (now >= deadline) return;
        // Another yield would likely overshoot, so the rest is spent reading the clock: after a
        // yield of 5,000 ns, the last 5,000 are spun. The cost starts at 0, so the first round
        // yields.
        if (yieldCost > 0 && deadline - now <= yieldCost) continue;
        const int64_t before = NowNs();
        os::YieldThread();
        yieldCost = NowNs() - before;
    }
}

void YieldingSleepUntil(int64_t deadline) {
    const int64_t wake = deadline - PacerSpinMarginNs();
    for (;;) {
        const int64_t now = NowNs();
        if (now >= deadline) return;
        const int64_t gap = wake - now;
        const os::TimerHandle timer = ThreadTimerHandle();
        if (gap < 1) os::YieldThread();
        else if (timer != os::kNoTimer) SleepOnTimer(timer, gap);
        else SleepFor(gap);
    }
}

void TimerSleepUntil(int64_t deadline) {
    for (;;) {
        const int64_t now = NowNs();
        if (now >= deadline) return;
        const os::TimerHandle timer = ThreadTimerHandle();
        if (timer == os::kNoTimer) SleepFor(deadline - now);
        else SleepOnTimer(timer, deadline - now);
    }
}

void SleepFor(int64_t duration) {
    const int64_t start = NowNs();
    int64_t end = start;
    if (duration >= 1)
        end = duration > std::numeric_limits<int64_t>::max() - start ? std::numeric_limits<int64_t>::max()
                                                                     : start + duration;
    for (;;) {
        const int64_t now = NowNs();
        if (now >= end) return;
        const int64_t left = end - now;
        // Testing the cap first keeps CeilDiv from adding to a value near the 64-bit maximum.
        // 1,500,000 ns asks for 2 ms; more than a day takes further rounds.
        const int64_t ms = left > kLongestSleepNs ? kLongestSleepMs : CeilDiv(left, kNsPerMs);
        os::SleepForNs(ms * kNsPerMs);
    }
}

// The built-in sleeps read NowNs() directly, so a replaced clock needs a replaced sleep too, or
// deadlines would be on a different time scale.
void SetFramePacerHooks(PacerClock clock, PacerSleep sleep) {
    gClock.store(clock);
    gSleep.store(sleep);
}

void FailThreadTimerCreationForTesting() {
    tTimer.failCreation = true;
}
