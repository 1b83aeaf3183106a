// The fixed-function vertex shader on lavapipe (validation on) against the
// tests' CPU model of the console's transform and lighting
// (fixed_function_vertex_reference): a table of states and random states,
// each drawn through the general shader (every decision read from the
// constant block) and through the variant compiled for its key, every module
// through spirv-val, every output of every vertex compared within the
// tolerance of its quantity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include <fmt/format.h>

#include "checked_module.h"
#include "fixed_function_vertex_reference.h"
#include "gpu/translate/fixed_function_vertex_hlsl.h"
#include "gpu/translate/shader_compile.h"
#include "vertex_capture.h"

using namespace ffv_reference;

namespace {

constexpr uint32_t kVertices = 16;

// Tolerances: |GPU - reference| <= absolute + relative x |reference|.
struct Tolerance {
    // The bound grows with the expected value: for a position of 50, kPosition allows 1e-4 + 2e-5
    // * 50 = 1.1e-3.
    float absolute, relative;
};
constexpr Tolerance kPosition {1e-4f, 2e-5f};
// Purely absolute, and about half of one step of an 8-bit colour (1/255 is about 3.9e-3).
constexpr Tolerance kColour {2e-3f, 0};
constexpr Tolerance kFog {1e-4f, 2e-5f};
constexpr Tolerance kPointSize {1e-3f, 1e-4f};
constexpr Tolerance kTexCoord {5e-4f, 1e-4f};

// Check is the core of the fixture: it compiles, captures the vertex outputs and compares them
// with Evaluate. The table test and the random shards differ only in where their states come from.
class FixedFunctionVertexDifferential : public VertexCaptureFixture {
protected:
    // The module of the general shader (null key) or of a key's variant,
    // checked by spirv-val; null with a test failure when either fails.
    std::shared_ptr<HlslBlob> Compile(const FixedFunctionVertexKey* key, const std::string& what) {
        return CheckedModule([&](Error* error) { return CompileFixedFunctionVertexShader(key, error); }, what);
    }

    void Expect(const std::string& where, const char* output, std::span<const float> expected,
                std::span<const float> got, Tolerance tolerance) {
        // The loop runs over the expected values, so got must hold at least as many.
        for (size_t i = 0; i < expected.size(); ++i) {
            const float bound = tolerance.absolute + tolerance.relative * std::fabs(expected[i]);
            // The comparison is negated on purpose: a NaN makes it false and therefore fails,
            // where a plain greater-than test would let NaN through.
            if (!(std::fabs(got[i] - expected[i]) <= bound)) {
                ADD_FAILURE() << where << " " << output << "[" << i << "]: expected " << expected[i] << " +- " << bound
                              << ", got " << got[i];
                // One report per output is enough; the remaining components are not looked at.
                return;
            }
        }
    }

