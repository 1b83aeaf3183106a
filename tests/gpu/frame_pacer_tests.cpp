// Frame pacing: the counter conversion, the pacer's deadline chaining and
// backlog cap on an injected clock, the real sleeps (never early, also
// without a timer), the thread timer's slack, and the frame-rate limit.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <thread>
#include <vector>

#include "gpu/frame_pacer.h"
#include "gpu/frame_rate_target.h"

namespace {

constexpr int64_t kPeriod = 16'666'667;
constexpr int64_t kMs = 1'000'000;

// The injected clock: `now`, and a sleep that records its deadline and
// wakes `oversleep` ns after it (or at once when it is already past).
struct FakeClock {
    int64_t now = 0;
    int64_t oversleep = 0;
    std::vector<std::pair<int, int64_t>> sleeps; // mode, deadline
};
FakeClock gFake;

int64_t FakeNow() {
    return gFake.now;
}
void FakeSleep(int mode, int64_t deadline) {
    gFake.sleeps.push_back({mode, deadline});
    if (gFake.now < deadline) gFake.now = deadline + gFake.oversleep;
}

class PacerMaths : public testing::Test {
protected:
    void SetUp() override {
        gFake = {};
        SetFramePacerHooks(&FakeNow, &FakeSleep);
    }
    void TearDown() override { SetFramePacerHooks(nullptr, nullptr); }
};

} // namespace

