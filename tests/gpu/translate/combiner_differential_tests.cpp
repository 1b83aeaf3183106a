// Translated combiner shaders drawn on lavapipe against the CPU reference: a
// table of definitions covering every input and output mapping, dot
// products, the mux on either bit, blue-to-alpha, per-stage and shared
// constants, stage read-before-write, the final combiner's settings, the
// default final combiner with fog, the alpha test, clip planes, alpha kill and
// the stage-count bound; an RGBA8 target; front and back faces; and the
// texture modes that compute coordinates, worked out by hand.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <fmt/format.h>

#include "combiner_render.h"

using namespace combiner_reference;

namespace {

class CombinerDifferential : public CombinerRenderFixture {
protected:
    // Draws 64 random inputs of the scene and compares them; at least half
    // must be away from any step.
    void Check(const Scene& scene, const std::string& what, uint32_t seed = 1) {
        std::shared_ptr<HlslBlob> shader = CompileScene(scene);
        ASSERT_NE(shader, nullptr) << what;
        std::mt19937 rng(seed);
        std::vector<PixelInput> inputs;
        for (int i = 0; i < 64; ++i) inputs.push_back(RandomPixelInput(rng, scene));
        const int compared = DrawAndCompare(*shader, scene, inputs, what);
        EXPECT_GE(compared, 32) << what;
    }
};

// A scene with random constants and a 2D texture in stage 0 (sampled by
// PROJECT2D), no other textures.
Scene BaseScene(uint32_t seed) {
    std::mt19937 rng(seed);
    Scene scene = RandomScene(rng, false);
    scene.definition = {};
    scene.definition.textureModes = TextureModes(1);
    scene.textures = {};
    scene.textures[0] = RandomTexture(rng, TextureKind::TwoD);
    scene.alphaKill = {};
    scene.alphaTestEnable = 0;
    return scene;
}

void SetStage(Scene* scene, uint32_t i, uint32_t rgbInputs, Out rgbOut, uint32_t alphaInputs, Out alphaOut) {
    PixelShaderDefinition& w = scene->definition;
    w.rgbInputs[i] = rgbInputs;
    w.rgbOutputs[i] = rgbOut.Word();
    w.alphaInputs[i] = alphaInputs;
    w.alphaOutputs[i] = alphaOut.Word();
    w.combinerCount = std::max(w.combinerCount & 0xF, i + 1) | (w.combinerCount & ~0xFu);
}

// Final combiner passing r0 on unchanged (A = 0, C = r0 signed, G = r0.a).
void PassR0(Scene* scene) {
    scene->definition.finalCombinerInputsABCD = Inputs(In(kZero), In(kZero), In(kR0, kSignedIdentity), In(kZero));
    scene->definition.finalCombinerInputsEFG = Inputs(In(kZero), In(kZero), In(kR0, kAlpha | kSignedIdentity));
}

// A stage that brings r0 from [-1, 1] into [0, 1]: r0 = r0 / 2 + 1 / 2, so
// negative results show in the pixel.
void ShowSigned(Scene* scene, uint32_t i) {
    SetStage(scene, i,
             Inputs(In(kR0, kSignedIdentity), In(kZero, kHalfBiasNegate), In(kZero, kUnsignedInvert),
                    In(kZero, kHalfBiasNegate)),
             Out {.sum = kR0},
             Inputs(In(kR0, kAlpha | kSignedIdentity), In(kZero, kHalfBiasNegate), In(kZero, kUnsignedInvert),
                    In(kZero, kHalfBiasNegate)),
             Out {.sum = kR0});
}

const char* kMappingNames[] = {"unsigned identity", "unsigned invert",  "expand normal",   "expand negate",
                               "half-bias normal",  "half-bias negate", "signed identity", "signed negate"};

} // namespace

TEST_F(CombinerDifferential, InputMappings) {
    for (uint32_t m = 0; m < 8; ++m) {
        const uint32_t mapping = m << 5;
        Scene scene = BaseScene(10 + m);
        // r1 = -v1 (negative values), then r0 = map(v0) + map(r1), colour and
        // alpha, and t0's blue through the alpha portion.
        SetStage(&scene, 0, Inputs(In(kV1, kSignedNegate), In(kZero, kUnsignedInvert)), Out {.sum = kR1},
                 Inputs(In(kV1, kAlpha | kSignedNegate), In(kZero, kUnsignedInvert)), Out {.sum = kR1});
        SetStage(&scene, 1,
                 Inputs(In(kV0, mapping), In(kZero, kUnsignedInvert), In(kR1, mapping), In(kZero, kUnsignedInvert)),
                 Out {.sum = kR0, .mapping = 6},
                 Inputs(In(kR1, kAlpha | mapping), In(kT0, mapping), In(kZero, mapping), In(kZero, kUnsignedInvert)),
                 Out {.sum = kR0});
        ShowSigned(&scene, 2);
        PassR0(&scene);
        Check(scene, kMappingNames[m]);
    }
}