    // Draws random vertices of `state` through the general shader and its
    // variant and compares every output with the reference.
    void Check(const VertexState& state, const std::string& what, uint32_t seed) {
        std::mt19937 rng(seed);
        std::vector<vp_reference::ReferenceInput> inputs(kVertices);
        for (auto& input : inputs) input.v = RandomInputs(rng);
        // Constants and key come from the same state, so the general shader and the variant must
        // give the same outputs for the same vertices.
        const vp_reference::ReferenceConstants constants = state.Constants();
        const FixedFunctionVertexKey key = state.Key();
        for (const FixedFunctionVertexKey* variant : {static_cast<const FixedFunctionVertexKey*>(nullptr), &key}) {
            const std::string name = what + (variant ? " (variant)" : " (general)");
            // Only the general module can be reused between states, since it reads every decision
            // from the constants.
            std::shared_ptr<HlslBlob> module = !variant && general ? general : Compile(variant, name);
            if (!variant) general = module;
            ASSERT_NE(module, nullptr) << name;
            auto vs = VertexShader(*module);
            ASSERT_NE(vs, nullptr) << name;
            std::vector<CapturedVertex> captured;
            // The mask tells the capture which input registers the module reads, and it can differ
            // between the general shader and a variant.
            ASSERT_TRUE(
                Capture(*vs, VertexShaderType::Plain, SpirvInputLocationMask(*module), inputs, constants, &captured))
                << name;
            uint32_t lit = 0;
            for (uint32_t n = 0; n < kVertices; ++n) {
                const Output expected = Evaluate(state, inputs[n].v);
                const CapturedVertex& got = captured[n];
                const std::string where = fmt::format("{}, vertex {}:", name, n);
                Vec4 position = expected.pos;
                // Applied to a copy of the expected position, so the reference itself stays in the
                // console's orientation.
                position[1] = -position[1]; // the compile's y flip
                Expect(where, "pos", position, got.pos, kPosition);
                // Close to a lighting step a small difference in rounding can switch a light on or
                // off, so the colours of those vertices are left out. Position, fog and point size
                // are compared regardless.
                if (expected.coloursCertain) {
                    ++lit;
                    Expect(where, "oD0", expected.d0, got.d0, kColour);
                    Expect(where, "oD1", expected.d1, got.d1, kColour);
                    Expect(where, "oB0", expected.b0, got.b0, kColour);
                    Expect(where, "oB1", expected.b1, got.b1, kColour);
                }
                for (uint32_t stage = 0; stage < 4; ++stage) {
                    if (expected.texCertain[stage])
                        Expect(where, fmt::format("oT{}", stage).c_str(), expected.t[stage], got.t[stage], kTexCoord);
                }
                // Single floats are passed as spans of length one so that they share the array
                // comparison.
                Expect(where, "fog", {&expected.fog, 1}, {&got.fog, 1}, kFog);
                Expect(where, "pts", {&expected.pts, 1}, {&got.pts, 1}, kPointSize);
                if (HasFailure()) return;
            }
            // At least 8 of the 16 vertices must have had their colours compared, or the lighting
            // would go nearly untested.
            EXPECT_GE(lit, kVertices / 2) << name << ": too few vertices away from a lighting step";
        }
    }

