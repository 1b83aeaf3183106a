// The fixed-function pixel shader drawn on lavapipe (validation on) against
// the tests' CPU model of the texture-stage combiner: a table of states and
// random states, each through the general shader (decisions read from the
// shared constants) and through the variant compiled for its key.
#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "checked_module.h"
#include "combiner_render.h"
#include "fixed_function_pixel_reference.h"
#include "gpu/translate/fixed_function_pixel_hlsl.h"

using namespace combiner_reference;
using ff_reference::PixelState;

namespace {

// Stage words by name.
enum : uint32_t { kColorOp, kColorArg0, kColorArg1, kColorArg2, kAlphaOp, kAlphaArg0, kAlphaArg1, kAlphaArg2, kResult };
// These values must agree with the numbering in the reference, because the same words drive the
// CPU model, the shared constants and the key. A plain 1 as the last word of a stage below is
// kCurrent.
enum : uint32_t { kDiffuse = 0, kCurrent, kTexture, kFactor, kSpecular, kTemp, kComplement = 0x10, kReplicate = 0x20 };
// Explicit values step over operations the table does not name: 6 before kAdd and 9 before
// kSubtract.
enum : uint32_t { kSelect1 = 2, kSelect2, kModulate, kModulate2x, kAdd = 7, kAddSigned, kSubtract = 10, kAddSmooth };
enum : uint32_t { kBlendCurrentAlpha = 13, kBlendTextureAlpha, kBlendFactorAlpha, kModulateAlphaAddColour = 18 };
enum : uint32_t { kDotProduct3 = 22, kMultiplyAdd, kLerp };

// The key the render thread would build for the state.
FixedFunctionStateKey KeyOf(const PixelState& state) {
    FixedFunctionStateKey key {};
    for (uint32_t s = 0; s < 4; ++s) {
        // Narrowing loses nothing here: the largest operation is 24 and the largest argument, with
        // both modifiers, is 0x35. Float values such as the factor, fog density and alpha
        // reference are not put into the key.
        for (uint32_t w = 0; w < 9; ++w) key.Value(w, s) = static_cast<uint8_t>(state.words[s][w]);
        key.Value(kFixedFunctionDimensionValue, s) = static_cast<uint8_t>(state.Dimension(s));
    }
    key.specularEnable = static_cast<uint8_t>(state.specularEnable);
    key.fogEnable = static_cast<uint8_t>(state.fogEnable);
    key.fogTableMode = static_cast<uint8_t>(state.fogTableMode);
    key.alphaTestEnable = state.scene.alphaTestEnable != 0;
    key.alphaFunction = static_cast<uint8_t>(state.scene.alphaFunc);
    return key;
}

class FixedFunctionPixel : public CombinerRenderFixture {
protected:
    std::shared_ptr<HlslBlob> Compile(const FixedFunctionStateKey* key, const std::string& what) {
        return CheckedModule([&](Error* error) { return CompileFixedFunctionPixelShader(key, error); }, what);
    }

    // 64 random inputs through both shaders; most must be away from any step.
    void Check(const PixelState& state, const std::string& what, uint32_t seed = 1) {
        std::mt19937 rng(seed);
        std::vector<PixelInput> inputs;
        for (int i = 0; i < 64; ++i) inputs.push_back(RandomPixelInput(rng, state.scene));
        // Has to be set before RenderPoints, so that the draw sees the constants of this state.
        // Both shaders get the same inputs and the same words.
        extraSharedWords = state.SharedWords();
        const FixedFunctionStateKey key = KeyOf(state);
        // The cast gives both list elements one type; a bare nullptr beside &key would leave the
        // list's type undeducible.
        for (const FixedFunctionStateKey* variant : {static_cast<const FixedFunctionStateKey*>(nullptr), &key}) {
            const std::string name = what + (variant ? " (variant)" : " (general)");
            // The general shader does not depend on the state, so it is compiled once per test and
            // reused for later states. Each state needs its own variant.
            std::shared_ptr<HlslBlob> shader = general && !variant ? general : Compile(variant, name);
            if (!variant) general = shader;
            ASSERT_NE(shader, nullptr);
            CombinerPixels pixels;
            ASSERT_TRUE(RenderPoints(*shader, state.scene, inputs, &pixels)) << name;
            int compared = 0;
            for (size_t i = 0; i < inputs.size(); ++i) {
                const Outcome expected = ff_reference::Evaluate(state, inputs[i]);
                // Near a step the GPU and the CPU may land on different sides without either being
                // wrong, so such pixels are not compared.
                if (!expected.certain) continue;
                ++compared;
                ExpectPixel(pixels.color[i], expected, kTolerance, fmt::format("{}, pixel {}", name, i));
                if (HasFailure()) return;
            }
            // At least half of the 64 pixels must have been compared; otherwise a state with
            // mostly uncertain pixels would pass while proving little.
            EXPECT_GE(compared, 32) << name;
        }
    }

