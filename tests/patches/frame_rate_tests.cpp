// The frame-rate target and the main loop's pacing on a fake clock whose
// sleep advances it: frame boundaries, frame times, the unlimited mode, the
// cutscene rates, forced times, the timing reset, exact tick counts over a
// long run, the game's bookkeeping, the options clamp and FPS 0 or less.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "config/config.h"
#include "game_records.h"
#include "gpu/frame_pacer.h"
#include "patches/frame_rate.h"
#include "patches/game_entries.h"
#include "runtime/game_data.h"
#include "support/count_occurrences.h"
#include "support/log_capture.h"
#include "support/scoped_setting.h"

using namespace patch_test;

namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kStart = 5 * kSecond; // the fake clock's first reading

// The fake clock: a sleep advances it to the deadline (plus a lateness the
// test may set) and records the deadline.
struct FakeClock {
    int64_t now = kStart;
    int64_t lateness = 0;
    std::vector<int64_t> deadlines;
    int yields = 0;
    int refresh = 60;
    int frameWaits = 0;
};
FakeClock gClock;

int64_t FakeNow() {
    return gClock.now;
}
void FakeSleepUntil(int64_t deadline) {
    gClock.deadlines.push_back(deadline);
    if (gClock.now < deadline) gClock.now = deadline + gClock.lateness;
}
void FakeYield() {
    ++gClock.yields;
}
int FakeRefresh() {
    return gClock.refresh;
}
int64_t PacerNow() {
    return gClock.now;
}
void PacerSleep(int, int64_t) {
    ++gClock.frameWaits;
}

int32_t Int(uint32_t address) {
    return GuestLoad<int32_t>(GuestMemoryBase, address);
}
void SetByte(uint32_t address, uint8_t value) {
    GuestStore<uint8_t>(GuestMemoryBase, address, value);
}

class FrameRate : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        gClock = FakeClock {};
        MainLoopTimingHooks hooks;
        hooks.now = &FakeNow;
        hooks.sleepUntil = &FakeSleepUntil;
        hooks.yield = &FakeYield;
        hooks.refreshRate = &FakeRefresh;
        SetMainLoopTimingHooks(hooks);
        SetFramePacerHooks(&PacerNow, &PacerSleep);
        ResetMainLoopPacing();
        Zero(0x0054DD3C, 0xA0);
        for (uint32_t byte : {kGuestTimingResetByte, kGuestYieldByte, kGuestCounterGateByte}) SetByte(byte, 0);
        SetWord(kGuestFrameWaitWord, 0);
        SetFloat(kGuestForcedFrameTime, 0.0f);
        SetWord(kGuestFrameIntervalWord, 1);
        SetFloat(kGuestTimeFactor1, 1.0f);
        SetFloat(kGuestTimeFactor2, 1.0f);
    }
    void TearDown() override {
        SetMainLoopTimingHooks({});
        SetFramePacerHooks(nullptr, nullptr);
        ResetMainLoopPacing();
    }

    // One frame as the game runs it: `work` ns of the frame's own work, the
    // frame set-up with the game's own rate, then the pacing tick.
    X86Context Frame(int64_t work, uint32_t ownRate = 60) {
        gClock.now += work;
        X86Context ctx = ThreadContext(0);
        SetWord(kGuestFrameRateWord, ownRate);
        UpdateFrameRateTarget(ctx, GuestMemoryBase);
        const uint32_t slot = Call(&PaceMainLoopTick, ctx, {});
        EXPECT_EQ(ctx.esp, slot + 4);
        return ctx;
    }
    // The first tick: sets the epoch at the clock's reading.
    void FirstFrame(uint32_t ownRate = 60) { Frame(0, ownRate); }

    ScopedSetting<decltype(Config::FPS)> fps {Config::FPS, 60};
    ScopedSetting<decltype(Config::VSync)> vsync {Config::VSync, true};
    ScopedSetting<decltype(Config::CutsceneFramerate)> cutscene {Config::CutsceneFramerate,
                                                                 ECutsceneFramerate::Original};
};