    std::shared_ptr<HlslBlob> general;
};

// A lit state with one light of `type` in slot 2 in front of the vertices.
VertexState Lit(uint32_t type) {
    VertexState s;
    // The off-diagonal terms are not symmetric, so a transposed matrix gives different results.
    // Elements 12 to 14 are the translation, which moves the vertices 4 units along z.
    s.worldView[0] = {1.2f, 0.1f, 0, 0, -0.1f, 0.9f, 0.2f, 0, 0, -0.2f, 1.1f, 0, 0.3f, -0.2f, 4, 1};
    s.lighting = true;
    s.ambientFront = {0.1f, 0.15f, 0.2f, 1};
    s.materialDiffuse = {0.8f, 0.6f, 0.4f, 0.7f};
    s.materialAmbient = {0.5f, 0.5f, 0.5f, 1};
    s.materialSpecular = {0.9f, 0.9f, 0.7f, 0.5f};
    s.materialEmissive = {0.05f, 0, 0.1f, 0};
    s.power = 12;
    // Only slot 2 is filled; the other slots keep their defaults, so the light does not sit in the
    // first slot.
    Light& l = s.lights[2];
    l.type = type;
    l.diffuse = {0.9f, 0.8f, 0.7f, 1};
    l.specular = {0.6f, 0.7f, 0.8f, 1};
    l.position = {0.5f, 1.0f, 1.0f};
    // Already of unit length: 0.36 + 0.64 = 1.
    l.direction = {0.0f, -0.6f, 0.8f};
    l.range = 9;
    l.attenuation = {0.8f, 0.2f, 0.05f};
    // The inner cone angle is smaller than the outer one, which leaves a band between them where
    // the falloff exponent has an effect.
    l.theta = 1.2f, l.phi = 2.4f, l.falloff = 1.5f;
    return s;
}

// Each make function receives a freshly constructed state and changes only what its case is about.
struct TableCase {
    const char* name;
    std::function<void(VertexState&)> make;
};

const std::vector<TableCase>& TableCases() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<TableCase> cases = {
        {"one world matrix and a perspective projection",
         [](VertexState& s) {
             s.worldView[0] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -0.25f, 5, 1};
             // Element 11 is 1 and element 15 is 0, so w becomes the view depth. At depth 5, z is
             // 1.02 * 5 - 0.5 = 4.6 and w is 5.
             s.projection = {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.02f, 1, 0, 0, -0.5f, 0};
         }},
        {"two matrices with the implicit weight",
         [](VertexState& s) {
             s.worldMatrices = 2;
             s.worldView[1] = {0.8f, 0.3f, 0, 0, -0.3f, 0.8f, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
         }},
        {"four matrices with explicit weights",
         [](VertexState& s) {
             s.worldMatrices = 4;
             s.implicitWeight = false;
             // Translations along x of 1, 2 and 3 tell these matrices apart, so a weight paired
             // with the wrong one moves the vertex.
             for (uint32_t i = 1; i < 4; ++i) s.worldView[i][12] = float(i);
         }},
        {"three matrices with the implicit weight",
         [](VertexState& s) {
             s.worldMatrices = 3;
             // Changes the last of the three matrices, the one that takes the implicit weight.
             s.worldView[2][0] = 2;
         }},
        {"unlit colours and their defaults",
         [](VertexState& s) {
             // Bit n of defaulted makes register n take its value from defaults[n]; here these are
             // registers 3 and 8.
             s.defaulted = 1u << 3 | 1u << 8;
             s.defaults[3] = {1, 1, 1, 1};
             s.defaults[8] = {0, 0, 0, 0};
         }},
        {"directional light", [](VertexState& s) { s = Lit(kDirectional); }},
        {"point light with attenuation and range", [](VertexState& s) { s = Lit(kPoint); }},
        {"point light out of range",
         [](VertexState& s) {
             // Lit replaces the whole state, so it has to come before any other change in a case.
             s = Lit(kPoint);
             s.lights[2].range = 1.0f;
         }},
        {"spot light with falloff", [](VertexState& s) { s = Lit(kSpot); }},
        {"specular, infinite viewer",
         [](VertexState& s) {
             s = Lit(kDirectional);
             s.specular = true;
         }},
        {"specular, local viewer",
         [](VertexState& s) {
             s = Lit(kPoint);
             s.specular = true;
             s.localViewer = true;
         }},
        {"normalised normals of a scaled matrix",
         [](VertexState& s) {
             s = Lit(kDirectional);
             // A uniform scale of 3 changes the length of the normals, so the lighting depends on
             // normalize bringing them back to unit length.
             s.worldView[0] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 6, 1};
             s.normalize = true;
         }},
        {"material sources from the vertex colours",
         [](VertexState& s) {
             s = Lit(kPoint);
             s.specular = true;
             s.frontSources = {kColour1, kColour2, kColour1, kColour2};
         }},
        {"two-sided lighting with back sources",
         [](VertexState& s) {
             s = Lit(kSpot);
             s.specular = true;
             s.twoSided = true;
             s.ambientBack = {0.3f, 0.1f, 0.0f, 1};
             s.backSources = {kColour1, kMaterial, kColour2, kColour1};
         }},
        {"eight lights of every type",
         [](VertexState& s) {
             s = Lit(kPoint);
             s.specular = true;
             for (uint32_t slot = 0; slot < 8; ++slot) {
                 // From slot 3 on this copies a light that the loop has already changed. That does
                 // no harm, because type and x position are set again for every slot.
                 s.lights[slot] = s.lights[2];
                 // Cycles through the types 1, 2, 3, so slots 0 to 7 get 1, 2, 3, 1, 2, 3, 1, 2.
                 s.lights[slot].type = 1 + slot % 3;
                 s.lights[slot].position[0] = float(slot) - 4;
             }
         }},
        {"vertex fog from the specular alpha",
         [](VertexState& s) {
             s.fogEnable = true;
             s.fogMode = kFogVertex;
         }},
        {"depth fog of an orthographic projection",
         [](VertexState& s) {
             // Element 11 is 0 and element 15 is 1, so w stays 1 and carries no depth, unlike in
             // the perspective case below.
             s.projection = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0.2f, 1};
             s.fogEnable = true;
             s.fogMode = kFogOrthographic;
         }},
        {"depth fog of a perspective projection",
         [](VertexState& s) {
             s.worldView[0][14] = 5;
             s.projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -0.5f, 0};
             s.fogEnable = true;
             s.fogMode = kFogPerspective;
         }},
        {"range fog",
         [](VertexState& s) {
             s.worldView[0][14] = 3;
             s.fogEnable = true;
             s.fogMode = kFogRange;
         }},
        {"point sprites with the vertex's size",
         [](VertexState& s) {
             s.pointSprite = true;
             s.pointMin = 2, s.pointMax = 6;
         }},
        {"point sprites with the render state's size, scaled",
         [](VertexState& s) {
             s.worldView[0][14] = 4;
             s.pointSprite = s.pointScale = true;
             // Marks register 6 as defaulted, so the size comes from pointSize and not from the
             // vertex.
             s.defaulted = 1u << 6;
             s.pointSize = 0.02f, s.pointMin = 0, s.pointMax = 64;
             // By the Direct3D rule the size is scaled by 1 / sqrt(A + B d + C d^2); at distance 4
             // that is 1 / sqrt(1 + 2 + 4), about 0.38.
             s.scaleA = 1, s.scaleB = 0.5f, s.scaleC = 0.25f;
         }},
        {"generated coordinates of every mode",
         [](VertexState& s) {
             s.worldView[0] = {1, 0.2f, 0, 0, 0, 1, 0.1f, 0, 0, 0, 1, 0, 0, 0, 4, 1};
             s.stages[0].texGen = kCameraNormal;
             s.stages[1].texGen = kCameraPosition;
             s.stages[2].texGen = kCameraReflection;
             s.stages[3].texGen = kSphereMap;
         }},
        {"object position and normalised normals",
         [](VertexState& s) {
             s.normalize = true;
             s.stages[0].texGen = kObject;
             s.stages[1].texGen = kCameraNormal;
         }},
        {"texture transforms of two, three and four components",
         [](VertexState& s) {
             const uint32_t counts[4] = {2, 3, 4, 1};
             for (uint32_t stage = 0; stage < 4; ++stage) {
                 s.stages[stage] = {counts[stage], false, stage, kPassThru};
                 // Shifts the counts by one stage, giving 3, 4, 1 and 2 input components against
                 // transforms of 2, 3, 4 and 1, so the two never match.
                 s.componentCounts[stage] = counts[(stage + 1) % 4];
                 for (uint32_t i = 0; i < 16; ++i) s.texture[stage][i] = 0.1f * float(i + stage) - 0.5f;
             }
         }},
        {"projected coordinates",
         [](VertexState& s) {
             s.stages[0] = {3, true, 1, kPassThru};
             s.stages[1] = {4, true, 0, kPassThru};
             s.stages[2] = {2, true, 0, kCameraPosition};
             s.componentCounts = {2, 3, 2, 2};
             for (uint32_t stage = 0; stage < 3; ++stage) {
                 for (uint32_t i = 0; i < 16; ++i) s.texture[stage][i] = 0.05f * float(i);
                 // The divisor is the last transformed component, so a count of 3 puts it in
                 // column 2 and a count of 4 in column 3.
                 const uint32_t q = s.stages[stage].transformCount - 1;
                 // Overwrites the divisor's column with 0.1, 2, 2, 2. This has to follow the fill
                 // above, which would otherwise replace it.
                 for (uint32_t r = 0; r < 4; ++r) s.texture[stage][r * 4 + q] = r == 0 ? 0.1f : 2.0f;
             }
             s.worldView[0][14] = 3;
         }},
        {"coordinate sets, sets past the fourth and texture scales",
         [](VertexState& s) {
             s.stages[0].index = 3;
             s.stages[1].index = 2;
             s.stages[2].index = 5;
             s.stages[3].index = 1;
             s.textureScale[3] = {64, 32, 1, 1};
             s.textureScale[1] = {128, 16, 1, 1};
             s.textureScale[2] = {0, 0, 0, 0}; // not set yet: not scaled
         }},
        {"defaulted normal, weights and coordinates",
         [](VertexState& s) {
             s = Lit(kDirectional);
             s.worldMatrices = 2;
             // Stage 0 reads coordinate set 1, which is register 10, so the default given for that
             // register below is really used.
             s.stages[0].index = 1;
             s.defaulted = 1u << 1 | 1u << 2 | 1u << 10;
             // The first matrix gets the weight 0.25 and the second the implicit remainder, 0.75.
             s.defaults[1] = {0.25f, 0, 0, 1};
             s.defaults[2] = {0, 0.6f, -0.8f, 1};
             s.defaults[10] = {0.5f, 0.25f, 0, 1};
         }},
    };
    return cases;
}

} // namespace