TEST_F(CombinerDifferential, OutputMappings) {
    const char* names[] = {"identity", "bias", "x2", "bias x2", "x4", "bias x4", "/2", "bias /2"};
    for (uint32_t m = 0; m < 8; ++m) {
        Scene scene = BaseScene(20 + m);
        // AB into r0, CD into r1, AB + CD into t3: all through the mapping.
        SetStage(&scene, 0, Inputs(In(kV0, kExpandNormal), In(kV1), In(kT0, kExpandNegate), In(kV1, kAlpha)),
                 Out {.ab = kR0, .cd = kR1, .sum = kT3, .mapping = m},
                 Inputs(In(kV0, kAlpha | kExpandNormal), In(kT0, kAlpha), In(kV1), In(kV1, kAlpha)),
                 Out {.ab = kR0, .cd = kR1, .sum = kT3, .mapping = m});
        // r0 = r0 + r1 - t3 / 2 keeps all three in the pixel.
        SetStage(&scene, 1,
                 Inputs(In(kR0, kSignedIdentity), In(kZero, kHalfBiasNegate), In(kR1, kSignedIdentity),
                        In(kT3, kExpandNormal)),
                 Out {.sum = kR0},
                 Inputs(In(kR0, kAlpha | kSignedIdentity), In(kR1, kAlpha | kSignedIdentity),
                        In(kT3, kAlpha | kSignedNegate), In(kZero, kHalfBiasNegate)),
                 Out {.sum = kR0});
        ShowSigned(&scene, 2);
        PassR0(&scene);
        Check(scene, fmt::format("output mapping {}", names[m]));
    }
}

TEST_F(CombinerDifferential, DotProducts) {
    const struct {
        const char* name;
        Out out;
    } cases[] = {
        {"xdd", {.ab = kR0, .cd = kR1, .abDot = true, .cdDot = true}},
        {"xdm", {.ab = kR0, .cd = kR1, .mapping = 2, .abDot = true}},
        {"xmd", {.ab = kR0, .cd = kR1, .mapping = 1, .cdDot = true}},
    };
    for (const auto& c : cases) {
        Scene scene = BaseScene(30);
        SetStage(&scene, 0, Inputs(In(kV0, kExpandNormal), In(kT0, kExpandNormal), In(kV1, kExpandNegate), In(kC0)),
                 c.out, 0, Out {});
        SetStage(&scene, 1,
                 Inputs(In(kR0, kSignedIdentity), In(kZero, kUnsignedInvert), In(kR1, kSignedIdentity),
                        In(kZero, kHalfBiasNegate)),
                 Out {.sum = kR0}, Inputs(In(kR1, kSignedIdentity), In(kZero, kUnsignedInvert)), Out {.sum = kR0});
        ShowSigned(&scene, 2);
        PassR0(&scene);
        Check(scene, c.name);
    }
}

TEST_F(CombinerDifferential, MuxOnEitherBitOfR0Alpha) {
    for (const bool msb : {true, false}) {
        Scene scene = BaseScene(40);
        scene.definition.combinerCount = msb ? 1u << 8 : 0;
        // r0.a = v0.a, then the colour and the alpha portion choose between
        // AB and CD by r0.a as the stage found it.
        SetStage(&scene, 0, 0, Out {}, Inputs(In(kV0, kAlpha), In(kZero, kUnsignedInvert)), Out {.sum = kR0});
        SetStage(&scene, 1, Inputs(In(kV1), In(kC0), In(kT0), In(kC1)), Out {.sum = kR0, .mux = true},
                 Inputs(In(kV1, kAlpha), In(kZero, kUnsignedInvert), In(kT0, kAlpha), In(kZero, kUnsignedInvert)),
                 Out {.sum = kR0, .mux = true});
        PassR0(&scene);
        Check(scene, msb ? "mux on the most significant bit" : "mux on the least significant bit");
    }
}

