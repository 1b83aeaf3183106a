// The game and stage fixes in the real tarnwick executable with validation
// on, on an X server of its own each. The demo written with --ui-scenes and
// --stage-fixes draws its HUD scene only while the game's HUD word shows it:
// a player presses F8 (xdotool into the window) and the HUD's gauge goes from
// the screen, presses it again and it comes back. The same run logs the
// motion the host chose for a model of another skeleton, the warning for a
// motion that does not fit, and the collision mesh the mesh routine took.
// Written with --deallocator-trap, the demo reaches the game's allocator
// trap: the program tells why, saves config.toml and ends with exit code 1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "guest/demo_ui_scenes.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"
#include "xdotool_keys.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The HUD's gauge in a 640x480 window (4:3: drawn where it is designed).
constexpr int kGaugeX = 80, kGaugeY = 435;
uint32_t GaugeColour() {
    return demo::kGauge[0].colour;
}

class StageFixesRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    }
    static constexpr const char* kWindow =
        "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n";
    TempDir dir;
};

// Screenshots until the gauge's pixel is (or is no longer) the gauge's
// colour; the last one.
Screenshot ShotWhenGauge(x11::WindowId window, const fs::path& file, bool shown) {
    Screenshot shot;
    WaitFor(
        [&] {
            shot = TakeScreenshot(window, file);
            return shot.width > kGaugeX && ColoursNear(shot.At(kGaugeX, kGaugeY), GaugeColour()) == shown;
        },
        ProgramRunLimit());
    return shot;
}

TEST_F(StageFixesRun, F8HidesTheHudAndShowsItAgainAndTheMotionChoiceIsLogged) {
    const ChildOptions options =
        PrepareValidatedRun(dir.path(), kFramesUntilClosed, kWindow, {"--ui-scenes", "--stage-fixes"});
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    auto logged = [&](const std::string& line, size_t from = 0) {
        return WaitFor([&] { return game.Output().find(line, from) != std::string::npos; }, ProgramRunLimit());
    };
    ASSERT_TRUE(logged("[Demo] HUD shown\n")) << game.Output();
    x11::WindowId window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game.Pid())) != 0; }, ProgramRunLimit()));
    Xdotool({"windowfocus", "--sync", std::to_string(window)});

    const Screenshot before = ShotWhenGauge(window, dir.path() / "shown.ppm", true);
    ASSERT_GT(before.width, kGaugeX);
    EXPECT_TRUE(ColoursNear(before.At(kGaugeX, kGaugeY), GaugeColour())) << std::hex << before.At(kGaugeX, kGaugeY);

    size_t from = game.Output().size();
    EXPECT_TRUE(HoldKeyUntil(
        "F8", [&] { return game.Output().find("[Demo] HUD hidden\n", from) != std::string::npos; }, ProgramRunLimit()))
        << game.Output();
    const Screenshot hidden = ShotWhenGauge(window, dir.path() / "hidden.ppm", false);
    ASSERT_GT(hidden.width, kGaugeX);
    EXPECT_FALSE(ColoursNear(hidden.At(kGaugeX, kGaugeY), GaugeColour())) << "the gauge is gone";

    from = game.Output().size();
    EXPECT_TRUE(HoldKeyUntil(
        "F8", [&] { return game.Output().find("[Demo] HUD shown\n", from) != std::string::npos; }, ProgramRunLimit()))
        << game.Output();
    const Screenshot again = ShotWhenGauge(window, dir.path() / "again.ppm", true);
    ASSERT_GT(again.width, kGaugeX);
    EXPECT_TRUE(ColoursNear(again.At(kGaugeX, kGaugeY), GaugeColour())) << "the gauge is back";

    const ChildResult r = CloseAndWait(game);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    // The model of the "en" skeleton asked for the "pc" skeleton's run got
    // its own; its walk does not fit and the asked one plays; the slot holds
    // the asked id after each routine.
    for (const char* line :
         {"[Demo] Motion routine plays motion 101\n", "[Demo] Motion 100 asked: the slot holds 100 again\n",
          "[*] Motion en_walk does not fit its skeleton, keeping the original for safety.\n",
          "[Demo] Motion routine plays motion 102\n", "[Demo] Motion 102 asked: the slot holds 102 again\n",
          "[Demo] Collision mesh handed over: state 5, owner mode 12, result the owner\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

TEST_F(StageFixesRun, TheDeallocatorTrapIsToldTheSettingsSavedAndTheRunEndsWithOne) {
    const ChildOptions options = PrepareValidatedRun(dir.path(), "100000", kWindow, {"--deallocator-trap"});
    const fs::path config = dir.path() / "data" / "Tarnwick" / "config.toml";
    const std::string written = ReadFileText(config);
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    const ChildResult r = game.Wait(ProgramRunLimit());
    ASSERT_FALSE(r.timedOut) << "the trap must not hang the game: " << r.StallReport();
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const size_t reached = r.out.find("[Demo] Reaching the deallocator trap\n");
    ASSERT_NE(reached, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[*] Not initialized m_eDealloctor\n", reached), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("The deallocator trap returned"), std::string::npos);
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    // The exit saved the settings: the file holds every section now, the
    // test's window settings among them.
    const std::string saved = ReadFileText(config);
    EXPECT_NE(saved, written);
    EXPECT_NE(saved.find("[System]"), std::string::npos) << saved;
    EXPECT_NE(saved.find("WindowWidth = 640"), std::string::npos) << saved;
}

} // namespace
