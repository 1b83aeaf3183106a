// The frame-rate target and the fixed-rate updates in the real tarnwick
// executable on the demo game, VSync off: at FPS 30, 60, 120 and 241
// (unlimited) what the demo logs at each second of game time: the rate word
// follows the setting (the measured rate when unlimited), the frame times are
// whole ticks within the tick cap, the walker is where 2 units per 60 Hz step
// put it, and the routines meant for one call per tick ran 60 times a game
// second (once a frame at 30). FPS = 0 runs at 15 and says so once.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "demo_game_fixture.h"
#include "support/count_occurrences.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGameSeconds = 3;
constexpr int kUnlimited = 241;

// One "[Demo] Game second" line.
struct Second {
    int second;
    double time;
    long frames, rate;
    double frameTime, walker;
    long updates, post, extra, ticked, timedTicks, gated, everyFrame;
};

std::vector<Second> GameSeconds(const std::string& out) {
    static const std::regex line(
        R"(\[Demo\] Game second (\d+): time ([0-9.]+) s, frames (\d+), rate (\d+), frame time ([0-9.]+), )"
        R"(walker ([0-9.]+), updates (\d+), post (\d+), extra (\d+), ticked (\d+), timed ticks (\d+), )"
        R"(gated (\d+), every frame (\d+)\n)");
    std::vector<Second> seconds;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        const std::smatch& m = *it;
        seconds.push_back({std::stoi(m[1]), std::stod(m[2]), std::stol(m[3]), std::stol(m[4]), std::stod(m[5]),
                           std::stod(m[6]), std::stol(m[7]), std::stol(m[8]), std::stol(m[9]), std::stol(m[10]),
                           std::stol(m[11]), std::stol(m[12]), std::stol(m[13])});
    }
    return seconds;
}

class FrameRateRun : public DemoGameTest, public testing::WithParamInterface<int> {
protected:
    // A run of the demo for kGameSeconds of game time with the FPS given.
    std::string Run(int fps) { return RunForGameSeconds(kGameSeconds, fps); }
};

TEST_P(FrameRateRun, EachGameSecondShowsTheRateTheWalkerAndTheTickCounts) {
    const int fps = GetParam();
    const std::string out = Run(fps);
    const std::vector<Second> seconds = GameSeconds(out);
    ASSERT_EQ(seconds.size(), size_t(kGameSeconds)) << out;
    for (const Second& s : seconds) {
        SCOPED_TRACE(testing::Message() << "FPS " << fps << ", game second " << s.second);
        EXPECT_GE(s.time, s.second);
        if (fps == kUnlimited) {
            // Measured: the rate word is the frame's own rate, the frame at
            // most 50 ms.
            EXPECT_GT(s.frameTime, 0.0);
            EXPECT_LE(s.frameTime, 0.05);
            EXPECT_NEAR(double(s.rate), std::max(1.0, std::round(1.0 / s.frameTime)), 0.02 * s.rate + 1);
        } else {
            EXPECT_EQ(s.rate, fps);
            const double ticks = s.frameTime * fps;
            const long cap = long(std::ceil(fps / 1000.0 * 50));
            EXPECT_NEAR(ticks, std::round(ticks), 1e-3) << "whole ticks";
            EXPECT_GE(std::lround(ticks), 1);
            EXPECT_LE(std::lround(ticks), cap);
        }
        // 2 units per 60 Hz step: 120 a second, shown within one step.
        EXPECT_NEAR(s.walker, 120.0 * s.time, 2.0);
        // The routines meant for once per tick; the gate opened with them; the
        // every-frame gate once a frame.
        EXPECT_EQ(s.gated, s.ticked);
        EXPECT_EQ(s.everyFrame, s.frames);
        const double ticksSoFar = 60.0 * s.time;
        EXPECT_LE(s.ticked, std::min(s.frames, std::lround(ticksSoFar) + 1));
        if (fps == 30 || fps == 60) {
            // A frame is a tick or more: the routine runs once in every one.
            EXPECT_EQ(s.ticked, s.frames);
        } else if (fps == 120) {
            EXPECT_GE(s.ticked, s.frames / 2); // two half ticks make one
        }
        // When the machine kept up with the rate (a busy one may not: its
        // frames then take several ticks, and a frame longer than the cap is
        // cut), 60 a game second (30 at 30), and the timed byte, which
        // follows real time, as many.
        const bool keptUp = fps != kUnlimited && s.frames == std::lround(s.time * fps);
        if (keptUp) {
            EXPECT_NEAR(double(s.ticked), fps == 30 ? 30.0 * s.time : ticksSoFar, 1.0);
            EXPECT_NEAR(double(s.timedTicks), ticksSoFar, 8.0);
        }
        // The update and the routines after it: one per 60 Hz step, however
        // long the frames were (a frame is at most 4 steps).
        EXPECT_NEAR(double(s.updates), ticksSoFar, 2.0);
        EXPECT_NEAR(double(s.post), ticksSoFar, 2.0);
        EXPECT_NEAR(double(s.extra), ticksSoFar, 2.0);
        if (fps != kUnlimited) EXPECT_LE(s.frames, std::lround(s.time * fps)); // each frame a tick or more
        // The timed byte: at most 4 ticks a call.
        EXPECT_GT(s.timedTicks, 0);
        EXPECT_LE(double(s.timedTicks), 4.0 * double(s.frames) + 1.0);
    }
    EXPECT_EQ(out.find("is not a frame rate"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Fps, FrameRateRun, testing::Values(30, 60, 120, kUnlimited),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

TEST_F(FrameRateRun, FpsZeroRunsAtFifteenAndSaysSoOnce) {
    const std::string out = Run(0);
    const std::vector<Second> seconds = GameSeconds(out);
    ASSERT_EQ(seconds.size(), size_t(kGameSeconds)) << out;
    for (const Second& s : seconds) {
        EXPECT_EQ(s.rate, 15);
        EXPECT_NEAR(s.frameTime * 15, 1.0, 1e-4); // one tick, the cap at 15
        EXPECT_LE(s.frames, std::lround(s.time * 15));
        EXPECT_EQ(s.ticked, s.frames); // every frame is 4 ticks of 60 Hz: each runs the routine once
        EXPECT_NEAR(s.walker, 120.0 * s.time, 2.0);
    }
    EXPECT_EQ(CountOccurrences(out, "[*] FPS 0 is not a frame rate; the game runs at 15 frames per second\n"), 1u)
        << out;
    // The file keeps the player's value.
    std::ifstream config(UserFolder() / "config.toml");
    const std::string text((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("FPS = 0"), std::string::npos) << text;
}

} // namespace