TEST_F(CombinerDifferential, BlueToAlpha) {
    for (const bool alphaPortionWrites : {false, true}) {
        Scene scene = BaseScene(50);
        // AB (t0 x v0) into r0 with its blue product in r0.a, CD (v1 . c0 as
        // a dot) into r1 with the dot in r1.a.
        SetStage(&scene, 0, Inputs(In(kT0), In(kV0), In(kV1, kExpandNormal), In(kC0, kExpandNormal)),
                 Out {.ab = kR0, .cd = kR1, .cdDot = true, .abBlueToAlpha = true, .cdBlueToAlpha = true},
                 Inputs(In(kV1, kAlpha), In(kZero, kUnsignedInvert)), Out {.ab = alphaPortionWrites ? kR0 : kZero});
        SetStage(
            &scene, 1,
            Inputs(In(kR0), In(kZero, kUnsignedInvert), In(kR1, kAlpha | kSignedIdentity), In(kZero, kHalfBiasNegate)),
            Out {.sum = kR0}, Inputs(In(kR0, kAlpha), In(kR1, kAlpha | kSignedIdentity)), Out {.sum = kR0});
        PassR0(&scene);
        Check(scene, alphaPortionWrites ? "blue to alpha under an alpha-portion write" : "blue to alpha");
    }
}

TEST_F(CombinerDifferential, UniqueAndSharedConstants) {
    for (uint32_t flags = 0; flags < 4; ++flags) {
        Scene scene = BaseScene(60 + flags);
        scene.definition.combinerCount = (flags & 1 ? 1u << 12 : 0) | (flags & 2 ? 1u << 16 : 0);
        // Four stages of r0 = r0 x C0 + C1 (alpha: r0.a x C0.a + C1.b).
        SetStage(&scene, 0, Inputs(In(kV0), In(kZero, kUnsignedInvert)), Out {.sum = kR0},
                 Inputs(In(kV0, kAlpha), In(kZero, kUnsignedInvert)), Out {.sum = kR0});
        for (uint32_t i = 1; i < 5; ++i) {
            SetStage(&scene, i, Inputs(In(kR0), In(kC0), In(kC1), In(kZero, kHalfBiasNegate)), Out {.sum = kR0},
                     Inputs(In(kR0, kAlpha), In(kC0, kAlpha), In(kC1), In(kZero, kHalfBiasNegate)), Out {.sum = kR0});
        }
        PassR0(&scene);
        Check(scene, fmt::format("unique C0 {}, unique C1 {}", flags & 1, (flags >> 1) & 1));
    }
}

TEST_F(CombinerDifferential, AStageReadsRegistersAsItFoundThem) {
    Scene scene = BaseScene(70);
    scene.definition.textureModes = TextureModes(1, 4);
    // The colour portion writes r0.rgb and t1.rgb while the alpha portion
    // reads r0.b and t1.b: it must see the values from before the stage.
    SetStage(&scene, 0, Inputs(In(kV0), In(kZero, kUnsignedInvert)), Out {.sum = kR0}, 0, Out {});
    SetStage(&scene, 1, Inputs(In(kT0), In(kV1)), Out {.ab = kR0, .cd = kT1, .sum = kZero},
             Inputs(In(kR0), In(kZero, kUnsignedInvert), In(kT1), In(kZero, kHalfBiasNegate)), Out {.sum = kR1});
    // Stage outputs to v0, v1 and t2, read by the next stage and by the sum.
    SetStage(&scene, 2, Inputs(In(kR0), In(kR1, kAlpha), In(kT0), In(kV0)), Out {.ab = kV1, .cd = kV0, .sum = kT2},
             Inputs(In(kR1), In(kZero, kUnsignedInvert)), Out {.ab = kV1, .sum = kR0});
    SetStage(&scene, 3, Inputs(In(kV0), In(kV1), In(kT2), In(kZero, kHalfBiasNegate)), Out {.sum = kR0}, 0, Out {});
    scene.definition.finalCombinerInputsABCD = Inputs(In(kZero), In(kZero), In(kSum), In(kZero));
    scene.definition.finalCombinerInputsEFG = Inputs(In(kZero), In(kZero), In(kR0, kAlpha));
    Check(scene, "read before write");
}

TEST_F(CombinerDifferential, FinalCombinerSettingsSumAndProduct) {
    for (uint32_t settings = 0; settings < 8; ++settings) {
        Scene scene = BaseScene(80 + settings);
        SetStage(&scene, 0, Inputs(In(kV0), In(kT0), In(kV1), In(kC0)), Out {.sum = kR0, .mapping = 2},
                 Inputs(In(kV0, kAlpha), In(kT0, kAlpha)), Out {.sum = kR0});
        // A = fog alpha, B = sum, C = prod (E = t0, F = c1 alpha), D = FC0 (read
        // as C0), G = sum's alpha.
        scene.definition.finalCombinerInputsABCD =
            Inputs(In(kFog, kAlpha), In(kSum), In(kProd), In(kC0, kUnsignedInvert));
        scene.definition.finalCombinerInputsEFG = Inputs(In(kT0), In(kC1, kAlpha), In(kSum, kAlpha), settings << 5);
        scene.constants.registers[pixel_register::kFogEnable][0] = 1;
        Check(scene, fmt::format("final combiner settings {:#x}", settings << 5));
    }
}

