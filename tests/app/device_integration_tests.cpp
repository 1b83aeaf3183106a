// The real tarnwick executable's graphics device on the demo game, with the
// program's validation switch on: the window at the size the settings give,
// the demo's resources made and released, an orderly end, and not one
// validation message. Every test process runs on an X server of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/child_process.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

TEST(DeviceRun, TheDemoMakesAndReleasesItsResourcesOnAValidatedDevice) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it under xvfb-run)";
    TempDir dir {"tw-device-run"};
    ProbeResult made = RunOnPipe({BinPath("tw_make_demo_game"), (dir.path() / "game").string(), "--frames", "6",
                                  "--fps", "60", "--progress", "0"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // A windowed 800x600 window from the settings.
    fs::create_directories(dir.path() / "data" / "Tarnwick");
    std::ofstream(dir.path() / "data" / "Tarnwick" / "config.toml")
        << "[Video]\nFullscreen = false\nWindowX = 100\nWindowY = 60\nWindowWidth = 800\nWindowHeight = 600\n";
    ChildOptions options;
    options.cwd = dir.path();
    options.env = {{"TARNWICK_NO_MESSAGE_BOXES", "1"},
                   {"TARNWICK_GPU_VALIDATION", "1"},
                   {"XDG_DATA_HOME", (dir.path() / "data").string()}};
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    ChildResult r = game.Wait(std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[CreateHostDevice] Vulkan device: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[CreateHostDevice] Graphics validation is on\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[CreateHostDevice] Swap chain: 800x600, "), std::string::npos) << r.out;
    for (const char* line :
         {"[Demo] Made a 2D texture: texture 64x64 ", "[Demo] Made a volume texture: volume texture 16x16 ",
          "[Demo] Made a cube texture: texture 32x32 ",
          // 640x480 targets take the whole 800x600 render size.
          "[Demo] Made a render target: texture 800x600 ", "[Demo] Made a depth surface: depth surface 800x600 ",
          "[Demo] Made a vertex buffer of 256 bytes ",
          "[Demo] Released 5 resources through the game's release routine, and the vertex buffer\n",
          "[Demo] Finished after 6 frames\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    EXPECT_EQ(r.out.find("(no texture)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could not be made"), std::string::npos) << r.out;
}
