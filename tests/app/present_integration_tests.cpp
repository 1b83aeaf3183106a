// The real tarnwick executable on a 640x480 X screen, validation on: the
// demo creates its device through the game library, shows its loading
// frames inside the present-mode scope, and presents every frame through the
// library's Present; it ends with exit code 0, and a screenshot shows the
// frame's clear colour exactly wherever the demo draws nothing (the test
// closes the window once it has its screenshot). With ShowFPS
// on the FPS box shows, and F1 typed into the window opens the profiler.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "demo_tile_areas.h"
#include "guest/demo_device.h"
#include "guest/demo_drawing.h"
#include "guest/demo_push_buffer.h"
#include "guest/demo_textures.h"
#include "support/child_process.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace {

// Whether (x, y) lies on one of the demo's tiles, the quads its frame
// draws or its push-buffer squares (or on their edges).
bool OnDrawnContent(int x, int y) {
    if (OnADemoTile(x, y, 1)) return true;
    for (const demo::FrameQuad& quad : demo::kDemoFrameQuads) {
        if (x >= int(quad.left) - 1 && x <= int(quad.right) && y >= int(quad.top) - 1 && y <= int(quad.bottom))
            return true;
    }
    for (uint32_t i = 0; i < demo::kPushQuadCount; ++i) {
        const demo::PushQuadRect quad = demo::PushQuadPlace(i);
        if (x >= int(quad.left) - 1 && x <= int(quad.right) && y >= int(quad.top) - 1 && y <= int(quad.bottom))
            return true;
    }
    return false;
}

} // namespace

TEST(PresentRun, TheDemoPresentsThroughTheLibraryAndItsClearColourFillsTheRest) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it under xvfb-run)";
    TempDir dir {"tw-present-run"};
    ChildOptions options =
        PrepareValidatedRun(dir.path(), kFramesUntilClosed,
                            "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n");
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    // The first frame that draws (after its shaders are compiled) tells of its
    // last tiles; once the render thread has caught up the screen holds one.
    Screenshot shot =
        ScreenshotOnceLogged(game, "[Demo] Vertex-program tiles drawn", dir.path() / "frame.ppm", ProgramRunLimit());
    if (shot.width) shot = SteadyScreenshot(x11::FindWindowOfProcess(game.Pid()), dir.path() / "frame.ppm", shot);
    ChildResult r = CloseAndWait(game);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Device created at guest 0x"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Loading frames shown: " + std::to_string(demo::kLoadingFrameCount) + "\n"),
              std::string::npos)
        << r.out;
    // A slow driver may hold a frame past the stall report (a cold shader
    // cache on a busy machine); a lost wake-up would leave the render thread
    // waiting for commands while the game waits for its frame.
    EXPECT_EQ(r.out.find("still waiting; the render thread is in the wait for commands"), std::string::npos) << r.out;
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
    EXPECT_GT(checked, 3000);
    // The loading frames' colours are gone.
    for (uint32_t i = 0; i < demo::kLoadingFrameCount; ++i) EXPECT_NE(demo::LoadingClearColour(i) & 0xFFFFFF, clear);
}

namespace {

// The FPS box's corners at UI scale 1, and the box's colour over the clear
// colour: black at alpha 200.
constexpr int kFpsBoxLeft = 40, kFpsBoxTop = 30, kFpsBoxRight = 115, kFpsBoxBottom = 45;

uint32_t UnderFpsBox(uint32_t colour) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) out |= ((colour >> shift & 0xFF) * 55 / 255) << shift;
    return out;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
    }
    return true;
}

bool Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> command = {"/usr/bin/xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    return RunOnPipe(command).exitCode == 0;
}

} // namespace

// With ShowFPS on, the player sees the FPS box in the top-left corner over
// the game's frame; F1 opens the profiler window over it.
TEST(PresentRun, TheFpsBoxShowsAndF1OpensTheProfiler) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdotool")) << "xdotool is a test package (scripts/install-deps.sh)";
    TempDir dir {"tw-present-ui"};
    ChildOptions options = PrepareValidatedRun(
        dir.path(), kFramesUntilClosed,
        "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\nShowFPS = true\n");
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    // The first frame that draws everything (after its shaders are compiled)
    // tells of its last tiles.
    Screenshot before =
        ScreenshotOnceLogged(game, "[Demo] Vertex-program tiles drawn", dir.path() / "fps.ppm", ProgramRunLimit());
    const x11::WindowId window = x11::FindWindowOfProcess(game.Pid());
    ASSERT_NE(window, 0u) << game.Output();
    // A loaded machine may still be on an early frame: screenshots until one
    // shows the demo's clear colour around the box.
    const uint32_t clear = demo::kClearColour & 0xFFFFFF;
    // On a busy machine the driver may still be compiling the box's shaders,
    // which only holds the frames back: the game draws until the window is
    // closed.
    const auto deadline = std::chrono::steady_clock::now() + ProgramRunLimit();
    auto drawing = [&] { return std::chrono::steady_clock::now() < deadline; };
    while (!(before.width == 640 && before.At(5, 5) == clear && before.At(kFpsBoxRight + 4, kFpsBoxTop) == clear) &&
           drawing()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        before = TakeScreenshot(window, dir.path() / "fps.ppm");
    }
    ASSERT_EQ(before.width, 640);

    // Sent to the focused window through the X test extension, as typed.
    EXPECT_TRUE(Xdotool({"windowfocus", "--sync", std::to_string(window)}));
    EXPECT_TRUE(Xdotool({"key", "F1"}));
    // The profiler opens on the next UI frame; its window covers part of
    // the frame. Screenshots until it shows, as long as the game draws.
    Screenshot after;
    int changed = 0;
    while (changed < 5000 && drawing()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        after = TakeScreenshot(window, dir.path() / "profiler.ppm");
        if (after.width != 640) continue;
        changed = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                // The FPS figure changes by itself.
                const bool inFpsBox =
                    x >= kFpsBoxLeft - 2 && x <= kFpsBoxRight + 2 && y >= kFpsBoxTop - 2 && y <= kFpsBoxBottom + 2;
                if (!inFpsBox && !Near(after.At(x, y), before.At(x, y), 8)) ++changed;
            }
        }
    }
    ChildResult r = CloseAndWait(game);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;

    // The box: black at alpha 200 over the clear colour, with the white text
    // "FPS: ..." in it; nothing of it outside its corners.
    int boxPixels = 0, textPixels = 0;
    for (int y = kFpsBoxTop; y < kFpsBoxBottom; ++y) {
        for (int x = kFpsBoxLeft; x < kFpsBoxRight; ++x) {
            const uint32_t pixel = before.At(x, y);
            if (Near(pixel, UnderFpsBox(clear), 3)) ++boxPixels;
            else if ((pixel >> 16 & 0xFF) > 0x80 && (pixel >> 8 & 0xFF) > 0x80 && (pixel & 0xFF) > 0x80) ++textPixels;
        }
    }
    const int area = (kFpsBoxRight - kFpsBoxLeft) * (kFpsBoxBottom - kFpsBoxTop);
    EXPECT_GT(boxPixels, area / 2) << "the box's black";
    EXPECT_GT(textPixels, 15) << "the figure's white text";
    for (int x = 0; x < 200; x += 4) EXPECT_EQ(before.At(x, kFpsBoxTop - 4), clear) << x;
    for (int y = 0; y < 60; y += 4) EXPECT_EQ(before.At(kFpsBoxRight + 4, y), clear) << y;

    // The profiler window: a large part of the frame covered.
    EXPECT_GE(changed, 5000) << "the profiler window did not appear";
}
