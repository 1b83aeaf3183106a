// The real tarnwick executable draws the demo's vertex-program tiles with
// the validation switch on: the prebuilt program (its host shader made
// lazily from its row, never translated), the two programs with built-in
// replacements (never translated, their hand-written fixes visible), a
// skinned program, a paired MAC and ILU with its read-before-write hazard,
// a program loaded from an object's push buffer, c[-38] with shader-constant
// mode bit 0x10 clear and set, and a pre-transformed quad through the
// pass-through shader. A screenshot shows each tile in the colour the tests'
// CPU interpreter of vertex programs gives, and the log shows one "RUNTIME
// compilation" per run-time program. The test runs on an X server of its own.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

#include <fmt/format.h>

#include "gpu/translate/passthrough_vertex_program.h"
#include "guest/demo_program_tiles.h"
#include "guest/demo_vertex_programs.h"
#include "support/child_process.h"
#include "support/count_occurrences.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "translate/vertex_program_reference.h"
#include "validated_demo_run.h"

namespace {

using demo::ProgramTile;
using vp_reference::ReferenceConstants;
using vp_reference::ReferenceInput;

constexpr uint32_t kFirstGameConstant = 96; // host register of c[0]
// The viewport scale the draw writes into c[-38] with mode bit 0x10 clear:
// half the 640 x 480 viewport's width and minus half its height (z and w
// do not reach the colour: the program scales them by 0 and 1).
constexpr std::array<float, 4> kHostViewportScale = {320.0f, -240.0f, 0.0f, 1.0f};

std::array<float, 4> Colour(uint32_t argb) {
    auto channel = [argb](int shift) { return float((argb >> shift) & 0xFF) / 255.0f; };
    return {channel(16), channel(8), channel(0), channel(24)};
}

uint32_t Rgb(const std::array<float, 3>& rgb) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) out |= uint32_t(std::lround(std::clamp(rgb[c], 0.0f, 1.0f) * 255.0f)) << (16 - 8 * c);
    return out;
}

template <size_t N>
std::span<const VertexProgramInstruction> Words(const std::array<std::array<uint32_t, 4>, N>& program) {
    return {program.data(), N};
}

uint64_t Hash(std::span<const VertexProgramInstruction> program) {
    return XXH3_64bits(program.data(), program.size_bytes());
}

std::span<const VertexProgramInstruction> ProgramOf(ProgramTile tile) {
    switch (tile) {
    case ProgramTile::Prebuilt: return Words(demo::kPrebuiltVertexProgram);
    case ProgramTile::BuiltInScale: return Words(demo::kBuiltInScaleProgram);
    case ProgramTile::BuiltInBlend: return Words(demo::kBuiltInBlendProgram);
    case ProgramTile::Skinned: return Words(demo::kSkinnedProgram);
    case ProgramTile::Hazard: return Words(demo::kHazardProgram);
    case ProgramTile::PushBuffer: return Words(demo::kPushBufferProgram);
    case ProgramTile::HostViewport:
    case ProgramTile::GameViewport: return Words(demo::kViewportProgram);
    case ProgramTile::PreTransformed: return kPassThroughVertexProgram;
    case ProgramTile::Count: break;
    }
    return {};
}

// The tile's colour (0xRRGGBB) as the translated program gives it: the
// interpreter over the tile's inputs and constants; the pixel shader passes
// the (saturated) vertex colour on. `redBlueExchanged` feeds the diffuse
// colour the way the scale program's replacement reads it.
uint32_t TranslatedColour(ProgramTile tile, bool redBlueExchanged = false) {
    ReferenceConstants constants {};
    for (size_t i = 0; i < demo::kProgramTileConstants.size(); ++i)
        constants[kFirstGameConstant + demo::kProgramTileFirstConstant + i] = demo::kProgramTileConstants[i];
    constants[kFirstGameConstant + demo::kViewportScaleConstant] =
        tile == ProgramTile::GameViewport ? demo::kGameViewportScale : kHostViewportScale;
    constants[0] = {1.0f, 1.0f, 1.0f, 1.0f}; // mode 1's c[-96]; c[-95] stays zero
    for (uint32_t reg = 212; reg < 218; ++reg) constants[reg] = {1.0f, 1.0f, 1.0f, 1.0f};
    ReferenceInput input;
    input.v[0] = {float(demo::kProgramTileLeft), float(demo::kProgramTileTop), 0.0f, 1.0f};
    std::array<float, 4> diffuse = Colour(demo::kProgramTileDiffuse);
    if (redBlueExchanged) std::swap(diffuse[0], diffuse[2]);
    input.v[3] = diffuse;
    input.v[1] = {demo::kSkinWeights[0], demo::kSkinWeights[1], 0.0f, 1.0f};
    input.bones = {demo::kSkinBones[0], demo::kSkinBones[1], 0, 0};
    const int type = tile == ProgramTile::Skinned ? 1 : 0;
    const vp_reference::ReferenceVertex out = vp_reference::RunVertexProgram(ProgramOf(tile), type, input, constants);
    return Rgb({out.d0[0].v, out.d0[1].v, out.d0[2].v});
}

