// The real tarnwick executable draws the demo's shader tiles with the
// validation switch on: a vertex program translated at run time and two
// register-combiner pixel shaders translated and compiled, set through the
// game library's entries with their constants. A screenshot of the window
// shows each tile in the colour a CPU model of the vertex program and the
// combiners gives, and not one validation message is written. The test runs
// on an X server of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "guest/demo_shader_tiles.h"
#include "support/child_process.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

float Saturate(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

float Byte(uint32_t colour, int shift) {
    return float((colour >> shift) & 0xFF) / 255.0f;
}

// The tile's colour (0xRRGGBB) as the console computes it: the vertex program
// scales the diffuse colour by c0, or by c[a0.x + 1] with a0.x = floor(c1.x)
// (saturated on the way out); stage 0 of the
// combiners multiplies it by C0 (and adds C1), each constant a colour byte,
// or passes it on; the stage result is clamped to [-1, 1]; the default final
// combiner passes r0 on, or with fog mixes it with the fog colour by the
// linear fog factor of the coordinate 1, clamped to [0, 1]; the target
// stores bytes.
uint32_t ExpectedTileColour(const demo::ShaderTile& tile) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) {
        const float diffuse = Byte(demo::kShaderTileDiffuse, 16 - 8 * c);
        const uint32_t reg = demo::ShaderTileVertexRegister(tile.program);
        const float v0 = Saturate(diffuse * demo::kShaderTileVertexConstants[reg][c]);
        const float c0 = float(demo::ConstantByte(tile.c0[c])) / 255.0f;
        const float c1 = float(demo::ConstantByte(tile.c1[c])) / 255.0f;
        float r0 = tile.combiner == demo::ShaderTileCombiner::Fogged ? v0 : v0 * c0;
        if (tile.combiner == demo::ShaderTileCombiner::ModulateAdd) r0 += c1;
        r0 = std::clamp(r0, -1.0f, 1.0f);
        float out = r0;
        if (tile.fog) {
            const float fogColour = Byte(demo::kShaderTileFogColour, 16 - 8 * c);
            const float factor =
                Saturate((demo::kShaderTileFogEnd - 1.0f) / (demo::kShaderTileFogEnd - demo::kShaderTileFogStart));
            out = factor * r0 + (1.0f - factor) * fogColour;
        }
        rgb |= uint32_t(std::lround(Saturate(out) * 255.0f)) << (16 - 8 * c);
    }
    return rgb;
}

} // namespace

TEST(ShaderTilesRun, TranslatedVertexProgramsAndCombinersDrawTheModelsColours) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    TempDir dir {"tw-shader-tiles"};
    // The line the frame's last tiles write: every shader of the frame is
    // compiled by then, so the frames after it show the tiles.
    const auto [r, shot] = RunDemoForScreenshot(dir.path(), "[Demo] Vertex-program tiles drawn");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could not be built"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("nothing is drawn with this shader"), std::string::npos) << r.out;
    // The tiles' two vertex programs (besides the run-time program of the
    // demo's graphics-state part, the program tiles' four translated and two
    // built-in programs and the format tiles' stream-15 program) and three combiner definitions (and the program
    // tiles' one and the format tiles' four) are compiled, once each, though
    // they are set every frame.
    EXPECT_EQ(Count(r.out, "CreateShader: VS RUNTIME compilation"), 1u + 2u + 4u + 2u + 1u) << r.out;
    EXPECT_EQ(Count(r.out, "CreateShader: PS RUNTIME compilation"), 3u + 1u + 4u) << r.out;
    // Every tile changes the constants, so each sends the block once.
    EXPECT_NE(r.out.find("[Demo] Shader tiles drawn: 6, pixel constants sent 6 times"), std::string::npos) << r.out;
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);

    for (uint32_t t = 0; t < demo::kShaderTileCount; ++t) {
        const uint32_t expected = ExpectedTileColour(demo::kShaderTiles[t]);
        const int left = int(demo::kShaderTileLeft + t * demo::kShaderTileStep);
        for (int dx : {6, int(demo::kShaderTileWidth) / 2, int(demo::kShaderTileWidth) - 6}) {
            for (int dy : {6, int(demo::kShaderTileHeight) / 2, int(demo::kShaderTileHeight) - 6}) {
                const int x = left + dx, y = int(demo::kShaderTileTop) + dy;
                EXPECT_PRED2(ColoursNear, shot.At(x, y), expected) << "tile " << t << " at " << x << "," << y;
            }
        }
    }
}
