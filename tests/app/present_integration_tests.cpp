// The real tarnwick executable on a 640x480 X screen, validation on: the
// demo creates its device through the game library, shows its loading
// frames inside the present-mode scope, and presents every frame through the
// library's Present; it ends with exit code 0, and a screenshot shows the
// frame's clear colour exactly wherever the demo draws nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "guest/demo_device.h"
#include "guest/demo_drawing.h"
#include "guest/demo_textures.h"
#include "support/child_process.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace {

// Whether (x, y) lies on one of the demo's fixed-function tiles (their row).
bool OnATile(int x, int y) {
    const int right = int(demo::kTileLeft + (demo::kTileCount - 1) * demo::kTileStep + demo::kTileSide);
    return x >= int(demo::kTileLeft) - 1 && x <= right && y >= int(demo::kTileTop) - 1 &&
           y <= int(demo::kTileTop + demo::kTileSide);
}

// Whether (x, y) lies on one of the demo's drawn textures.
bool OnATexture(int x, int y) {
    const demo::DemoTexture drawn[2] = {demo::kArgbTexture, demo::kDxt1Texture};
    for (uint32_t i = 0; i < 2; ++i) {
        const demo::DrawnTexture& place = demo::kDrawnTextures[i];
        const demo::TextureShape& shape = demo::kTextureShapes[drawn[i]];
        const int right = int(place.left + shape.width * place.scale),
                  bottom = int(place.top + shape.height * place.scale);
        if (x >= int(place.left) - 1 && x <= right && y >= int(place.top) - 1 && y <= bottom) return true;
    }
    return false;
}

} // namespace

TEST(PresentRun, TheDemoPresentsThroughTheLibraryAndItsClearColourFillsTheRest) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it under xvfb-run)";
    TempDir dir {"tw-present-run"};
    ChildOptions options = PrepareValidatedRun(
        dir.path(), "240", "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n");
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (game.Output().find("[Demo] Drawing its textures every frame") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The first frames build their pipelines: screenshots are taken until one
    // shows a demo frame (the clear colour, the first tile drawn over it).
    const x11::WindowId window = x11::FindWindowOfProcess(game.Pid());
    ASSERT_NE(window, 0u) << game.Output();
    const uint32_t clear = demo::kClearColour & 0xFFFFFF;
    Screenshot shot;
    const auto shotDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        shot = TakeScreenshot(window, dir.path() / "frame.ppm");
    } while (!(shot.width == 640 && shot.height == 480 && shot.At(5, 5) == clear &&
               shot.At(int(demo::kTileLeft + 24), int(demo::kTileTop + 24)) != clear) &&
             std::chrono::steady_clock::now() < shotDeadline);
    ChildResult r = game.Wait(std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Device created at guest 0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Loading frames shown: " + std::to_string(demo::kLoadingFrameCount) + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[Demo] Finished after 240 frames\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("still waiting"), std::string::npos) << r.out;
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);

    int checked = 0;
    for (int y = 0; y < 480; y += 8) {
        for (int x = 0; x < 640; x += 8) {
            if (OnATexture(x, y) || OnATile(x, y)) continue;
            ASSERT_EQ(shot.At(x, y), clear) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 4000);
    // The loading frames' colours are gone.
    for (uint32_t i = 0; i < demo::kLoadingFrameCount; ++i) EXPECT_NE(demo::LoadingClearColour(i) & 0xFFFFFF, clear);
}
