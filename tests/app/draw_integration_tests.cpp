// The first end-to-end frame: the real tarnwick executable on a 640x480 X
// screen with the program's validation switch on draws the demo's frame
// through the game's draw routines (vertices by pointer as a quad list, two
// vertex streams from a start vertex, two indexed draws over one index list,
// one of them from rewritten vertices), keeps showing it until the test
// closes the window, and ends with exit code 0. The screenshot must equal,
// pixel for pixel, the picture worked out here from the demo's inputs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "guest/demo_drawing.h"
#include "guest/demo_push_buffer.h"
#include "guest/demo_textures.h"

#include "demo_tile_areas.h"
#include "support/child_process.h"
#include "support/process_probe.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// The picture the demo's frame should give: its clear colour, then each
// quad in drawing order (point-sampled textures at whole-texel scales, the
// DXT1 texture's blocks using only their end colours), then the push-buffer
// squares.
std::vector<uint32_t> ExpectedFrame() {
    const uint32_t clear = uint32_t(demo::kClearRed) << 16 | uint32_t(demo::kClearGreen) << 8 | demo::kClearBlue;
    std::vector<uint32_t> picture(size_t(kWidth) * kHeight, clear);
    for (const demo::FrameQuad& quad : demo::kDemoFrameQuads) {
        for (uint32_t y = quad.top; y < quad.bottom; ++y) {
            for (uint32_t x = quad.left; x < quad.right; ++x) {
                uint32_t colour = quad.colour;
                if (quad.texture != demo::kNoTexture) {
                    const auto texture = static_cast<demo::DemoTexture>(quad.texture);
                    const demo::TextureShape& shape = demo::kTextureShapes[texture];
                    const uint32_t tx = (x - quad.left) * shape.width / (quad.right - quad.left);
                    const uint32_t ty = (y - quad.top) * shape.height / (quad.bottom - quad.top);
                    colour = demo::TextureTexel(texture, 0, tx, ty);
                }
                picture[size_t(y) * kWidth + x] = colour & 0xFFFFFF;
            }
        }
    }
    // The push-buffer squares, drawn last in their flat vertex colours.
    for (uint32_t i = 0; i < demo::kPushQuadCount; ++i) {
        const demo::PushQuadRect place = demo::PushQuadPlace(i);
        for (uint32_t y = place.top; y < place.bottom; ++y) {
            for (uint32_t x = place.left; x < place.right; ++x)
                picture[size_t(y) * kWidth + x] = demo::kPushQuadColours[i] & 0xFFFFFF;
        }
    }
    return picture;
}

} // namespace

TEST(DrawRun, TheFirstFrameThroughTheDrawRoutinesEqualsThePictureOfItsInputs) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    TempDir dir {"tw-draw-run"};
    ChildOptions options =
        PrepareValidatedRun(dir.path(), kFramesUntilClosed,
                            "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n");
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    // The first frame that draws everything (after its shaders are compiled)
    // tells of its last tiles; a few frames later the screen holds one.
    Screenshot shot =
        ScreenshotOnceLogged(game, "[Demo] Vertex-program tiles drawn", dir.path() / "frame.ppm", ProgramRunLimit());
    if (shot.width) shot = SteadyScreenshot(x11::FindWindowOfProcess(game.Pid()), dir.path() / "frame.ppm", shot);
    ChildResult r = CloseAndWait(game);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("were not drawn"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could not be built"), std::string::npos) << r.out;
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);

    const std::vector<uint32_t> expected = ExpectedFrame();
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t want = expected[size_t(y) * kWidth + x], got = shot.At(x, y);
            if (want == got || OnADemoTile(x, y)) continue; // the tiles' own tests check them
            if (++wrong <= 10) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d,%d): %06X, expected %06X\n", x, y, got, want);
                first += line;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << first;
}