TEST_F(FixedFunctionVertexDifferential, TableOfStates) {
    uint32_t seed = 1;
    for (const TableCase& c : TableCases()) {
        // A new state for every case keeps one case's settings out of the next.
        VertexState state;
        c.make(state);
        Check(state, c.name, seed++);
        if (HasFatalFailure() || HasFailure()) return;
    }
}

// A variant does not read the registers its key names as defaulted; the
// general shader reads every register it may need.
TEST_F(FixedFunctionVertexDifferential, AVariantLeavesDefaultedRegistersUnread) {
    VertexState state;
    // Registers 3 and 9 stand for the defaulted inputs; the other bits stay clear.
    state.defaulted = 1u << 3 | 1u << 9;
    const FixedFunctionVertexKey key = state.Key();
    std::shared_ptr<HlslBlob> variant = Compile(&key, "variant");
    std::shared_ptr<HlslBlob> all = Compile(nullptr, "general");
    // Both modules are dereferenced below, so a failed compile has to end the test here.
    ASSERT_TRUE(variant && all);
    const uint32_t read = SpirvInputLocationMask(*variant);
    EXPECT_EQ(read & (1u << 3 | 1u << 9), 0u) << std::hex << read;
    // Register 0 is not defaulted and must still be read, which rules out a variant that passes by
    // reading nothing.
    EXPECT_NE(read & 1u, 0u);
    // 0x1FDF has bits 0 to 4 and 6 to 12 set. Register 5 is masked out, so the test takes no view
    // on it.
    EXPECT_EQ(SpirvInputLocationMask(*all) & 0x1FDFu, 0x1FDFu) << std::hex << SpirvInputLocationMask(*all);
}