TEST_F(CombinerDifferential, DefaultFinalCombinerWithFog) {
    for (uint32_t mode = 0; mode < 4; ++mode) {
        for (const bool fog : {false, true}) {
            for (const bool specular : {false, true}) {
                Scene scene = BaseScene(90 + mode);
                SetStage(&scene, 0, Inputs(In(kT0), In(kV0)), Out {.sum = kR0},
                         Inputs(In(kT0, kAlpha), In(kV0, kAlpha)), Out {.sum = kR0});
                scene.fogEnable = fog;
                scene.specularEnable = specular;
                scene.constants.registers[pixel_register::kFogEnable][0] = fog ? 1.0f : 0.0f;
                scene.constants.registers[pixel_register::kFogInfo][0] = static_cast<float>(mode);
                Check(scene, fmt::format("fog table mode {}, fog {}, specular {}", mode, fog, specular));
            }
        }
    }
}

TEST_F(CombinerDifferential, AlphaTest) {
    for (uint32_t func = 0; func <= 8; ++func) {
        Scene scene = BaseScene(100);
        SetStage(&scene, 0, Inputs(In(kV0), In(kZero, kUnsignedInvert)), Out {.sum = kR0},
                 Inputs(In(kV0, kAlpha), In(kZero, kUnsignedInvert)), Out {.sum = kR0});
        scene.alphaTestEnable = 1;
        scene.alphaFunc = func;
        scene.alphaRef = 128 / 255.0f;
        Check(scene, fmt::format("alpha function {}", func));
    }
}

TEST_F(CombinerDifferential, ClipPlanesAndAlphaKill) {
    std::mt19937 rng(110);
    for (uint32_t n = 0; n < 4; ++n) {
        Scene scene = BaseScene(110 + n);
        // Stage n clips; stage 0 samples (when it is not the clip stage) a
        // texture whose texels are half transparent black.
        scene.definition.textureModes = n == 0 ? TextureModes(5) : TextureModes(1) | 5u << (5 * n);
        scene.definition.compareMode = rng() & 0xFFFF;
        for (uint32_t& texel : scene.textures[0].texels) {
            if (rng() & 1) texel &= 0x00FFFFFF;
        }
        scene.alphaKill[0] = n != 0;
        SetStage(&scene, 0, Inputs(In(kT0), In(kV0)), Out {.sum = kR0}, Inputs(In(kV0, kAlpha), In(kT0, kAlpha)),
                 Out {.sum = kR0});
        Check(scene, fmt::format("clip plane in stage {}", n));
    }
}

TEST_F(CombinerDifferential, AStageCountPastEightRunsEightStages) {
    for (const uint32_t count : {8u, 12u, 15u}) {
        Scene scene = BaseScene(120);
        for (uint32_t i = 0; i < 8; ++i) {
            SetStage(&scene, i, Inputs(In(kR0, kSignedIdentity), In(kZero, kUnsignedInvert), In(kC0), In(kV0)),
                     Out {.sum = kR0, .mapping = 6}, Inputs(In(kR0, kAlpha | kSignedIdentity), In(kC0, kAlpha)),
                     Out {.sum = kR0, .mapping = 2});
        }
        scene.definition.combinerCount = count | 1u << 12;
        Check(scene, fmt::format("count field {}", count));
    }
}

TEST_F(CombinerDifferential, EightBitTarget) {
    Scene scene = BaseScene(130);
    SetStage(&scene, 0, Inputs(In(kT0), In(kV0), In(kV1), In(kC0)), Out {.sum = kR0},
             Inputs(In(kT0, kAlpha), In(kV0, kAlpha)), Out {.sum = kR0});
    std::shared_ptr<HlslBlob> shader = CompileScene(scene);
    ASSERT_NE(shader, nullptr);
    std::mt19937 rng(130);
    std::vector<PixelInput> inputs;
    for (int i = 0; i < 64; ++i) inputs.push_back(RandomPixelInput(rng, scene));
    CombinerPixels pixels;
    ASSERT_TRUE(RenderPoints(*shader, scene, inputs, &pixels, plume::RenderFormat::R8G8B8A8_UNORM));
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Outcome expected = Evaluate(scene, inputs[i]);
        ASSERT_TRUE(expected.certain && !expected.killed);
        // Within one step of the 8-bit target.
        ExpectPixel(pixels.color[i], expected, 1.0f / 255, fmt::format("RGBA8 pixel {}", i));
    }
}

