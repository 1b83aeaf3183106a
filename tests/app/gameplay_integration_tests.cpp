// The gameplay codes and the alternative gameplay in the real tarnwick
// executable on the demo written with --gameplay, validation on, the codes
// in config.toml, typed into with xdotool through the keyboard's default
// bindings on controller port 1 (Q is the left trigger). A player sees F7
// fill the control gauge's bar, finds the logged jump turned into a dash
// while the left trigger is held, and with OstrelMod finds the mod's tuning
// values and stage music in the log (without it, the game's own). Every test
// process runs on an X server of its own (640x480).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "guest/demo_gameplay.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "support/xdotool.h"
#include "validated_demo_run.h"
#include "xdotool_keys.h"

namespace {

constexpr const char* kWindow = "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n";

// How much of a bar (of the pixel row through its middle) shows `colour`.
double BarShare(const Screenshot& shot, uint32_t top, uint32_t colour) {
    const uint32_t y = top + demo::kGaugeBarHeight / 2;
    int hits = 0;
    for (uint32_t x = demo::kGaugeBarLeft; x < demo::kGaugeBarRight; ++x)
        hits += ColoursNear(shot.At(int(x), int(y)), colour & 0xFFFFFF);
    return double(hits) / double(demo::kGaugeBarRight - demo::kGaugeBarLeft);
}

class GameplayRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    }
    // Starts the demo with `codes` as the [Codes] section and waits until
    // its gameplay runs and its window has the keyboard's focus.
    void Start(const std::string& codes) {
        const ChildOptions options = PrepareValidatedRun(dir.path(), kFramesUntilClosed,
                                                         std::string(kWindow) + "[Codes]\n" + codes, {"--gameplay"});
        ASSERT_FALSE(HasFailure());
        game = std::make_unique<ChildProcess>(std::vector<std::string> {BinPath("tarnwick"), "--use-cwd"}, options);
        ASSERT_TRUE(WaitFor([&] { return Logged("[Demo] Jump 1: "); }, ProgramRunLimit())) << game->Output();
        ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game->Pid())) != 0; }, ProgramRunLimit()))
            << game->Output();
        Xdotool({"windowfocus", "--sync", std::to_string(window)});
    }
    bool Logged(const std::string& text) { return game->Output().find(text) != std::string::npos; }
    Screenshot Shot(const char* name) { return TakeScreenshot(window, dir.path() / name); }

    TempDir dir {"tw-gameplay"};
    std::unique_ptr<ChildProcess> game;
    x11::WindowId window = 0;
};

TEST_F(GameplayRun, F7FillsTheControlGaugeBar) {
    ASSERT_NO_FATAL_FAILURE(Start("FillVantorControlGaugeOnInput = true\n"));
    // Before F7: both gauges empty, their tracks dark.
    Screenshot before;
    ASSERT_TRUE(WaitFor(
        [&] {
            before = Shot("before.ppm");
            return before.width == 640 && BarShare(before, demo::kControlBarTop, demo::kGaugeTrackColour) > 0.95;
        },
        ProgramRunLimit()))
        << "no empty control bar";
    EXPECT_GT(BarShare(before, demo::kBlastBarTop, demo::kGaugeTrackColour), 0.95);
    // F7 turns the automatic fill on: the bar is (nearly) full every frame,
    // the drain taking one step of it.
    Xdotool({"key", "F7"});
    Screenshot after;
    EXPECT_TRUE(WaitFor(
        [&] {
            after = Shot("after.ppm");
            return after.width == 640 && BarShare(after, demo::kControlBarTop, demo::kControlBarColour) > 0.95;
        },
        ProgramRunLimit()))
        << "the control bar did not fill";
    // The blast gauge's code is off: its bar stays empty.
    EXPECT_GT(BarShare(after, demo::kBlastBarTop, demo::kGaugeTrackColour), 0.95);
    // F7 again: the fill stops and the drain empties the bar (240 in 2s
    // steps: two seconds of frames at most).
    Xdotool({"key", "F7"});
    EXPECT_TRUE(WaitFor(
        [&] {
            const Screenshot s = Shot("drained.ppm");
            return s.width == 640 && BarShare(s, demo::kControlBarTop, demo::kGaugeTrackColour) > 0.95;
        },
        ProgramRunLimit()))
        << "the control bar did not drain";
    const ChildResult r = CloseAndWait(*game);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
}

TEST_F(GameplayRun, HoldingTheLeftTriggerTurnsTheJumpIntoADash) {
    ASSERT_NO_FATAL_FAILURE(Start("HoldLTForceJumpDash = true\n"));
    EXPECT_TRUE(Logged("[Demo] Jump 1: jump\n")) << game->Output();
    EXPECT_TRUE(HoldKeyUntil(
        "q", [&] { return Logged(": dash\n"); }, ProgramRunLimit()))
        << game->Output();
    // Let go: the jumps are plain again.
    const size_t dash = game->Output().rfind(": dash\n");
    EXPECT_TRUE(WaitFor([&] { return game->Output().find(": jump\n", dash) != std::string::npos; }, ProgramRunLimit()))
        << game->Output();
    const ChildResult r = CloseAndWait(*game);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
}

TEST_F(GameplayRun, WithoutTheCodeTheTriggerChangesNoJump) {
    ASSERT_NO_FATAL_FAILURE(Start("HoldLTForceJumpDash = false\n"));
    // Held across two more jumps.
    const size_t jumps = [&] {
        size_t n = 0;
        for (size_t at = game->Output().find("[Demo] Jump "); at != std::string::npos;
             at = game->Output().find("[Demo] Jump ", at + 1))
            ++n;
        return n;
    }();
    const std::string later = "[Demo] Jump " + std::to_string(jumps + 2) + ": ";
    EXPECT_TRUE(HoldKeyUntil(
        "q", [&] { return Logged(later); }, ProgramRunLimit()))
        << game->Output();
    const ChildResult r = CloseAndWait(*game);
    EXPECT_EQ(r.out.find(": dash\n"), std::string::npos) << r.out;
}

// The start-up values, with the mod's data and without it.
TEST(GameplayValues, OstrelModLogsTheModsValuesAndMusicWithoutTheMissingDataWarning) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    struct Case {
        bool mod;
        const char* values;
        const char* music;
    };
    for (Case c :
         {Case {true, "[Demo] Tuning values: 36 6 8\n", "[Demo] Stage 614 music: ostrel_stage.adx (digit 3)\n"},
          Case {false, "[Demo] Tuning values: 30 4 5\n", "[Demo] Stage 614 music: stage_theme.adx (digit 2)\n"}}) {
        TempDir dir {"tw-gameplay-values"};
        const ChildOptions options = PrepareValidatedRun(
            dir.path(), "30", std::string(kWindow) + "[Codes]\nOstrelMod = " + (c.mod ? "true" : "false") + "\n",
            {"--gameplay"});
        ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
        const ChildResult r = FinishValidatedRun(game);
        EXPECT_NE(r.out.find(c.values), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.music), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("[ApplyAltGameplayData]"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("[Demo] Finished after 30 frames"), std::string::npos) << r.out;
    }
}

} // namespace