TEST(NowNs, CounterConversionTable) {
    struct Case {
        int64_t counter, frequency, ns;
    };
    const Case cases[] = {
        {3, 24'000'000, 125}, // 41 x 3 + 6 / 3
        {24'000'000, 24'000'000, 1'000'000'000},
        {1, 24'000'000, 41}, // 41.67 truncated
        {5, 10'000'000, 500},
        {10'000'000, 10'000'000, 1'000'000'000},
        {7, 3'579'545, 1955}, // 7 x 10^9 / 3,579,545 = 1955.56
        {3'579'545LL * 1000 + 1, 3'579'545, 1'000'000'000'000LL + 279},
        {1, 1'000'000'000, 1},
        {0, 3'579'545, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CounterToNs(c.counter, c.frequency), c.ns) << c.counter << " at " << c.frequency;
    // The generic path agrees with 128-bit arithmetic far past 64-bit products.
    const int64_t large = int64_t(1) << 52;
    EXPECT_EQ(CounterToNs(large, 3'579'545), int64_t((__int128(large) * 1'000'000'000) / 3'579'545));
    const int64_t a = NowNs(), b = NowNs();
    EXPECT_LE(a, b);
}

TEST_F(PacerMaths, AWakeUpLateBy300MicrosecondsShortensTheNextPeriod) {
    FramePacer pacer; // last = 0
    gFake.oversleep = 300'000;
    pacer.Wait(2);
    ASSERT_EQ(gFake.sleeps.size(), 1u);
    EXPECT_EQ(gFake.sleeps[0], (std::pair {2, kPeriod}));
    EXPECT_EQ(pacer.lateness, 300'000);
    EXPECT_EQ(pacer.last, kPeriod + 300'000);
    gFake.oversleep = 0;
    pacer.Wait(2);
    // The next deadline is the previous one plus one period: 0.3 ms less sleep.
    EXPECT_EQ(gFake.sleeps[1].second, 2 * kPeriod);
    EXPECT_EQ(gFake.sleeps[1].second - (kPeriod + 300'000), kPeriod - 300'000);
    EXPECT_EQ(pacer.lateness, 0);
}

TEST_F(PacerMaths, ArrivingFortyMillisecondsLateSkipsTheSleepAndCarriesOnePeriod) {
    FramePacer pacer;
    gFake.now = kPeriod + 40 * kMs;
    gFake.oversleep = 0;
    pacer.Wait(0);
    ASSERT_EQ(gFake.sleeps.size(), 1u);
    EXPECT_EQ(gFake.sleeps[0].second, gFake.now); // the deadline is now: no sleep
    EXPECT_EQ(pacer.lateness, kPeriod);           // 40 ms behind, one period carried
    // The carried period is paid back at once: the next frame does not sleep either.
    pacer.Wait(0);
    EXPECT_EQ(gFake.sleeps[1].second, gFake.now);
    EXPECT_EQ(pacer.lateness, 0);
    // Then the pacer is back on its period.
    pacer.Wait(0);
    EXPECT_EQ(gFake.sleeps[2].second, kPeriod + 40 * kMs + kPeriod);
}

TEST_F(PacerMaths, ACarriedBacklogPlusAnOversleepAreBothPaidBack) {
    FramePacer pacer;
    gFake.now = 100 * kMs;
    gFake.oversleep = 0;
    pacer.Wait(1);
    EXPECT_EQ(pacer.lateness, kPeriod);
    gFake.now += 5 * kMs; // a frame of work
    gFake.oversleep = 200'000;
    pacer.period = 10 * kMs;
    pacer.Wait(1);
    // remaining = 10 - 16.67 + (100 - 105) ms < 0: no sleep, at most one (new) period carried.
    EXPECT_EQ(gFake.sleeps[1].second, 105 * kMs);
    EXPECT_EQ(pacer.lateness, 10 * kMs);
}

TEST(PacerSleeps, EverySleepReturnsNoEarlierThanItsDeadline) {
    const auto check = [](bool withTimer) {
        if (!withTimer) FailThreadTimerCreationForTesting();
        for (int mode : {0, 1, 2}) {
            for (int64_t ahead : {int64_t(0), int64_t(300'000), 2 * kMs}) {
                const int64_t deadline = NowNs() + ahead;
                switch (mode) {
                case 0: HybridSleepUntil(deadline); break;
                case 1: YieldingSleepUntil(deadline); break;
                default: TimerSleepUntil(deadline); break;
                }
                EXPECT_GE(NowNs(), deadline) << "mode " << mode << (withTimer ? "" : " without a timer");
            }
        }
        const int64_t start = NowNs();
        SleepFor(1'500'000);
        EXPECT_GE(NowNs() - start, 1'500'000);
        const int64_t before = NowNs();
        SleepFor(0);
        SleepFor(-5);
        EXPECT_LT(NowNs() - before, 50 * kMs); // no sleep at all (generous for a loaded machine)
    };
    std::thread([&] { check(true); }).join();
    std::thread([&] { check(false); }).join();
}

TEST(PacerSleeps, ARealPacerKeepsItsPeriodOnAverage) {
    std::thread([] {
        FramePacer pacer;
        pacer.period = 5 * kMs;
        const int64_t start = NowNs();
        for (int i = 0; i < 20; ++i) pacer.Wait(2);
        const int64_t elapsed = NowNs() - start;
        // Deadlines chain: 20 periods, never less (lateness only delays).
        EXPECT_GE(elapsed, 20 * 5 * kMs - kMs);
        EXPECT_GE(pacer.last, start + 20 * 5 * kMs - kMs);
    }).join();
}

TEST(PacerSleeps, TheThreadTimerSetsTheTimerSlackToOneNanosecond) {
    std::thread([] {
        const int before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        EXPECT_GT(before, 1); // the default slack of a thread
        TimerSleepUntil(NowNs() + 100'000);
        EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
    }).join();
    std::thread([] {
        FailThreadTimerCreationForTesting();
        const int before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        TimerSleepUntil(NowNs() + 100'000);
        EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), before); // no timer, slack untouched
    }).join();
}

TEST(FrameRateLimit, UncappedTable) {
    struct Case {
        int refresh, fps;
        bool vsync, uncapped;
    };
    const Case cases[] = {
        {60, 300, false, true},                            // cap 241, target 241
        {60, 300, true, false},                            // VSync lowers the target to 60
        {360, 240, false, false},                          // cap 361
        {360, 361, false, true},  {0, 241, true, true},    // unknown refresh: VSync cannot lower it
        {144, 240, false, false}, {241, 500, false, true}, // cap 242
        {241, 241, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFrameRateUncappedAt(c.refresh, c.fps, c.vsync), c.uncapped)
            << c.refresh << " Hz, FPS " << c.fps << (c.vsync ? ", VSync" : "");
}
