// The real tarnwick executable's graphics device on the demo game, with the
// program's validation switch on: the window at the size the settings give,
// the demo's resources made and released, its frames on the screen (the
// clear colour, its textures' texels, the brightness curve), an orderly end,
// and not one validation message. Every test process runs on an X server of
// its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "guest/demo_drawing.h"
#include "guest/demo_push_buffer.h"
#include "guest/demo_textures.h"

#include "support/child_process.h"
#include "support/process_probe.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace fs = std::filesystem;

TEST(DeviceRun, TheDemoMakesAndReleasesItsResourcesOnAValidatedDevice) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    TempDir dir {"tw-device-run"};
    // A windowed 800x600 window from the settings.
    ChildOptions options = PrepareValidatedRun(
        dir.path(), "6", "Fullscreen = false\nWindowX = 100\nWindowY = 60\nWindowWidth = 800\nWindowHeight = 600\n");
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    ChildResult r = game.Wait(ProgramRunLimit());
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

namespace {

// A channel through the post pass's brightness curve.
int Curved(uint32_t channel, float brightness) {
    const float g = 1.0f + (brightness - 0.5f) * 1.2f;
    return int(std::lround(std::pow(channel / 255.0f, 1.0f / g) * 255.0f));
}

class DemoFramesRun : public testing::TestWithParam<float> {};

// What the demo's push-buffer squares leave on the screen: the vertex
// colour through the default texture stages (stage 0 modulates the texture,
// white without one, with the vertex colour; stage 1 is off), no fog, no
// alpha test, no blending, over pixel centres inside the square; the
// background elsewhere. Every pixel of the squares and of a one-pixel ring
// around each.
struct ExpectedPixel {
    int x, y;
    uint32_t colour;
};
std::vector<ExpectedPixel> PushQuadReference(uint32_t background) {
    auto channel = [](uint32_t colour, int shift) { return ((colour >> shift) & 0xFF) / 255.0; };
    std::vector<ExpectedPixel> pixels;
    for (uint32_t i = 0; i < demo::kPushQuadCount; ++i) {
        const demo::PushQuadRect place = demo::PushQuadPlace(i);
        for (int y = int(place.top) - 1; y <= int(place.bottom); ++y) {
            for (int x = int(place.left) - 1; x <= int(place.right); ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                const bool inside = cx > place.left && cx < place.right && cy > place.top && cy < place.bottom;
                uint32_t colour = background;
                if (inside) {
                    colour = 0;
                    for (int shift : {16, 8, 0}) {
                        const double texel = 1.0; // no texture bound
                        const double modulated = texel * channel(demo::kPushQuadColours[i], shift);
                        colour |= uint32_t(std::lround(modulated * 255.0)) << shift;
                    }
                }
                pixels.push_back({x, y, colour});
            }
        }
    }
    return pixels;
}

} // namespace