// The first nanosecond of tick k at `rate` after the epoch, rounded up.
int64_t Boundary(int64_t k, int64_t rate) {
    return kStart + (k * kSecond + rate - 1) / rate;
}

TEST_F(FrameRate, SixtyOnA144HzDisplayWaitsForEachBoundaryAndCatchesUpAtMostThreeTicks) {
    gClock.refresh = 144;
    FirstFrame();
    EXPECT_EQ(Int(kGuestFrameRateWord), 60);
    EXPECT_EQ(Int(kGuestTickCapWord), 3); // the frames of 50 ms
    EXPECT_FALSE(UncappedFrameRate);
    for (int64_t k = 2; k <= 10; ++k) {
        Frame(3 * kMs);
        EXPECT_EQ(gClock.deadlines.back(), Boundary(k, 60)) << k;
        EXPECT_EQ(gClock.now, Boundary(k, 60));
        EXPECT_EQ(Float(kGuestFrameTimeAddress), float(1.0 / 60)) << k;
        EXPECT_EQ(Int(kGuestWholeTicksWord), 1);
    }
    // A stall of 100 ms: six ticks have passed, the frame counts three.
    Frame(100 * kMs);
    EXPECT_EQ(Int(kGuestWholeTicksWord), 6);
    EXPECT_EQ(Float(kGuestFrameTimeAddress), float(3.0 / 60));
    EXPECT_FLOAT_EQ(Float(kGuestElapsedTime), 0.1f); // unclamped
    // Then on the boundaries again.
    const int64_t k = 17;
    Frame(kMs);
    EXPECT_EQ(gClock.now, Boundary(k, 60));
    EXPECT_EQ(Float(kGuestFrameTimeAddress), float(1.0 / 60));
}