// Two triangles of constant inputs: the top-left one clockwise (a front face
// in Direct3D's sense), the bottom-right one counter-clockwise.
TEST_F(CombinerDifferential, BackFacesTakeTheBackColoursWhenTwoSided) {
    for (const float factor : {0.0f, 1.0f, -1.0f}) {
        Scene scene = BaseScene(140);
        scene.definition.textureModes = 0;
        scene.textures = {};
        SetStage(&scene, 0, Inputs(In(kV0), In(kZero, kUnsignedInvert), In(kV1), In(kZero, kHalfBiasNegate)),
                 Out {.sum = kR0}, Inputs(In(kV0, kAlpha), In(kV1, kAlpha)), Out {.sum = kR0});
        PassR0(&scene);
        scene.constants.registers[pixel_register::kFrontFaceFactor][0] = factor;
        std::shared_ptr<HlslBlob> shader = CompileScene(scene);
        ASSERT_NE(shader, nullptr);
        PixelInput input;
        input.d0 = {0.8f, 0.1f, 0.2f, 0.9f};
        input.d1 = {0.2f, 0.2f, 0.4f, 0.5f};
        input.b0 = {0.1f, 0.7f, 0.3f, 0.4f};
        input.b1 = {0.6f, 0.0f, 0.2f, 1.0f};
        std::vector<CombinerVertex> vertices;
        auto add = [&](float x, float y) { vertices.push_back({{x, y, 0.5f, 1}, input}); };
        add(-1, 1), add(1, 1), add(-1, -1); // clockwise on the screen
        add(1, 1), add(-1, -1), add(1, -1); // counter-clockwise
        CombinerPixels pixels;
        ASSERT_TRUE(Render(*shader, scene, vertices, plume::RenderPrimitiveTopology::TRIANGLE_LIST,
                           plume::RenderFormat::R32G32B32A32_FLOAT, kTargetSide, false, &pixels));
        PixelInput front = input, back = input;
        back.frontFacing = false;
        const Outcome expectFront = Evaluate(scene, front), expectBack = Evaluate(scene, back);
        ExpectPixel(pixels.At(2, 2), expectFront, kTolerance, fmt::format("front face, factor {}", factor));
        ExpectPixel(pixels.At(13, 13), expectBack, kTolerance, fmt::format("back face, factor {}", factor));
        // The two differ where the factor selects the back colours.
        EXPECT_EQ(expectFront.color == expectBack.color, factor == 0.0f);
        EXPECT_EQ(pixels.At(2, 2)[0] > 0.5f, factor >= 0.0f) << factor; // d0 0.8 + d1 0.1 vs b0 0.1 + b1 0.3
        EXPECT_EQ(pixels.At(13, 13)[0] > 0.5f, factor <= 0.0f) << factor;
    }
}

namespace {

// The texture modes that compute their own coordinates, each worked out by
// hand: stage 0 samples a uniform texture (the source texel S) with
// PROJECT2D, stage 1 a second one (S1) when its mode is PROJECT2D; the other
// stages' textures have a distinct texel everywhere (IndexedTexel); the
// pixel's colour is the result of stage `observed`.
struct HandCase {
    const char* name;
    std::array<uint32_t, 4> modes;
    uint32_t source;       // S
    uint32_t source1;      // S1
    uint32_t dotMapping;   // word 55
    uint32_t inputTexture; // word 56
    std::array<Vec4, 4> t; // texture coordinates of stages 0-3
    uint32_t observed;
    // The texel expected: face (cube) or slice (3D), then x and y; `scale`
    // multiplies its rgb (the luminance of BUMPENVMAP_LUM).
    uint32_t layer, x, y;
    float scale = 1.0f;
};

uint32_t IndexedTexel(uint32_t layer, uint32_t x, uint32_t y) {
    return Rgba8(16 + 64 * x, 16 + 64 * y, 30 + 40 * layer, 200);
}

ReferenceTexture IndexedTexture(TextureKind kind) {
    ReferenceTexture texture;
    texture.kind = kind;
    texture.side = 4;
    const uint32_t layers = kind == TextureKind::TwoD ? 1 : kind == TextureKind::ThreeD ? 4 : 6;
    for (uint32_t layer = 0; layer < layers; ++layer) {
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 4; ++x) texture.texels.push_back(IndexedTexel(layer, x, y));
        }
    }
    return texture;
}

ReferenceTexture Uniform(uint32_t texel) {
    ReferenceTexture texture;
    texture.kind = TextureKind::TwoD;
    texture.side = 4;
    texture.texels.assign(16, texel);
    return texture;
}

