// Frame pacing: the nanosecond clock of the render core, the frame limiter
// record FramePacer with its three sleep strategies, and the sleeps
// themselves. Timers and pacers are per thread; nothing here takes a lock.
#pragma once

#include <cstdint>

// Nanoseconds of performance-counter value `counter` at `frequency` ticks a
// second: exact fast paths for 24 MHz (41c + 2c/3) and 10 MHz (100c), else
// (c / f) x 10^9 + ((c mod f) x 10^9) / f, all in integer arithmetic.
int64_t CounterToNs(int64_t counter, int64_t frequency);

// Now, in nanoseconds of the performance counter. Every nanosecond time
// stamp of the render core uses this clock. Any thread.
int64_t NowNs();

// The three sleep strategies of FramePacer::Wait.
enum class PacerMode : int {
    Hybrid = 0,   // timer until the last resolution period, then spinning with yields
    Yielding = 1, // timer until the last resolution period, then yielding
    Timer = 2,    // the thread's high-resolution timer only
};

// A frame limiter: each deadline is the previous one plus a period; a late
// wake-up is paid back on the next wait, and a backlog counts at most one
// period. All values are nanoseconds.
struct FramePacer {
    int64_t period = 16'666'667;
    int64_t lateness = 0; // carried into the next deadline
    int64_t last = 0;     // the last wake-up

    // Period 1/60 s, no lateness, last = now.
    FramePacer();

    // Sleeps until the next deadline with `mode` (0, 1 or 2; any other mode
    // does not sleep) and carries what it overslept, plus a backlog of at
    // most one period, into the next one. The owning thread.
    void Wait(int mode);
};

// Sleeps until NowNs() reaches `deadline`; each returns no earlier.
// Hybrid: the thread's timer until the spin margin before the deadline, then
// spinning with yields while the rest exceeds one yield's cost.
void HybridSleepUntil(int64_t deadline);
// Yielding: the thread's timer (SleepFor without one) until the spin margin
// before the deadline, then yields.
void YieldingSleepUntil(int64_t deadline);
// Timer: the thread's timer (SleepFor without one).
void TimerSleepUntil(int64_t deadline);
// Sleeps at least `duration` ns in whole milliseconds (a duration below 1
// returns at once).
void SleepFor(int64_t duration);

// How far before a deadline the hybrid and yielding sleeps stop using the
// timer: the timer resolution in ns, rounded up (100 ns here; see
// docs/render_core.md for why no larger margin is taken). Any thread.
int64_t PacerSpinMarginNs();

// Test seams: the clock FramePacer::Wait reads and the sleep it calls
// (receiving the mode and the deadline). Null restores the real ones. Tests
// only, with no pacer in use on another thread.
using PacerClock = int64_t (*)();
using PacerSleep = void (*)(int mode, int64_t deadline);
void SetFramePacerHooks(PacerClock clock, PacerSleep sleep);

// Makes the calling thread's timer creation fail (as when the system has no
// timer left), so the sleeps take their fallbacks. Only before the thread's
// first sleep; tests.
void FailThreadTimerCreationForTesting();