    // Lives as long as the fixture object, which googletest creates anew for each test.
    std::shared_ptr<HlslBlob> general;
};

PixelState Textured(uint32_t seed) {
    std::mt19937 rng(seed);
    PixelState state = PixelState::Disabled();
    state.scene.textures[0] = RandomTexture(rng, TextureKind::TwoD);
    state.scene.textures[1] = RandomTexture(rng, TextureKind::TwoD);
    // Four different values, so that a mixed-up channel changes the result.
    state.textureFactor = {0.25f, 0.5f, 0.75f, 0.4f};
    return state;
}

void Stage(PixelState& state, uint32_t s, std::array<uint32_t, 9> words) {
    // Replaces all nine words, in the order kColorOp to kResult. A stage takes effect only if
    // every stage before it is enabled.
    state.words[s] = words;
}

} // namespace

TEST_F(FixedFunctionPixel, TableOfStates) {
    struct Case {
        const char* name;
        void (*make)(PixelState&);
    };
    const Case cases[] = {
        {"no stage: the diffuse colour", [](PixelState&) {}},
        {"texture times diffuse",
         [](PixelState& s) {
             Stage(s, 0, {kModulate, 0, kTexture, kDiffuse, kModulate, 0, kTexture, kDiffuse, 1});
         }},
        {"factor complemented, texture alpha replicated",
         [](PixelState& s) {
             // Colour is one minus the factor, {0.75, 0.5, 0.25}, while alpha comes from the
             // second argument.
             Stage(s, 0, {kSelect1, 0, kFactor | kComplement, 0, kSelect2, 0, 0, kTexture | kReplicate, 1});
         }},
        {"two stages through temp",
         [](PixelState& s) {
             // Stage 0 writes only temp, so current still holds the diffuse colour when stage 1
             // starts.
             Stage(s, 0, {kModulate2x, 0, kTexture, kDiffuse, kSelect1, 0, kTexture, 0, kTemp});
             Stage(s, 1, {kAddSigned, 0, kTemp, kTexture, kSubtract, 0, kDiffuse, kTemp, kCurrent});
         }},
        {"dot product",
         [](PixelState& s) {
             // The alpha operation is set to something other than the dot product to show that it
             // is ignored.
             Stage(s, 0, {kDotProduct3, 0, kTexture, kDiffuse, kSelect1, 0, kDiffuse, 0, 1});
         }},
        {"multiply-add and lerp",
         [](PixelState& s) {
             // Argument 0 matters only to these two operations; it is the addend in multiply-add
             // and the blend factor in lerp.
             Stage(s, 0, {kMultiplyAdd, kFactor, kTexture, kDiffuse, kLerp, kTexture, kDiffuse, kFactor, 1});
             Stage(s, 1, {kLerp, kDiffuse | kReplicate, kTexture, kCurrent, kAddSmooth, 0, kCurrent, kTexture, 1});
         }},
        {"blends by alpha",
         [](PixelState& s) {
             Stage(s, 0, {kBlendTextureAlpha, 0, kTexture, kDiffuse, kBlendFactorAlpha, 0, kTexture, kDiffuse, 1});
             Stage(s, 1, {kBlendCurrentAlpha, 0, kTexture, kFactor, kModulateAlphaAddColour, 0, kTexture, kCurrent, 1});
         }},
        {"a disabled alpha operation keeps the current alpha",
         [](PixelState& s) {
             // The alpha operation 1 is disable, so the diffuse alpha survives from the start of
             // the chain.
             Stage(s, 0, {kAdd, 0, kTexture, kSpecular, 1, 0, 0, 0, 1});
         }},
        {"specular and vertex fog",
         [](PixelState& s) {
             Stage(s, 0, {kModulate, 0, kTexture, kDiffuse, kSelect1, 0, kDiffuse, 0, 1});
             s.specularEnable = 1;
             // Table mode stays 0, so the interpolated fog value is used directly as the blend
             // factor.
             s.fogEnable = 1;
             s.fogColour = {0.2f, 0.4f, 0.9f};
         }},
        {"linear table fog",
         [](PixelState& s) {
             Stage(s, 0, {kSelect1, 0, kTexture, 0, kSelect1, 0, kTexture, 0, 1});
             s.fogEnable = 1, s.fogTableMode = 3, s.fogStart = 0.2f, s.fogEnd = 0.8f;
             s.fogColour = {1, 0, 0};
         }},
        {"exponential table fog",
         [](PixelState& s) {
             // No stage is enabled, so fog acts on the diffuse colour. At distance 0.5 the factor
             // is exp(-(0.5 * 1.5)^2), about 0.57.
             s.fogEnable = 1, s.fogTableMode = 2, s.fogDensity = 1.5f;
             s.fogColour = {0, 1, 0};
         }},
        {"alpha test greater",
         [](PixelState& s) {
             Stage(s, 0, {kSelect1, 0, kTexture, 0, kSelect1, 0, kTexture, 0, 1});
             // Greater is strict: with the reference at byte 128, an alpha of 128 is killed and
             // 129 passes.
             s.scene.alphaTestEnable = 1, s.scene.alphaFunc = 5, s.scene.alphaRef = 128 / 255.0f;
         }},
        {"alpha test never", [](PixelState& s) { s.scene.alphaTestEnable = 1, s.scene.alphaFunc = 1; }},
        {"untextured vertex colour against the alpha test",
         [](PixelState& s) {
             Stage(s, 0, {kSelect1, kCurrent, kDiffuse, kCurrent, kSelect1, kCurrent, kDiffuse, kCurrent, kCurrent});
             // Removes the two textures that Textured put in, which makes the dimension code 0 for
             // every stage.
             s.scene.textures = {};
             s.scene.alphaTestEnable = 1, s.scene.alphaFunc = 5, s.scene.alphaRef = 128 / 255.0f;
         }},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        // The increment comes before Check, so the first case takes its textures from seed 1 and
        // its inputs from seed 2.
        PixelState state = Textured(seed++);
        c.make(state);
        Check(state, c.name, seed);
        // An ASSERT inside Check returns only from Check, so the loop has to look for the failure
        // itself.
        if (HasFatalFailure()) return;
    }
}

