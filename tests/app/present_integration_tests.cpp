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
#include "guest/demo_shader_tiles.h"
#include "guest/demo_textures.h"
#include "support/child_process.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace {

// Whether (x, y) lies on one of the demo's drawn textures or shader tiles.
bool OnDrawnContent(int x, int y) {
    for (uint32_t t = 0; t < demo::kShaderTileCount; ++t) {
        const int left = int(demo::kShaderTileLeft + t * demo::kShaderTileStep), top = int(demo::kShaderTileTop);
        const int right = left + int(demo::kShaderTileWidth), bottom = top + int(demo::kShaderTileHeight);
        if (x >= left - 1 && x <= right && y >= top - 1 && y <= bottom) return true;
    }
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
    // The first frame that draws (after its shaders are compiled) tells of its
    // shader tiles; a few frames later the screen holds one.
    const Screenshot shot = ScreenshotOnceLogged(game, "[Demo] Shader tiles drawn",
                                                 dir.path() / "frame.ppm", std::chrono::seconds(30));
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

    const uint32_t clear = demo::kClearColour & 0xFFFFFF;
    int checked = 0;
    for (int y = 0; y < 480; y += 8) {
        for (int x = 0; x < 640; x += 8) {
            if (OnDrawnContent(x, y)) continue;
            ASSERT_EQ(shot.At(x, y), clear) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 4000);
    // The loading frames' colours are gone.
    for (uint32_t i = 0; i < demo::kLoadingFrameCount; ++i) EXPECT_NE(demo::LoadingClearColour(i) & 0xFFFFFF, clear);
}