// Four shards of twelve states make 48 in all, and each shard is a separate test that can run on
// its own.
constexpr uint32_t kRandomShards = 4;
constexpr uint32_t kStatesPerShard = 12;
constexpr uint32_t kBaseSeed = 0x5EED0000;

class FixedFunctionVertexRandom : public FixedFunctionVertexDifferential,
                                  public ::testing::WithParamInterface<uint32_t> {};

TEST_P(FixedFunctionVertexRandom, MatchesTheReference) {
    uint32_t seed = kBaseSeed + GetParam();
    // Base 0 accepts the hexadecimal form that the state names print, so a reported seed can be
    // used as it stands. The override applies to every shard, which then all run the same states.
    if (const char* forced = std::getenv("TW_FF_VERTEX_SEED")) seed = uint32_t(std::strtoul(forced, nullptr, 0));
    std::mt19937 rng(seed);
    for (uint32_t n = 0; n < kStatesPerShard; ++n) {
        // The states come one after another from a single generator, so reaching state n means
        // drawing all those before it.
        const VertexState state = RandomState(rng);
        Check(state, fmt::format("seed {:#x}, state {}", seed, n), seed + n);
        if (HasFailure()) return;
    }
}

// The end of the range is exclusive, so the parameters are 0 to 3.
INSTANTIATE_TEST_SUITE_P(Shards, FixedFunctionVertexRandom, ::testing::Range(0u, kRandomShards));
