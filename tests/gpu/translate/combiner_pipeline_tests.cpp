// Translated combiner shaders as modules and pipelines: the output record's
// locations, every texture mode in every stage, and 1,000 random valid
// definitions, each checked by spirv-val, made into a pipeline under the
// validation layer and drawn against the CPU reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include <fmt/format.h>

#include "combiner_render.h"
#include "gpu/translate/shader_compile.h"

using namespace combiner_reference;

namespace {

class CombinerPipeline : public CombinerRenderFixture {};

// The seed of the random definitions: TW_COMBINER_SEED replays a run.
uint32_t BaseSeed() {
    if (const char* seed = std::getenv("TW_COMBINER_SEED"))
        return static_cast<uint32_t>(std::strtoul(seed, nullptr, 0));
    return 0x5EED0C0B;
}

std::vector<PixelInput> RandomInputs(std::mt19937& rng, const Scene& scene, uint32_t count) {
    std::vector<PixelInput> inputs;
    for (uint32_t i = 0; i < count; ++i) inputs.push_back(RandomPixelInput(rng, scene));
    return inputs;
}

} // namespace

// The record's varyings land on the locations the vertex stage writes them
// to: a shader that reads all of them reads locations 0-8.
TEST_F(CombinerPipeline, ReadsTheOutputRecordsLocations) {
    Scene scene;
    PixelShaderDefinition& w = scene.definition;
    w.textureModes = TextureModes(4, 4, 4, 4); // pass-through of all four coordinates
    w.combinerCount = 2;
    w.rgbInputs[0] = Inputs(In(kT0), In(kT1), In(kT2), In(kT3));
    w.rgbOutputs[0] = Out {.sum = kR0}.Word();
    w.rgbInputs[1] = Inputs(In(kV0), In(kFog), In(kR0), In(kFog, kAlpha));
    w.rgbOutputs[1] = Out {.sum = kR0}.Word();
    scene.specularEnable = true; // v1
    std::shared_ptr<HlslBlob> shader = CompileScene(scene);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(SpirvInputLocationMask(*shader), 0x1FFu);

    // A shader whose program uses only t2 still reads the whole record, so
    // it pairs with a translated vertex shader (which writes all of it)
    // without outputs that nothing reads.
    Scene small;
    small.definition.textureModes = TextureModes(0, 0, 4);
    small.definition.finalCombinerInputsABCD = Inputs(In(kZero, kUnsignedInvert), In(kT2));
    shader = CompileScene(small);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(SpirvInputLocationMask(*shader), 0x1FFu);
    std::mt19937 rng(BaseSeed());
    EXPECT_GT(DrawAndCompare(*shader, small, RandomInputs(rng, small, 16), "t2 alone"), 0);
}

// Each texture mode in each stage, its result read by the combiners as the
// pixel's colour: the module is valid, the pipeline is made, and the pixels
// match the reference (stages before sample 2D textures that the dependent
// modes read).
TEST_F(CombinerPipeline, EveryTextureModeInEveryStage) {
    const uint32_t seed = BaseSeed();
    std::mt19937 rng(seed);
    int compared = 0, drawn = 0;
    for (uint32_t stage = 0; stage < 4; ++stage) {
        for (uint32_t mode = 0; mode < 19; ++mode) {
            Scene scene;
            PixelShaderDefinition& w = scene.definition;
            for (uint32_t s = 0; s < stage; ++s) {
                w.textureModes |= 1u << (5 * s);
                scene.textures[s] = RandomTexture(rng, TextureKind::TwoD);
            }
            w.textureModes |= mode << (5 * stage);
            if (KindForTextureMode(mode) != TextureKind::None) {
                scene.textures[stage] = RandomTexture(rng, KindForTextureMode(mode));
            }
            w.dotMapping = std::uniform_int_distribution<uint32_t>(0, 0x777)(rng) & 0x777;
            w.inputTexture = (rng() & 1) << 16 | std::uniform_int_distribution<uint32_t>(0, 2)(rng) << 20;
            w.compareMode = rng() & 0xFFFF;
            for (uint32_t s = 0; s < 4; ++s) {
                for (int i = 0; i < 4; ++i) scene.constants.registers[pixel_register::kBem + s][i] = (i + 1) * 0.125f;
                scene.constants.registers[pixel_register::kLum + s][0] = 1.5f;
                scene.constants.registers[pixel_register::kLum + s][1] = -0.25f;
            }
            // r0 = t(stage) x 1 in both portions; the default final combiner
            // passes r0 on.
            const uint32_t t = kT0 + stage;
            w.combinerCount = 1;
            w.rgbInputs[0] = Inputs(In(t), In(kZero, kUnsignedInvert));
            w.rgbOutputs[0] = Out {.sum = kR0}.Word();
            w.alphaInputs[0] = Inputs(In(t, kAlpha), In(kZero, kUnsignedInvert));
            w.alphaOutputs[0] = Out {.sum = kR0}.Word();
            const std::string what = fmt::format("mode {} in stage {} (seed {:#x})", mode, stage, seed);
            std::shared_ptr<HlslBlob> shader = CompileScene(scene);
            ASSERT_NE(shader, nullptr) << what;
            const std::vector<PixelInput> inputs = RandomInputs(rng, scene, 64);
            const int count = DrawAndCompare(*shader, scene, inputs, what);
            ASSERT_GE(count, 0) << what;
            if (HasFailure()) return;
            compared += count;
            drawn += static_cast<int>(inputs.size());
        }
    }
    // Dot-product modes in the first stages have no source texel and look up
    // degenerate directions; everything else is mostly away from any edge.
    EXPECT_GT(compared, drawn * 2 / 3);
}

// 1,000 random valid definitions in ten shards.
class CombinerRandomDefinitions : public CombinerRenderFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CombinerRandomDefinitions, MatchTheReference) {
    constexpr uint32_t kDefinitions = 100, kPixels = 48;
    const uint32_t seed = BaseSeed() + GetParam();
    std::mt19937 rng(seed);
    uint64_t compared = 0, drawn = 0;
    for (uint32_t n = 0; n < kDefinitions; ++n) {
        const Scene scene = RandomScene(rng, true);
        const std::string what = fmt::format("definition {} of seed {:#x}", n, seed);
        std::string hlsl;
        std::shared_ptr<HlslBlob> shader = CompileScene(scene, &hlsl);
        ASSERT_NE(shader, nullptr) << what;
        const int count = DrawAndCompare(*shader, scene, RandomInputs(rng, scene, kPixels), what);
        ASSERT_GE(count, 0) << what;
        if (HasFailure()) {
            ADD_FAILURE() << what << "\n" << hlsl;
            return;
        }
        compared += count;
        drawn += kPixels;
    }
    // Most pixels are away from any step (lookups at computed coordinates
    // near a texel edge are the usual reason a pixel is not compared).
    EXPECT_GT(compared, drawn / 2) << "seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Shards, CombinerRandomDefinitions, ::testing::Range(0u, 10u));