// Texture coordinates (s, t, r, q).
Vec4 Tc(float s, float t = 0, float r = 0, float q = 1) {
    return {s, t, r, q};
}

constexpr uint32_t kRed = Rgba8(255, 0, 0, 255);

// clang-format off
const HandCase kHandCases[] = {
    // du = S.b = 128/255, dv = S.g = 64/255; BEM (0.5, 0, 0, 0.25):
    // u = 0.125 + 0.5 du = 0.376 -> x 1; v = 0.125 + 0.25 dv = 0.188 -> y 0.
    {"BUMPENVMAP", {1, 6, 0, 0}, Rgba8(204, 64, 128, 255), 0, 0, 0,
     {Tc(0.375, 0.375), Tc(0.125, 0.125)}, 1, 0, 1, 0},
    // As above, rgb x saturate(S.r x 0.5 + 0.25) = 0.8 x 0.5 + 0.25 = 0.65.
    {"BUMPENVMAP_LUM", {1, 7, 0, 0}, Rgba8(204, 64, 128, 255), 0, 0, 0,
     {Tc(0.375, 0.375), Tc(0.125, 0.125)}, 1, 0, 1, 0, 0.65f},
    // (S.a, S.r) = (96, 160) / 255 = (0.376, 0.627) -> (1, 2).
    {"DPNDNT_AR", {1, 15, 0, 0}, Rgba8(160, 0, 0, 96), 0, 0, 0, {Tc(0.375, 0.375)}, 1, 0, 1, 2},
    // (S.g, S.b) = (224, 32) / 255 = (0.878, 0.125) -> (3, 0).
    {"DPNDNT_GB", {1, 16, 0, 0}, Rgba8(0, 224, 32, 255), 0, 0, 0, {Tc(0.375, 0.375)}, 1, 0, 3, 0},
    // DOT_ST after DOTPRODUCT: (dot1, dot2) with dot2 = 0 (stage 2 reads t1,
    // which a DOTPRODUCT stage leaves 0); dot1 = t1.stq . map(S):
    // zero to one: (1, 0, 0) . (0.375, 5, 5) = 0.375 -> x 1.
    {"DOT_ST, zero to one", {1, 17, 9, 0}, kRed, 0, 0x000, 1u << 16,
     {Tc(0.375, 0.375), Tc(0.375, 5, 5), Tc(0.5, 0.5, 0.5)}, 2, 0, 1, 0},
    // D3D: bytes (0, 128, 255) -> (-128/127 clamped to -1, 0, 1); (-0.375, 7, 0.5) -> 0.875 -> x 3.
    {"DOT_ST, -1 to 1 Direct3D", {1, 17, 9, 0}, Rgba8(0, 128, 255, 255), 0, 0x001, 1u << 16,
     {Tc(0.375, 0.375), Tc(-0.375, 7, 0.5)}, 2, 0, 3, 0},
    // GL: (0, 255, 128) -> (-1, 1, 1/255); (-0.25, 0.375, 0) -> 0.625 -> x 2.
    {"DOT_ST, -1 to 1 OpenGL", {1, 17, 9, 0}, Rgba8(0, 255, 128, 255), 0, 0x002, 1u << 16,
     {Tc(0.375, 0.375), Tc(-0.25, 0.375, 0)}, 2, 0, 2, 0},
    // Two's complement: (128, 127, 0) -> (-128/127 clamped to -1, 1, 0); (0.125, 0.25, 9) -> 0.125 -> x 0.
    {"DOT_ST, -1 to 1", {1, 17, 9, 0}, Rgba8(128, 127, 0, 255), 0, 0x003, 1u << 16,
     {Tc(0.375, 0.375), Tc(0.125, 0.25, 9)}, 2, 0, 0, 0},
    // HILO: hi = (a, r) = 0x6000 / 65535, lo = (g, b) = 0xC000 / 65535;
    // (hi, lo, 1) . (1, 0, 0.25) = 0.375 + 0.25 -> x 2.
    {"DOT_ST, HILO 1", {1, 17, 9, 0}, Rgba8(0x00, 0xC0, 0x00, 0x60), 0, 0x004, 1u << 16,
     {Tc(0.375, 0.375), Tc(1, 0, 0.25)}, 2, 0, 2, 0},
    // Direct3D hemisphere: hi = (0x6000 - 32768) / 32767 = -0.25, lo = 0.5,
    // z = sqrt(1 - 0.0625 - 0.25) = 0.829; (0, 0, 1) -> 0.829 -> x 3.
    {"DOT_ST, HILO hemisphere Direct3D", {1, 17, 9, 0}, Rgba8(0x00, 0xC0, 0x00, 0x60), 0, 0x005, 1u << 16,
     {Tc(0.375, 0.375), Tc(0, 0, 1)}, 2, 0, 3, 0},
    // OpenGL hemisphere: hi = (2 x 0x6000 - 65535) / 65535 = -0.25; (-1.5, 0, 0) -> 0.375 -> x 1.
    {"DOT_ST, HILO hemisphere OpenGL", {1, 17, 9, 0}, Rgba8(0x00, 0xC0, 0x00, 0x60), 0, 0x006, 1u << 16,
     {Tc(0.375, 0.375), Tc(-1.5, 0, 0)}, 2, 0, 1, 0},
    // Two's-complement hemisphere: hi = 0x6000 / 32767 = 0.75, lo = (0xC000 - 65536) / 32767 = -0.5,
    // z = sqrt(1 - 0.5625 - 0.25) = 0.433; (0.25, 0, 1) -> 0.1875 + 0.433 = 0.62 -> x 2.
    {"DOT_ST, HILO hemisphere", {1, 17, 9, 0}, Rgba8(0x00, 0xC0, 0x00, 0x60), 0, 0x007, 1u << 16,
     {Tc(0.375, 0.375), Tc(0.25, 0, 1)}, 2, 0, 2, 0},
    // DOT_STR_3D: (dot1, dot2, dot3) = (0.125, 0.375, 0.875) -> x 0, y 1, slice 3.
    {"DOT_STR_3D", {1, 17, 17, 13}, kRed, 0, 0, 0,
     {Tc(0.375, 0.375), Tc(0.125), Tc(0.375), Tc(0.875)}, 3, 3, 0, 1},
    // DOT_STR_CUBE: (0.25, -0.25, 1) -> +Z (face 4), s = 0.25, t = 0.25 ->
    // u = v = 0.625 -> (2, 2).
    {"DOT_STR_CUBE", {1, 17, 17, 14}, kRed, 0, 0, 0,
     {Tc(0.375, 0.375), Tc(0.25), Tc(-0.25), Tc(1)}, 3, 4, 2, 2},
    // DOT_RFLCT_DIFF in stage 2: N = (dot1, dot2, dot3 of stage 3) =
    // (-1, 0.125, 0.375) -> -X (face 1), s = z = 0.375, t = -y = -0.125 ->
    // u = 0.6875 (x 2), v = 0.4375 (y 1).
    {"DOT_RFLCT_DIFF", {1, 17, 11, 12}, kRed, 0, 0, 0,
     {Tc(0.375, 0.375), Tc(-1, 0, 0, 0), Tc(0.125, 0, 0, 1), Tc(0.375, 0, 0, 0)}, 2, 1, 2, 1},
    // DOT_RFLCT_SPEC in stage 3: E = (q1, q2, q3) = (0, 0.5, 1), N.E =
    // 0.4375, N.N = 1.15625, R = 2 N (N.E) / (N.N) - E = (-0.757, -0.405,
    // -0.716) -> -X (face 1), s = z, t = -y -> u = 0.027 (x 0), v = 0.768 (y 3).
    {"DOT_RFLCT_SPEC", {1, 17, 11, 12}, kRed, 0, 0, 0,
     {Tc(0.375, 0.375), Tc(-1, 0, 0, 0), Tc(0.125, 0, 0, 0.5), Tc(0.375, 0, 0, 1)}, 3, 1, 0, 3},
    // DOT_RFLCT_SPEC_CONST: E = (0, 0, 1), N.E = 0.375, R = (-0.649, 0.081,
    // -0.757) -> -Z (face 5), s = -x, t = -y -> u = 0.929 (x 3), v = 0.446 (y 1).
    {"DOT_RFLCT_SPEC_CONST", {1, 17, 11, 18}, kRed, 0, 0, 0,
     {Tc(0.375, 0.375), Tc(-1, 0, 0, 0), Tc(0.125, 0, 0, 1), Tc(0.375, 0, 0, 0)}, 3, 5, 3, 1},
    // BRDF: (S.r, S1.r, S1.g - S.g) = (96, 160, 208 - 32) / 255 =
    // (0.376, 0.627, 0.690) -> x 1, y 2, slice 2.
    {"BRDF", {1, 1, 8, 0}, Rgba8(96, 32, 0, 255), Rgba8(160, 208, 0, 255), 0, 0,
     {Tc(0.375, 0.375), Tc(0.375, 0.375), Tc(0, 0)}, 2, 2, 1, 2},
};
// clang-format on

} // namespace

