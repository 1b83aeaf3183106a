// The real tarnwick executable draws the demo's format tiles with the
// validation switch on: a cube texture bound under a PROJECT2D stage shows
// the face each tile's direction points at; a linear texture addressed in
// texels shows the texel the host's texture-coordinate scale picks; short
// positions with normalised-byte colours, normalised-short bone indices
// read as integers, colours on stream 15 beside a defaulted input, a P8
// texture changed through a lock and a depth test against a swizzled D24S8
// surface each show the colour their inputs give. The test runs on an X
// server of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

#include "guest/demo_format_tiles.h"
#include "guest/demo_vertex_programs.h"
#include "support/temp_dir.h"
#include "translate/vertex_program_reference.h"
#include "validated_demo_run.h"

namespace {

using demo::FormatTile;

constexpr uint32_t kFirstGameConstant = 96; // host register of c[0]

uint32_t Rgb(uint32_t argb) {
    return argb & 0xFFFFFF;
}

// The normalised-bones tile as the skinned program gives it: the CPU
// interpreter over the tile's weights, the bone indices as the integers
// stored and the bones' colours.
uint32_t BoneTileColour() {
    vp_reference::ReferenceConstants constants {};
    for (size_t i = 0; i < demo::kBoneColours.size(); ++i)
        constants[kFirstGameConstant + demo::kBoneColourConstant + i] = demo::kBoneColours[i];
    for (uint32_t reg = 212; reg < 218; ++reg) constants[reg] = {1.0f, 1.0f, 1.0f, 1.0f};
    vp_reference::ReferenceInput input;
    input.v[1] = {demo::kBoneTileWeights[0], demo::kBoneTileWeights[1], 0.0f, 1.0f};
    input.bones = {demo::kBoneTileBones[0], demo::kBoneTileBones[1], 0, 0};
    const std::span<const VertexProgramInstruction> program {demo::kSkinnedProgram.data(),
                                                             demo::kSkinnedProgram.size()};
    const vp_reference::ReferenceVertex out = vp_reference::RunVertexProgram(program, 1, input, constants);
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c)
        rgb |= uint32_t(std::lround(std::clamp(out.d0[c].v, 0.0f, 1.0f) * 255.0f)) << (16 - 8 * c);
    return rgb;
}

uint32_t ExpectedColour(FormatTile tile) {
    const auto index = static_cast<uint32_t>(tile);
    if (index < demo::kCubeFaceCount) return Rgb(demo::kCubeFaceColours[index]);
    switch (tile) {
    case FormatTile::LinearTexel:
        return Rgb(demo::LinearTexel(uint32_t(demo::kLinearTexelU), uint32_t(demo::kLinearTexelV)));
    case FormatTile::ShortPosition: {
        const auto& c = demo::kShortTileColour;
        return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    case FormatTile::NormalisedBones: return BoneTileColour();
    case FormatTile::StreamFifteen: return Rgb(demo::kStreamFifteenColour);
    case FormatTile::PalettedUpdate: return Rgb(demo::PalettedColour(demo::kPalettedIndex));
    case FormatTile::DepthTested: return Rgb(demo::kNearColour);
    default: break;
    }
    return 0;
}

} // namespace

TEST(FormatTilesRun, EveryTileShowsTheColourItsDeviceStateGives) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    // What each tile would show were its wiring missing differs from what
    // it must show.
    EXPECT_NE(ExpectedColour(FormatTile::LinearTexel), Rgb(demo::LinearTexel(3, 3))); // coordinates not scaled
    EXPECT_NE(ExpectedColour(FormatTile::NormalisedBones), Rgb(0xFFFF0000));          // indices read as 0
    EXPECT_NE(ExpectedColour(FormatTile::PalettedUpdate), Rgb(demo::PalettedColour(demo::kPalettedFirstIndex)));

    TempDir dir {"tw-format-tiles"};
    const auto [r, shot] = RunDemoForScreenshot(dir.path(), "[Demo] Format tiles drawn");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could not be built"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could not be made"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Missing function conversion"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Format tiles drawn: 12"), std::string::npos) << r.out;

    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    for (uint32_t t = 0; t < demo::kFormatTileCount; ++t) {
        const uint32_t expected = ExpectedColour(static_cast<FormatTile>(t));
        const int left = int(demo::FormatTileLeft(t)), top = int(demo::FormatTileTop(t));
        for (int dx : {4, int(demo::kFormatTileWidth) / 2, int(demo::kFormatTileWidth) - 4}) {
            for (int dy : {4, int(demo::kFormatTileHeight) / 2, int(demo::kFormatTileHeight) - 4}) {
                const int x = left + dx, y = top + dy;
                EXPECT_PRED2(ColoursNear, shot.At(x, y), expected) << "tile " << t << " at " << x << "," << y;
            }
        }
    }
}
