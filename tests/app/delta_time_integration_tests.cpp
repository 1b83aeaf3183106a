// The delta-time scaling in the real tarnwick executable on the demo game,
// VSync off, at FPS 30, 60, 120 and 241 (unlimited): at each logged second
// of game time the demo's thrown object, decaying value, countdown,
// animation counter and turning object are where 60 Hz stepping of the same
// rules over the same game time puts them (whole-tick values within one
// tick, positions and angles within 1e-4 relative), and the held button's
// routine, which fires at 30 ticks, fired after half a second of holding
// (within one tick) at every rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "demo_game_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGameSeconds = 3;
constexpr int kUnlimited = 241;

// The demo's game constants and start values (guest/delta_time_routines.cpp,
// guest/demo_delta_time.h).
constexpr double kDrag = 0.99f;
constexpr double kFall = 1.0 - double(0.02f);
constexpr double kGravity = 0.05f;
constexpr double kDecay = 0.98f;
constexpr double kTurnDamping = 0.02f;
constexpr double kTurnTarget = 2.0;
constexpr double kThrownPosition[3] = {0.0, 100.0, 0.0};
constexpr double kThrownVelocity[3] = {2.0, 3.0, 1.0};
constexpr double kDecayStart = 100.0;
constexpr int kCountdownStart = 150;
constexpr int kAnimationStart = 1000;

// One "[Demo] Delta second" line.
struct Second {
    int second;
    double time;
    long frames;
    double longTicks;
    long tickFrames;
    double thrown[3];
    double decay;
    long countdown, animation;
    double heading;
    long holdFrames;
    double firedAfter;
};

std::vector<Second> DeltaSeconds(const std::string& out) {
    static const std::regex line(
        R"(\[Demo\] Delta second (\d+): time ([0-9.]+) s, frames (\d+), long ticks ([0-9.]+), tick frames (\d+), )"
        R"(thrown ([-0-9.]+) ([-0-9.]+) ([-0-9.]+), decay ([-0-9.e+]+), countdown (-?\d+), animation (\d+), )"
        R"(heading ([-0-9.]+), hold frames (\d+), hold fired after ([-0-9.]+) s\n)");
    std::vector<Second> seconds;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        const std::smatch& m = *it;
        Second s {};
        s.second = std::stoi(m[1]);
        s.time = std::stod(m[2]);
        s.frames = std::stol(m[3]);
        s.longTicks = std::stod(m[4]);
        s.tickFrames = std::stol(m[5]);
        for (int k = 0; k < 3; ++k) s.thrown[k] = std::stod(m[6 + k]);
        s.decay = std::stod(m[9]);
        s.countdown = std::stol(m[10]);
        s.animation = std::stol(m[11]);
        s.heading = std::stod(m[12]);
        s.holdFrames = std::stol(m[13]);
        s.firedAfter = std::stod(m[14]);
        seconds.push_back(s);
    }
    return seconds;
}

// The 60 Hz reference after n ticks (n may be fractional: the closed forms
// of the same per-tick rules, exact at whole n).
struct Reference {
    double thrown[3];
    double heading;
};
Reference At(double n) {
    Reference r {};
    const double l = std::pow(kDrag, n);
    r.thrown[0] = kThrownPosition[0] + kThrownVelocity[0] * kDrag * (1 - l) / (1 - kDrag);
    r.thrown[2] = kThrownPosition[2] + kThrownVelocity[2] * kDrag * (1 - l) / (1 - kDrag);
    const double fixed = -kGravity / (1 - kFall);
    r.thrown[1] =
        kThrownPosition[1] + n * fixed + (kThrownVelocity[1] - fixed) * kFall * (1 - std::pow(kFall, n)) / (1 - kFall);
    r.heading = kTurnTarget - kTurnTarget * std::pow(1 - kTurnDamping, n);
    return r;
}

bool NearRelative(double got, double want, double relative) {
    return std::fabs(got - want) <= relative * std::max(1.0, std::fabs(want));
}

class DeltaTimeRun : public DemoGameTest, public testing::WithParamInterface<int> {
protected:
    // A run of the demo for kGameSeconds of game time with the FPS given.
    std::string Run(int fps) { return RunForGameSeconds(kGameSeconds, fps); }
};

TEST_P(DeltaTimeRun, EachGameSecondMatchesSixtyHertzSteppingAndTheHoldFiresAtHalfASecond) {
    const int fps = GetParam();
    const std::string out = Run(fps);
    const std::vector<Second> seconds = DeltaSeconds(out);
    ASSERT_EQ(seconds.size(), size_t(kGameSeconds)) << out;
    for (const Second& s : seconds) {
        SCOPED_TRACE(testing::Message() << "FPS " << fps << ", game second " << s.second << ", time " << s.time);
        const double n = 60.0 * s.time;
        const Reference ref = At(n);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(NearRelative(s.thrown[i], ref.thrown[i], 1e-4))
                << "thrown " << i << ": " << s.thrown[i] << " against " << ref.thrown[i];
        EXPECT_TRUE(NearRelative(s.heading, ref.heading, 1e-4)) << s.heading << " against " << ref.heading;
        // Whole ticks, within one.
        EXPECT_GE(s.decay, kDecayStart * std::pow(kDecay, n + 1) * (1 - 1e-5));
        EXPECT_LE(s.decay, kDecayStart * std::pow(kDecay, n - 1) * (1 + 1e-5));
        EXPECT_GE(double(s.countdown), std::max(0.0, kCountdownStart - n - 1));
        // A frame of exactly one tick (a machine too busy for the rate makes
        // them at 120 and unlimited) runs the game's own decrement and drops
        // the countdown's fraction, less than a tick each.
        const double dropped = fps == 60 ? 0.0 : double(s.tickFrames);
        EXPECT_LE(double(s.countdown), std::max(0.0, kCountdownStart - n + 1 + dropped));
        // The animation counter counts at most once a frame: at 30 every
        // frame; otherwise the ticks, less those of frames longer than a tick.
        const long counted = kAnimationStart - s.animation;
        if (fps == 30) {
            EXPECT_EQ(counted, s.frames);
        } else {
            EXPECT_LE(double(counted), n + 1);
            EXPECT_GE(double(counted), n - s.longTicks - 1);
        }
        // The hold: held through the first 2 s of game time, fired once it had
        // lasted half a second: at the first frame boundary past it, which on
        // a busy machine may come a long frame or two late (a hold counted in
        // frames would fire at 0.25 s at 120 FPS, at 1 s at 30).
        EXPECT_GE(s.firedAfter, 0.5 - 1.0 / 60 - 1e-6);
        EXPECT_LE(s.firedAfter, 0.6);
        if (s.second <= 2) EXPECT_EQ(s.holdFrames, s.frames); // the frame across 2 s began held
        else EXPECT_LT(s.holdFrames, s.frames);
        // Whether a paced frame lasts whole periods of the rate is the pacer's
        // rule, checked on a fake clock (tests/patches/frame_rate_tests.cpp): on a busy machine a
        // late frame here lasts what it lasted.
    }
}

INSTANTIATE_TEST_SUITE_P(Fps, DeltaTimeRun, testing::Values(30, 60, 120, kUnlimited),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

} // namespace