TEST_F(CombinerDifferential, TextureModesWorkedOutByHand) {
    for (const HandCase& c : kHandCases) {
        Scene scene;
        PixelShaderDefinition& w = scene.definition;
        w.textureModes = TextureModes(c.modes[0], c.modes[1], c.modes[2], c.modes[3]);
        w.dotMapping = c.dotMapping;
        w.inputTexture = c.inputTexture;
        for (uint32_t s = 0; s < 4; ++s) {
            const TextureKind kind = KindForTextureMode(c.modes[s]);
            if (kind == TextureKind::None) continue;
            scene.textures[s] = s == 0                        ? Uniform(c.source)
                                : (s == 1 && c.modes[1] == 1) ? Uniform(c.source1)
                                                              : IndexedTexture(kind);
            scene.constants.registers[pixel_register::kBem + s][0] = 0.5f;
            scene.constants.registers[pixel_register::kBem + s][3] = 0.25f;
            scene.constants.registers[pixel_register::kLum + s][0] = 0.5f;
            scene.constants.registers[pixel_register::kLum + s][1] = 0.25f;
        }
        const uint32_t t = kT0 + c.observed;
        SetStage(&scene, 0, Inputs(In(t), In(kZero, kUnsignedInvert)), Out {.sum = kR0},
                 Inputs(In(t, kAlpha), In(kZero, kUnsignedInvert)), Out {.sum = kR0});
        PixelInput input;
        input.t = c.t;

        const uint32_t texel = IndexedTexel(c.layer, c.x, c.y);
        const Vec4 bytes = {float(texel & 0xFF), float((texel >> 8) & 0xFF), float((texel >> 16) & 0xFF),
                            float(texel >> 24)};
        Outcome expected;
        for (int i = 0; i < 4; ++i) expected.color[i] = bytes[i] / 255.0f * (i < 3 ? c.scale : 1.0f);
        // The reference agrees with the hand.
        const Outcome reference = Evaluate(scene, input);
        EXPECT_TRUE(reference.certain) << c.name;
        ExpectPixel(reference.color, expected, 1e-5f, std::string(c.name) + " (reference)");

        std::shared_ptr<HlslBlob> shader = CompileScene(scene);
        ASSERT_NE(shader, nullptr) << c.name;
        CombinerPixels pixels;
        ASSERT_TRUE(RenderPoints(*shader, scene, std::span(&input, 1), &pixels)) << c.name;
        ExpectPixel(pixels.color[0], expected, 1e-5f, c.name);
    }
}