// What the player sees: the translation's colour, except where a built-in
// replacement changes it on purpose.
uint32_t ExpectedColour(ProgramTile tile) {
    if (tile == ProgramTile::BuiltInScale) return TranslatedColour(tile, true);
    const uint32_t colour = TranslatedColour(tile);
    if (tile == ProgramTile::BuiltInBlend) return ~colour & 0xFFFFFF; // the complement, byte by byte
    return colour;
}

std::string HashText(uint64_t hash) {
    return fmt::format("{:016X}", hash);
}

} // namespace

TEST(ProgramTilesRun, EveryWayAProgramReachesTheHostDrawsTheInterpretersColour) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    TempDir dir {"tw-program-tiles"};
    const auto [r, shot] = RunDemoForScreenshot(dir.path(), "[Demo] Vertex-program tiles drawn");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could not be built"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("nothing is drawn with this shader"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Vertex-program tiles drawn: 9"), std::string::npos) << r.out;

    // Every program compiled at run time is compiled once, at its first
    // CreateShader, though the tiles select it every frame.
    for (const auto& [hash, count] : RuntimeCompilations(r.out)) EXPECT_EQ(count, 1u) << hash << "\n" << r.out;
    const std::string notCached = "CreateShader: VS NOT in shader cache hash=";
    const std::string runtime = "CreateShader: VS RUNTIME compilation hash=";
    for (ProgramTile tile :
         {ProgramTile::Skinned, ProgramTile::Hazard, ProgramTile::PushBuffer, ProgramTile::HostViewport}) {
        const std::string hash = HashText(Hash(ProgramOf(tile)));
        EXPECT_EQ(CountOccurrences(r.out, runtime + hash), 1u) << hash << "\n" << r.out;
        EXPECT_EQ(CountOccurrences(r.out, notCached + hash), 1u) << hash << "\n" << r.out;
    }
    // The built-in programs: compiled (their shader created) once, never
    // told as missing from the cache, never translated.
    for (ProgramTile tile : {ProgramTile::BuiltInScale, ProgramTile::BuiltInBlend}) {
        const std::string hash = HashText(Hash(ProgramOf(tile)));
        EXPECT_EQ(CountOccurrences(r.out, runtime + hash), 1u) << hash << "\n" << r.out;
        EXPECT_EQ(CountOccurrences(r.out, notCached + hash), 0u) << hash << "\n" << r.out;
    }
    // The prebuilt program: its row's shader (made by the start-up's
    // precompile); nothing compiled at run time.
    const std::string prebuilt = HashText(Hash(ProgramOf(ProgramTile::Prebuilt)));
    EXPECT_EQ(CountOccurrences(r.out, runtime + prebuilt), 0u) << r.out;
    EXPECT_EQ(CountOccurrences(r.out, notCached + prebuilt), 0u) << r.out;

    // The replacements ran: their colour is not the translation's. The
    // hazard counts: 1 / r2.w reads r2 before the paired MAC doubles it.
    EXPECT_FALSE(ColoursNear(ExpectedColour(ProgramTile::BuiltInScale), TranslatedColour(ProgramTile::BuiltInScale)));
    EXPECT_FALSE(ColoursNear(ExpectedColour(ProgramTile::BuiltInBlend), TranslatedColour(ProgramTile::BuiltInBlend)));
    EXPECT_EQ(ExpectedColour(ProgramTile::Hazard) >> 16, 128u); // c30.x / 2, not / 4
    EXPECT_FALSE(ColoursNear(ExpectedColour(ProgramTile::HostViewport), ExpectedColour(ProgramTile::GameViewport)));

    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    for (uint32_t t = 0; t < demo::kProgramTileCount; ++t) {
        const uint32_t expected = ExpectedColour(static_cast<ProgramTile>(t));
        const int left = int(demo::kProgramTileLeft + t * demo::kProgramTileStep);
        for (int dx : {4, int(demo::kProgramTileWidth) / 2, int(demo::kProgramTileWidth) - 4}) {
            for (int dy : {4, int(demo::kProgramTileHeight) / 2, int(demo::kProgramTileHeight) - 4}) {
                const int x = left + dx, y = int(demo::kProgramTileTop) + dy;
                EXPECT_PRED2(ColoursNear, shot.At(x, y), expected) << "tile " << t << " at " << x << "," << y;
            }
        }
    }
}