// The demo clears each frame and draws its swizzled and DXT1 textures as
// quads at whole-pixel scales, then its fixed-function tiles and push-buffer
// squares; a screenshot of the window shows the clear colour, the texels,
// the tiles and the squares, through the brightness curve when Brightness is
// not neutral (the picture then goes through the post pass).
TEST_P(DemoFramesRun, AScreenshotShowsTheClearColourAndTheTexels) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    const float brightness = GetParam();
    TempDir dir {"tw-demo-frames"};
    ChildOptions options = PrepareValidatedRun(
        dir.path(), kFramesUntilClosed,
        "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\nBrightness = " +
            std::to_string(brightness) + "\n");
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    // The first frame that draws everything (after its shaders are compiled)
    // tells of its last tiles.
    const auto deadline = std::chrono::steady_clock::now() + ProgramRunLimit();
    while (game.Output().find("[Demo] Vertex-program tiles drawn") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto expect = [&](uint32_t argb) {
        return uint32_t(Curved((argb >> 16) & 0xFF, brightness)) << 16 |
               uint32_t(Curved((argb >> 8) & 0xFF, brightness)) << 8 | uint32_t(Curved(argb & 0xFF, brightness));
    };
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
        }
        return true;
    };
    const uint32_t clear = uint32_t(demo::kClearRed) << 16 | uint32_t(demo::kClearGreen) << 8 | demo::kClearBlue;
    // The first frames build their pipelines: screenshots are taken until one
    // shows a frame of the demo (the clear colour, and the first tile drawn
    // over it), within a deadline, so a loaded machine only makes the test
    // slower.
    const x11::WindowId window = x11::FindWindowOfProcess(game.Pid());
    ASSERT_NE(window, 0u) << game.Output();
    const int tileX = int(demo::kTileLeft + 24), tileY = int(demo::kTileTop + 24);
    Screenshot shot;
    const auto shotDeadline = std::chrono::steady_clock::now() + ProgramRunLimit();
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        shot = TakeScreenshot(window, dir.path() / "frame.ppm");
    } while (shot.width != 0 && // the window is gone once the run ended
             !(shot.width == 640 && shot.height == 480 && near(shot.At(5, 5), expect(clear)) &&
               !near(shot.At(tileX, tileY), expect(clear))) &&
             std::chrono::steady_clock::now() < shotDeadline);
    ChildResult r = CloseAndWait(game);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);

    for (auto [x, y] : {std::pair {5, 5}, {590, 410}, {300, 300}})
        EXPECT_PRED2(near, shot.At(x, y), expect(clear)) << x << "," << y;
    const demo::DemoTexture drawn[2] = {demo::kArgbTexture, demo::kDxt1Texture};
    for (uint32_t i = 0; i < 2; ++i) {
        const demo::DrawnTexture& place = demo::kDrawnTextures[i];
        const demo::TextureShape& shape = demo::kTextureShapes[drawn[i]];
        for (uint32_t ty = 0; ty < shape.height; ty += 3) {
            for (uint32_t tx = 0; tx < shape.width; tx += 5) {
                const int x = int(place.left + tx * place.scale + place.scale / 2);
                const int y = int(place.top + ty * place.scale + place.scale / 2);
                ASSERT_PRED2(near, shot.At(x, y), expect(demo::TextureTexel(drawn[i], 0, tx, ty) & 0xFFFFFF))
                    << "texture " << i << " texel " << tx << "," << ty;
            }
        }
    }

    // The fixed-function tiles, each worked out by hand from its stage and
    // render states (within 2 of 255: the target and the curve each round).
    auto within2 = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
        }
        return true;
    };
    auto rgb = [](int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); };
    const uint32_t factor = demo::kTileTextureFactorColour;
    auto times128 = [&](int shift) { return int(std::lround(((factor >> shift) & 0xFF) * 128 / 255.0)); };
    const uint32_t tiles[demo::kTileCount] = {
        factor & 0xFFFFFF,                           // the texture factor
        rgb(times128(16), times128(8), times128(0)), // times the grey vertex colour
        demo::kTileVertexColour & 0xFFFFFF,          // the vertex colour
        rgb(128, 0, 128),                            // half fogged to red
        clear,                                       // the alpha test discards it
    };
    for (uint32_t tile = 0; tile < demo::kTileCount; ++tile) {
        const int left = int(demo::kTileLeft + tile * demo::kTileStep), top = int(demo::kTileTop);
        for (auto [dx, dy] : {std::pair {4, 4}, {24, 24}, {43, 40}})
            EXPECT_PRED2(within2, shot.At(left + dx, top + dy), expect(tiles[tile])) << "tile " << tile;
    }

    // The push-buffer squares, every pixel of them and of a one-pixel ring
    // around them, against the CPU model.
    for (const auto& [x, y, colour] : PushQuadReference(clear)) {
        if (!within2(shot.At(x, y), expect(colour)))
            ADD_FAILURE() << "push-buffer square pixel " << x << "," << y << ": " << std::hex << shot.At(x, y)
                          << ", expected " << expect(colour);
    }
}

INSTANTIATE_TEST_SUITE_P(Brightness, DemoFramesRun, testing::Values(0.5f, 0.3f),
                         [](const testing::TestParamInfo<float>& info) {
                             return info.param == 0.5f ? std::string("Neutral") : std::string("Darker");
                         });

// The demo makes a button texture through the library's creation entry and
// the hooked texture-fill routine; the controller-icon pack the settings
// choose replaces it by its content hash, and the library's SetTexture
// entry binds the replacement ("Xbox" replaces nothing).
TEST(DeviceRun, TheDemosButtonTextureIsReplacedByThePackTheSettingsChoose) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    struct Case {
        const char* setting;
        const char* line;
    };
    const Case cases[] = {
        {"Xbox", "[Demo] The button texture on stage 1 shows its own 16x16 texels\n"},
        {"PlayStation2", "[Demo] The button texture on stage 1 shows a 64x64 replacement icon\n"},
        {"Gamecube", "[Demo] The button texture on stage 1 shows a 64x64 replacement icon\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        TempDir dir {"tw-icon-packs"};
        ChildOptions options = PrepareValidatedRun(
            dir.path(), "3", std::string("Fullscreen = false\n[Input]\nControllerIcons = \"") + c.setting + "\"\n");
        ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
        ChildResult r = game.Wait(ProgramRunLimit());
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    }
}