TEST_F(FixedFunctionPixel, RandomStates) {
    // A fixed seed keeps the ten states the same from run to run with a given standard library.
    std::mt19937 rng(2027);
    for (int i = 0; i < 10; ++i) {
        const PixelState state = ff_reference::RandomState(rng);
        Check(state, fmt::format("random state {}", i), 100 + i);
        if (HasFatalFailure() || HasFailure()) return;
    }
}

TEST_F(FixedFunctionPixel, AVariantFixesOnlyWhatTheHashCovers) {
    PixelState state = Textured(3);
    Stage(state, 0, {kModulate, 0, kTexture, kDiffuse, kSelect1, 0, kTexture, 0, 1});
    state.words[2] = {kAdd, 0, kTexture, kTexture, kAdd, 0, kTexture, kTexture, 1}; // after a disabled stage 1
    state.words[1][0] = 1;
    FixedFunctionStateKey key = KeyOf(state);
    const std::string text = FixedFunctionPixelHlsl(&key);
    // The text lists one word for all four stages before the next word: colour operations 4,1,7,1,
    // then argument 0 as 0,0,0,0, then argument 1 as 2,0,2,0. Stage 2 keeps its words although
    // stage 1 is disabled.
    EXPECT_NE(text.find("#define FF_STAGE_WORDS {4,1,7,1,0,0,0,0,2,0,2,0,"), std::string::npos) << text.substr(0, 400);
    // Stage 3 beyond the last enabled one is disabled, whatever the key holds.
    key.Value(0, 3) = 1;
    // Argument 0 of stage 3 was 0 before; the text must not change with it, as the stage is
    // disabled.
    key.Value(1, 3) = 9;
    EXPECT_EQ(FixedFunctionPixelHlsl(&key), text);
    EXPECT_EQ(FixedFunctionPixelHlsl(nullptr).find("#define FF_VARIANT"), std::string::npos);
}