// DOT_ZW: depth = dot1 / dot2 = 0.3 / 0.6 = 0.5 from the two dot products
// (S = red, zero-to-one mapping, so each dot is its stage's s); the stage's
// own register reads 0. A shader without DOT_ZW leaves the rasterised depth.
TEST_F(CombinerDifferential, DotZwWritesDepth) {
    Scene scene;
    scene.definition.textureModes = TextureModes(1, 17, 10);
    scene.textures[0] = Uniform(kRed);
    SetStage(&scene, 0,
             Inputs(In(kT2), In(kZero, kUnsignedInvert), In(kZero, kHalfBiasNegate), In(kZero, kUnsignedInvert)),
             Out {.sum = kR0}, Inputs(In(kZero, kUnsignedInvert), In(kZero, kUnsignedInvert)), Out {.sum = kR0});
    PixelInput input;
    input.t = {Tc(0.375, 0.375), Tc(0.3, 0.9, 0.9), Tc(0.6, 0.9, 0.9)};
    std::shared_ptr<HlslBlob> shader = CompileScene(scene);
    ASSERT_NE(shader, nullptr);
    CombinerPixels pixels;
    ASSERT_TRUE(
        RenderPoints(*shader, scene, std::span(&input, 1), &pixels, plume::RenderFormat::R32G32B32A32_FLOAT, true));
    EXPECT_FLOAT_EQ(pixels.depth[0], 0.5f);
    EXPECT_FLOAT_EQ(pixels.color[0][0], 0.5f); // t2 = 0: 0 x 1 + 0.5 x 1
    EXPECT_FLOAT_EQ(pixels.depth[1], 0.5f);    // nothing drawn: the clear value
    EXPECT_FLOAT_EQ(Evaluate(scene, input).depth, 0.5f);

    scene.definition.textureModes = TextureModes(1, 17, 9);
    scene.textures[2] = IndexedTexture(TextureKind::TwoD);
    shader = CompileScene(scene);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(
        RenderPoints(*shader, scene, std::span(&input, 1), &pixels, plume::RenderFormat::R32G32B32A32_FLOAT, true));
    EXPECT_FLOAT_EQ(pixels.depth[0], 0.25f); // the point's own depth
}