TEST_F(FrameRate, TheHighestFpsWithoutVSyncMeasuresTheFrameInsteadOfWaiting) {
    ScopedSetting f(Config::FPS, 241);
    ScopedSetting v(Config::VSync, false);
    X86Context ctx = ThreadContext(0);
    UpdateFrameRateTarget(ctx, GuestMemoryBase);
    EXPECT_TRUE(UncappedFrameRate);
    EXPECT_EQ(Int(kGuestFrameRateWord), 241); // nothing measured yet: the target
    EXPECT_EQ(Int(kGuestTickCapWord), 13);
    FirstFrame();
    struct Case {
        int64_t work;
        float frameTime;
        int32_t rate, cap;
    } cases[] = {
        {4 * kMs, 0.004f, 250, 13},
        {0, 1e-6f, 1'000'000, 50'000}, // no time at all: 1 microsecond
        {80 * kMs, 0.05f, 20, 1},      // cut to 50 ms
        {3'333'333, 0.003333333f, 300, 15},
    };
    for (const Case& c : cases) {
        Frame(c.work);
        EXPECT_TRUE(gClock.deadlines.empty()) << "an unlimited frame never sleeps";
        EXPECT_FLOAT_EQ(Float(kGuestFrameTimeAddress), c.frameTime) << c.work;
        EXPECT_EQ(Int(kGuestFrameRateWord), c.rate) << c.work;
        EXPECT_EQ(MeasuredFrameRate, uint32_t(c.rate));
        EXPECT_EQ(Int(kGuestTickCapWord), c.cap) << c.work;
        EXPECT_EQ(Int(kGuestWholeTicksWord), 1);
    }
    // The next frame set-up writes the measured rate, not the target.
    SetWord(kGuestFrameRateWord, 60);
    UpdateFrameRateTarget(ctx, GuestMemoryBase);
    EXPECT_EQ(Int(kGuestFrameRateWord), 300);
    EXPECT_EQ(Int(kGuestTickCapWord), 15);
}

TEST_F(FrameRate, VSyncKeepsTheHighestFpsAtTheDisplaysRate) {
    ScopedSetting f(Config::FPS, 241);
    FirstFrame();
    EXPECT_FALSE(UncappedFrameRate);
    EXPECT_EQ(Int(kGuestFrameRateWord), 60);
    Frame(kMs);
    EXPECT_EQ(gClock.now, Boundary(2, 60));
    EXPECT_EQ(Float(kGuestFrameTimeAddress), float(1.0 / 60));
}

TEST_F(FrameRate, AnOriginalRateCutsceneKeepsTheGamesOwnWords) {
    ScopedSetting f(Config::FPS, 241);
    ScopedSetting v(Config::VSync, false);
    FirstFrame();
    CutsceneActive = true;
    SetWord(kGuestTickCapWord, 60); // as the game's cutscene start sets it
    SetWord(kGuestFrameIntervalWord, 2);
    for (int64_t k = 2; k <= 6; k += 2) {
        Frame(kMs, 60);
        EXPECT_FALSE(UncappedFrameRate);
        EXPECT_EQ(Int(kGuestFrameRateWord), 60);
        EXPECT_EQ(Int(kGuestTickCapWord), 60);
        EXPECT_EQ(gClock.now, Boundary(k, 60)) << "two ticks a frame: 30 frames a second";
        EXPECT_EQ(Float(kGuestFrameTimeAddress), float(2.0 / 60));
    }
}

TEST_F(FrameRate, AnUnlockedCutsceneAtAnUnlimitedRateAcceptsFramesUpToASecond) {
    ScopedSetting f(Config::FPS, 241);
    ScopedSetting v(Config::VSync, false);
    ScopedSetting c(Config::CutsceneFramerate, ECutsceneFramerate::Unlocked);
    CutsceneActive = true;
    X86Context ctx = ThreadContext(0);
    UpdateFrameRateTarget(ctx, GuestMemoryBase);
    EXPECT_TRUE(UncappedFrameRate);
    EXPECT_EQ(Int(kGuestFrameRateWord), 241); // both words the rate
    EXPECT_EQ(Int(kGuestTickCapWord), 241);
    FirstFrame();
    Frame(250 * kMs);
    EXPECT_FLOAT_EQ(Float(kGuestFrameTimeAddress), 0.25f);
    EXPECT_EQ(Int(kGuestFrameRateWord), 4);
    EXPECT_EQ(Int(kGuestTickCapWord), 4); // ceil(1 s x 4)
    Frame(2 * kSecond);
    EXPECT_FLOAT_EQ(Float(kGuestFrameTimeAddress), 1.0f);
    EXPECT_EQ(Int(kGuestFrameRateWord), 1);
    // The next set-up: a measured rate of 30 or less counts as 30.
    UpdateFrameRateTarget(ctx, GuestMemoryBase);
    EXPECT_EQ(Int(kGuestFrameRateWord), 30);
    EXPECT_EQ(Int(kGuestTickCapWord), 30);
}

TEST_F(FrameRate, AForcedFrameTimeIsClampedToOneToCapTicks) {
    FirstFrame();
    struct Case {
        float forced, frameTime;
    } cases[] = {{0.5f, float(3.0 / 60)}, {0.001f, float(1.0 / 60)}, {0.03f, 0.03f}};
    for (const Case& c : cases) {
        SetFloat(kGuestForcedFrameTime, c.forced);
        Frame(kMs);
        EXPECT_EQ(Float(kGuestFrameTimeAddress), c.frameTime) << c.forced;
        EXPECT_EQ(Float(kGuestElapsedTime), c.forced); // the forced time as given
    }
    // Unlimited: a forced time is clamped too, to the measured rate's span.
    ScopedSetting f(Config::FPS, 241);
    ScopedSetting v(Config::VSync, false);
    SetFloat(kGuestForcedFrameTime, 0.5f);
    Frame(10 * kMs);
    EXPECT_EQ(Float(kGuestFrameTimeAddress), float(5.0 / 100)); // rate 100, cap 5
}

TEST_F(FrameRate, AResetRequestForgetsTheTimeSinceTheLastTick) {
    FirstFrame();
    Frame(kMs);
    gClock.now += 5 * kSecond; // loading
    SetByte(kGuestTimingResetByte, 1);
    Frame(0);
    EXPECT_EQ(Byte(kGuestTimingResetByte), 0);
    EXPECT_EQ(Float(kGuestFrameTimeAddress), float(1.0 / 60));
    EXPECT_EQ(Int(kGuestWholeTicksWord), 1);
    EXPECT_LT(Float(kGuestElapsedTime), 0.02f);
    // The epoch stayed: the frame ended on a boundary of the first tick's.
    EXPECT_LT((gClock.now - kStart) * 60 % kSecond, 60);
}

TEST_F(FrameRate, YieldAndFrameWaitBytesAreHonoured) {
    FirstFrame();
    SetByte(kGuestYieldByte, 1);
    SetWord(kGuestFrameWaitWord, 0x00123456);
    Frame(kMs);
    Frame(kMs);
    EXPECT_EQ(gClock.yields, 2);
    EXPECT_EQ(gClock.frameWaits, 2);
    SetByte(kGuestYieldByte, 0);
    SetWord(kGuestFrameWaitWord, 0);
    Frame(kMs);
    EXPECT_EQ(gClock.yields, 2);
    EXPECT_EQ(gClock.frameWaits, 2);
    // No wait at all with the no-wait byte or an interval of 0.
    const size_t sleeps = gClock.deadlines.size();
    SetByte(kGuestNoWaitByte, 1);
    Frame(kMs);
    SetByte(kGuestNoWaitByte, 0);
    SetWord(kGuestFrameIntervalWord, 0);
    Frame(kMs);
    EXPECT_EQ(gClock.deadlines.size(), sleeps);
}

TEST_F(FrameRate, At144HzTicksAreExactlyTheElapsedTimeAndNoDeadlineIsEarly) {
    ScopedSetting f(Config::FPS, 144);
    ScopedSetting v(Config::VSync, false);
    gClock.refresh = 165;
    gClock.lateness = 37'000; // every wake-up a little late
    FirstFrame();
    int64_t ticks = Int(kGuestWholeTicksWord);
    uint32_t seed = 12345;
    for (int frame = 0; frame < 100'000; ++frame) {
        seed = seed * 1'103'515'245u + 12'345u;
        const int64_t work = (seed >> 8) % (9 * kMs); // 0 to 9 ms: some frames take two ticks
        Frame(work);
        ticks += Int(kGuestWholeTicksWord);
    }
    // Every tick of the elapsed time counted once, none twice.
    EXPECT_EQ(ticks, (gClock.now - kStart) * 144 / kSecond);
    int64_t previous = 0;
    for (size_t i = 0; i < gClock.deadlines.size(); ++i) {
        const int64_t k = (gClock.deadlines[i] - kStart) * 144 / kSecond;
        // The first nanosecond at or after the start of a tick: never early,
        // never a nanosecond later; one tick on at least.
        ASSERT_EQ(gClock.deadlines[i], Boundary(k, 144)) << i;
        ASSERT_GT(k, previous) << i;
        previous = k;
    }
}

TEST_F(FrameRate, TheGamesBookkeepingFollowsTheFrameTime) {
    struct Case {
        uint8_t counterGate, stageStopped;
        float limit, stageBefore, remaining;
    } cases[] = {
        {0, 0, 10.0f, 2.0f, 10.0f - (2.0f + 0.5f / 60)},
        {1, 0, 0.0f, 2.0f, -7.0f},  // no limit: the game's value
        {0, 1, 10.0f, 2.0f, 8.0f},  // stopped: the stage timer stays
        {0, 0, 1.0f, 0.999f, 0.0f}, // not below 0
    };
    FirstFrame();
    for (const Case& c : cases) {
        SetFloat(kGuestTimeFactor1, 2.0f);
        SetFloat(kGuestTimeFactor2, 0.5f);
        SetByte(kGuestCounterGateByte, c.counterGate);
        SetByte(kGuestStageTimerStopByte, c.stageStopped);
        SetFloat(kGuestTimeLimit, c.limit);
        SetFloat(kGuestStageTimer, c.stageBefore);
        SetFloat(kGuestRunningTime, 100.0f);
        SetFloat(kGuestNoLimitRemaining, -7.0f);
        SetWord(kGuestFrameCounterWord, 41);
        SetWord(kGuestCounterA, 7);
        SetWord(kGuestCounterB, 9);
        const X86Context after = Frame(kMs);
        const float f = float(1.0 / 60);
        EXPECT_EQ(Float(kGuestScaledTime1), f * 2.0f);
        EXPECT_EQ(Float(kGuestScaledTime1Copy), f * 2.0f);
        EXPECT_EQ(Float(kGuestScaledTime2), f * 0.5f);
        EXPECT_EQ(Float(kGuestScaledTime2Copy), f * 0.5f);
        EXPECT_EQ(Word(kGuestFrameCounterWord), 42u);
        EXPECT_EQ(Word(kGuestCounterA), c.counterGate ? 7u : 8u);
        EXPECT_EQ(Word(kGuestCounterB), c.counterGate ? 9u : 10u);
        EXPECT_EQ(Float(kGuestStageTimer), c.stageStopped ? c.stageBefore : c.stageBefore + f * 0.5f);
        EXPECT_EQ(Float(kGuestRunningTime), 100.0f + f * 0.5f);
        EXPECT_FLOAT_EQ(Float(kGuestRemainingTime), c.remaining);
        EXPECT_EQ(after.eax, (kEaxMarker & ~0xFFu) | c.stageStopped); // al = the stage byte
    }
}

TEST_F(FrameRate, TheOptionsClampFpsToZeroAndTheUnlimitedValue) {
    gClock.refresh = 165;
    struct Case {
        int value, clamped;
    } cases[] = {{500, 241}, {241, 241}, {120, 120}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        ScopedSetting f(Config::FPS, c.value);
        ClampFpsOption(&Config::FPS);
        EXPECT_EQ(Config::FPS.Value, c.clamped) << c.value;
    }
    // Above 240 Hz the unlimited value follows the display.
    gClock.refresh = 300;
    ScopedSetting f(Config::FPS, 500);
    ClampFpsOption(&Config::FPS);
    EXPECT_EQ(Config::FPS.Value, 301);
    // Another integer setting is left alone.
    ScopedSetting other(Config::FPS, 500);
    ClampFpsOption(&Config::VSync);
    EXPECT_EQ(Config::FPS.Value, 500);
}

TEST_F(FrameRate, FpsZeroOrBelowPacesAtFifteenAndIsToldOnce) {
    for (int fpsValue : {0, -3}) {
        ResetMainLoopPacing();
        gClock = FakeClock {};
        ScopedSetting f(Config::FPS, fpsValue);
        const std::string log = CaptureLog([&] {
            FirstFrame();
            for (int64_t k = 2; k <= 4; ++k) {
                Frame(kMs);
                EXPECT_EQ(gClock.now, Boundary(k, 15)) << fpsValue;
                EXPECT_EQ(Float(kGuestFrameTimeAddress), float(1.0 / 15));
            }
        });
        EXPECT_EQ(Int(kGuestFrameRateWord), 15);
        EXPECT_EQ(Int(kGuestTickCapWord), 1);
        EXPECT_EQ(CountOccurrences(log, "is not a frame rate; the game runs at 15 frames per second"), 1u) << log;
        EXPECT_EQ(Config::FPS.Value, fpsValue); // the file keeps the player's value
    }
}

} // namespace
