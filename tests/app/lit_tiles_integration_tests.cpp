// The real tarnwick executable draws the demo's lit tiles with the
// validation switch on: lights, material, world matrices and render states
// set through the game library's entries reach the fixed-function vertex
// state, which picks a vertex variant for each listed state and the general
// shader for the one that is not. A screenshot shows each tile in the colour
// a CPU model of the console's transform and lighting gives; the pipeline
// cache saved at exit names the variants the draws used. The test runs on an
// X server of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "gpu/pipeline_state.h"
#include "gpu/translate/fixed_function_shader_sets.h"
#include "gpu/translate/fixed_function_shader_tables.h"
#include "gpu/translate/pipeline_cache_file.h"
#include "guest/demo_drawing.h"
#include "guest/demo_lit_tiles.h"
#include "support/child_process.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "validated_demo_run.h"

namespace {

using Vec3 = std::array<float, 3>;

float Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 Normalised(const Vec3& v) {
    const float length = std::sqrt(Dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}
float Byte(uint32_t colour, int channel) { // channel 0 red, 1 green, 2 blue, 3 alpha
    const int shift = channel == 3 ? 24 : 16 - 8 * channel;
    return float((colour >> shift) & 0xFF) / 255.0f;
}

// How much of a light reaches a vertex at `p` with normal `n` (both in view
// space, which is clip space here): the Direct3D terms of attenuation, spot
// cone and the cosine to the light.
float LightFactor(const demo::LitTileLight& light, const Vec3& p, const Vec3& n) {
    if (light.type == 3)
        return std::max(0.0f, Dot(n, Normalised({-light.direction[0], -light.direction[1], -light.direction[2]})));
    const Vec3 toLight = {light.position[0] - p[0], light.position[1] - p[1], light.position[2] - p[2]};
    const float d = std::sqrt(Dot(toLight, toLight));
    if (d > light.range) return 0.0f;
    const Vec3 l = Normalised(toLight);
    float factor =
        std::max(0.0f, Dot(n, l)) / (light.attenuation0 + light.attenuation1 * d + light.attenuation2 * d * d);
    if (light.type == 2) {
        const float rho =
            Dot(Normalised({light.direction[0], light.direction[1], light.direction[2]}), {-l[0], -l[1], -l[2]});
        const float inner = std::cos(light.theta / 2.0f), outer = std::cos(light.phi / 2.0f);
        const float spot = rho > inner    ? 1.0f
                           : rho <= outer ? 0.0f
                                          : std::pow((rho - outer) / (inner - outer), light.falloff);
        factor *= spot;
    }
    return factor;
}

// The tile's colour (0xRRGGBB) at a vertex, which every vertex shares:
// lighting gives emissive + ambient material x (D3DRS_AMBIENT) + the diffuse
// material x each light's diffuse x its factor, saturated, the material
// colours from the material or the vertex colour as the sources say;
// without lighting the vertex colour; vertex fog mixes in the fog colour by
// the specular alpha; stage 0 passes the diffuse colour on.
uint32_t ExpectedColour(const demo::LitTile& tile) {
    const Vec3 corner = {float(tile.left) / 320.0f - 1.0f, 1.0f - float(tile.top) / 240.0f, demo::kLitTileDepth};
    const Vec3 normal = {0.0f, 0.0f, -1.0f};
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) {
        float colour = Byte(tile.vertexColour, c);
        if (tile.lighting) {
            const float diffuse =
                tile.diffuseSource == 1 ? Byte(tile.vertexColour, c) : demo::kLitTileMaterialDiffuse[c];
            const float ambient =
                tile.ambientSource == 1 ? Byte(tile.vertexColour, c) : demo::kLitTileMaterialAmbient[c];
            colour = demo::kLitTileMaterialEmissive[c] + ambient * Byte(demo::kLitTileAmbient, c);
            for (uint32_t i = 0; i < tile.lightCount; ++i) {
                const demo::LitTileLight& light = demo::kLitTileLights[tile.lights[i]];
                colour += diffuse * light.diffuse[c] * LightFactor(light, corner, normal);
            }
            colour = std::clamp(colour, 0.0f, 1.0f);
        }
        if (tile.vertexFog) {
            const float f = Byte(tile.vertexSpecular, 3);
            colour = f * colour + (1.0f - f) * Byte(demo::kLitTileFogColour, c);
        }
        rgb |= uint32_t(std::lround(colour * 255.0f)) << (16 - 8 * c);
    }
    return rgb;
}

} // namespace

TEST(LitTilesRun, FixedFunctionLightingDrawsTheModelsColoursThroughVariantsAndTheGeneralShader) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    TempDir dir {"tw-lit-tiles"};
    const ShotRun run = RunDemoForScreenshot(dir.path(), "[Demo] Lit tiles drawn");
    const ChildResult& r = run.result;
    const Screenshot& shot = run.shot;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could not be built"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Lit tiles drawn: 6"), std::string::npos) << r.out;
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);

    const int side = int(demo::kLitTileSide);
    for (uint32_t t = 0; t < demo::kLitTileCount; ++t) {
        const demo::LitTile& tile = demo::kLitTiles[t];
        const uint32_t expected = ExpectedColour(tile);
        for (int dx : {4, side / 2, side - 4}) {
            for (int dy : {4, side / 2, side - 4}) {
                const int x = int(tile.left) + dx, y = int(tile.top) + dy;
                EXPECT_PRED2(ColoursNear, shot.At(x, y), expected) << "tile " << t << " at " << x << "," << y;
            }
        }
    }
    // Without the blend the tile would lie its shift further left.
    const demo::LitTile& blended = demo::kLitTiles[demo::kLitTileBlended];
    EXPECT_EQ(shot.At(int(blended.left) - int(demo::kLitTileBlendShift) / 2, int(blended.top) + side / 2),
              demo::kClearColour & 0xFFFFFF);

    // The saved pipeline keys: the lit tiles' five listed states (and the
    // frame's quads) drew through vertex variants of the generated table.
    const std::vector<PipelineCacheKey> keys =
        ReadPipelineCacheFile(dir.path() / "data" / "Tarnwick" / "cache" / "pipeline_cache.bin");
    std::set<uint64_t> variants;
    for (const PipelineCacheKey& key : keys) {
        // By value: the packed key's fields are unaligned.
        const uint64_t hash = key.vertexShaderHash;
        const auto mode = key.vertexShaderMode;
        if (mode != kVertexPathFixedFunction) continue;
        if (FindFixedFunctionShaderRow(GeneratedFixedFunctionVertexShaderRows(), hash)) variants.insert(hash);
    }
    EXPECT_GE(variants.size(), 5u);
}
