// The runtime pipeline state as a plain value (initial bytes, every field in
// its hash), its normalisation, the pipeline-cache key and the persistent
// set, the fixed-function pixel key, and the element sizes texture copies
// count with.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gpu/draw_state.h"
#include "gpu/runtime_pipeline_state.h"
#include "gpu/translate/fixed_function_pixel_key.h"
#include "gpu/translate/fixed_function_shader_sets.h"
#include "gpu/translate/persistent_pipeline_set.h"
#include "gpu/translate/pipeline_cache_key.h"
#include "gpu/translate/pipeline_state_normalise.h"

using namespace plume;

namespace {

template <typename T>
T Read(const RuntimePipelineState& state, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&state) + offset, sizeof value);
    return value;
}

// Every field of the state: its name, offset and size.
struct Field {
    const char* name;
    size_t offset, size;
};
#define TW_FIELD(f)                                                                                                    \
    Field {                                                                                                            \
#f, offsetof(RuntimePipelineState, f), sizeof(RuntimePipelineState::f)                                         \
    }
const Field kFields[] = {
    TW_FIELD(vertexShader),
    TW_FIELD(pixelShader),
    TW_FIELD(noPixelShader),
    TW_FIELD(fixedFunctionVertexHash),
    TW_FIELD(fixedFunctionPixelKey),
    TW_FIELD(programmable),
    TW_FIELD(vertexDeclaration),
    TW_FIELD(depthEnable),
    TW_FIELD(depthWriteEnable),
    TW_FIELD(stencilEnable),
    TW_FIELD(colorSourceFactor),
    TW_FIELD(colorDestinationFactor),
    TW_FIELD(cull),
    TW_FIELD(depthCompare),
    TW_FIELD(stencilCompare),
    TW_FIELD(stencilFail),
    TW_FIELD(stencilDepthFail),
    TW_FIELD(stencilPass),
    TW_FIELD(stencilReadMask),
    TW_FIELD(stencilWriteMask),
    TW_FIELD(stencilReference),
    TW_FIELD(reserved92),
    TW_FIELD(blendEnable),
    TW_FIELD(blendOperation),
    TW_FIELD(depthBiasSlopeBits),
    TW_FIELD(depthBias),
    TW_FIELD(alphaSourceFactor),
    TW_FIELD(alphaDestinationFactor),
    TW_FIELD(alphaBlendOperation),
    TW_FIELD(colorWriteMask),
    TW_FIELD(topology),
    TW_FIELD(streamStrides),
    TW_FIELD(colorFormat),
    TW_FIELD(depthFormat),
    TW_FIELD(colorTargetWord),
    TW_FIELD(alphaToCoverage),
    TW_FIELD(pixelShaderSpecialisation),
};
#undef TW_FIELD

} // namespace

TEST(RuntimePipelineState, FieldsTileTheWhole162BytesWithoutGaps) {
    size_t next = 0;
    for (const Field& field : kFields) {
        EXPECT_EQ(field.offset, next) << field.name;
        next = field.offset + field.size;
    }
    EXPECT_EQ(next, 162u);
}

TEST(RuntimePipelineState, StartsAtTheInitialValues) {
    const RuntimePipelineState s = InitialRuntimePipelineState();
    struct Expect {
        size_t offset;
        uint32_t value;
    };
    // u32 fields and their values at start.
    const Expect words[] = {{33, 0},  {48, 2},  {52, 1},          {56, 1},          {60, 2},  {64, 8},   {68, 1},
                            {72, 1},  {76, 1},  {80, 0xFFFFFFFF}, {84, 0xFFFFFFFF}, {88, 0},  {92, 8},   {97, 1},
                            {101, 0}, {105, 0}, {109, 2},         {113, 1},         {117, 1}, {121, 15}, {125, 4},
                            {145, 0}, {149, 0}, {153, 1},         {158, 0}};
    for (const Expect& e : words) EXPECT_EQ(Read<uint32_t>(s, e.offset), e.value) << "offset " << e.offset;
    EXPECT_EQ(Read<uint8_t>(s, 45), 0); // depth enable
    EXPECT_EQ(Read<uint8_t>(s, 46), 1); // depth write
    EXPECT_EQ(Read<uint8_t>(s, 47), 0);
    EXPECT_EQ(Read<uint8_t>(s, 96), 0);
    EXPECT_EQ(Read<uint8_t>(s, 157), 0);
    for (size_t offset : {0, 8, 17, 25, 37}) EXPECT_EQ(Read<uint64_t>(s, offset), 0u) << offset;
    EXPECT_EQ(Read<uint8_t>(s, 16), 0);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(s.streamStrides[i], 0);
}

TEST(RuntimePipelineState, ChangingAnyByteOfAnyFieldChangesTheHashAndTheEquality) {
    const RuntimePipelineState initial = InitialRuntimePipelineState();
    const uint64_t initialHash = HashRuntimePipelineState(initial);
    for (const Field& field : kFields) {
        for (size_t byte = 0; byte < field.size; ++byte) {
            RuntimePipelineState changed = initial;
            reinterpret_cast<uint8_t*>(&changed)[field.offset + byte] ^= 0x5A;
            EXPECT_NE(HashRuntimePipelineState(changed), initialHash) << field.name << " byte " << byte;
            EXPECT_FALSE(SameRuntimePipelineState(changed, initial)) << field.name;
        }
    }
    EXPECT_TRUE(SameRuntimePipelineState(initial, InitialRuntimePipelineState()));
}

namespace {

struct NormaliseCase {
    const char* name;
    std::function<void(RuntimePipelineState&)> change; // applied to the initial state
    std::function<void(RuntimePipelineState&)> expect; // applied to the initial state: what normalisation gives
};

const GuestShader* Fake(uintptr_t value) {
    return reinterpret_cast<const GuestShader*>(value);
}

} // namespace

TEST(NormalisePipelineState, ClearsWhatCannotChangeThePipeline) {
    static GuestShader pixelShader {};
    static VertexElement elements[1] = {};
    static VertexDeclaration declaration {};
    declaration.elements = elements;
    declaration.elementCount = 1;
    declaration.streamUsed[1] = 1;
    constexpr uint64_t row = 0x40;
    const NormaliseCase cases[] = {
        {"fixed function drops the vertex shader",
         [&](auto& s) { s.vertexShader = Fake(0x10), s.fixedFunctionVertexHash = row; },
         [&](auto& s) { s.fixedFunctionVertexHash = row; }},
        {"pre-transformed drops both",
         [&](auto& s) { s.programmable = 1, s.vertexShader = Fake(0x10), s.fixedFunctionVertexHash = row; },
         [&](auto& s) { s.programmable = 1; }},
        {"programmable drops the row",
         [&](auto& s) { s.programmable = 2, s.vertexShader = Fake(0x10), s.fixedFunctionVertexHash = row; },
         [&](auto& s) { s.programmable = 2, s.vertexShader = Fake(0x10); }},
        {"no pixel shader drops the pointer",
         [&](auto& s) { s.noPixelShader = 1, s.pixelShader = &pixelShader, s.fixedFunctionPixelKey = 7; },
         [&](auto& s) { s.noPixelShader = 1, s.fixedFunctionPixelKey = 7; }},
        {"a pixel shader drops the combiner key",
         [&](auto& s) { s.pixelShader = &pixelShader, s.fixedFunctionPixelKey = 7; },
         [&](auto& s) { s.pixelShader = &pixelShader; }},
        {"depth off resets write, compare, bias, slope and format",
         [&](auto& s) {
             s.depthWriteEnable = 0, s.depthCompare = RenderComparisonFunction::ALWAYS, s.depthBias = 5,
             s.depthBiasSlopeBits = std::bit_cast<uint32_t>(2.0f), s.depthFormat = RenderFormat::D32_FLOAT;
         },
         [&](auto&) {}},
        {"depth off keeps the depth format while stencil is on",
         [&](auto& s) { s.stencilEnable = 1, s.depthFormat = RenderFormat::D32_FLOAT, s.depthWriteEnable = 0; },
         [&](auto& s) { s.stencilEnable = 1, s.depthFormat = RenderFormat::D32_FLOAT; }},
        {"stencil off resets its operations and masks",
         [&](auto& s) {
             s.stencilFail = RenderStencilOp::ZERO, s.stencilPass = RenderStencilOp::REPLACE, s.stencilReadMask = 1,
             s.stencilWriteMask = 2, s.stencilCompare = RenderComparisonFunction::LESS, s.stencilReference = 3;
         },
         [&](auto&) {}},
        {"stencil on keeps them", [&](auto& s) { s.stencilEnable = 1, s.stencilPass = RenderStencilOp::REPLACE; },
         [&](auto& s) { s.stencilEnable = 1, s.stencilPass = RenderStencilOp::REPLACE; }},
        {"minus zero slope becomes zero", [&](auto& s) { s.depthEnable = 1, s.depthBiasSlopeBits = 0x80000000u; },
         [&](auto& s) { s.depthEnable = 1; }},
        {"empty write mask drops blending and the colour format",
         [&](auto& s) {
             s.colorWriteMask = 0, s.blendEnable = 1, s.colorFormat = RenderFormat::B8G8R8A8_UNORM,
             s.colorSourceFactor = RenderBlend::SRC_ALPHA;
         },
         [&](auto& s) { s.colorWriteMask = 0; }},
        {"blending off resets factors and operations",
         [&](auto& s) {
             s.colorSourceFactor = RenderBlend::SRC_ALPHA, s.alphaDestinationFactor = RenderBlend::INV_SRC_ALPHA,
             s.blendOperation = RenderBlendOperation::MAX;
         },
         [&](auto&) {}},
        {"blending on keeps them", [&](auto& s) { s.blendEnable = 1, s.colorSourceFactor = RenderBlend::SRC_ALPHA; },
         [&](auto& s) { s.blendEnable = 1, s.colorSourceFactor = RenderBlend::SRC_ALPHA; }},
        {"strides are kept without a declaration", [&](auto& s) { s.streamStrides[0] = 28, s.streamStrides[5] = 12; },
         [&](auto& s) { s.streamStrides[0] = 28, s.streamStrides[5] = 12; }},
        {"streams the declaration does not read lose their stride",
         [&](auto& s) { s.vertexDeclaration = &declaration, s.streamStrides[0] = 28, s.streamStrides[1] = 12; },
         [&](auto& s) { s.vertexDeclaration = &declaration, s.streamStrides[1] = 12; }},
        {"no pixel shader reads specialisation constants yet: the last word is 0",
         [&](auto& s) { s.pixelShader = &pixelShader, s.pixelShaderSpecialisation = 0xFF; },
         [&](auto& s) { s.pixelShader = &pixelShader; }},
        {"without a pixel shader the last word is 0", [&](auto& s) { s.pixelShaderSpecialisation = 0xFF; },
         [&](auto&) {}},
    };
    for (const NormaliseCase& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimePipelineState state = InitialRuntimePipelineState(), expected = InitialRuntimePipelineState();
        c.change(state);
        c.expect(expected);
        NormalisePipelineState(state);
        EXPECT_TRUE(SameRuntimePipelineState(state, expected));
    }
}

TEST(PipelineCacheKey, BuildsOnlyWhenEveryShaderTakingPartHasAHash) {
    GuestShader vertexShader {}, pixelShader {};
    // Position (FLOAT3) and a texture coordinate (FLOAT2) at 12, then the end element.
    constexpr uint8_t kUsagePosition = 0, kUsageTexCoord = 5, kTypeFloat3 = 2, kTypeFloat2 = 1;
    VertexElement elements[3] = {{0, 0, kTypeFloat3, 0, kUsagePosition, 0},
                                 {0, 12, kTypeFloat2, 0, kUsageTexCoord, 0},
                                 {kVertexElementEndStream, 0, 17, 0, 0, 0}};
    VertexDeclaration declaration {};
    declaration.elements = elements;
    declaration.elementCount = 3;
    declaration.streamUsed[0] = 1;
    struct Case {
        const char* name;
        uint32_t programmable;
        uint64_t vertexHash, variantHash, pixelHash, declarationHash;
        bool noPixelShader, builds;
    };
    const Case cases[] = {
        {"programmable, both hashed", 2, 11, 0, 22, 33, false, true},
        {"programmable vertex shader without hash", 2, 0, 0, 22, 33, false, false},
        {"pixel shader without hash", 2, 11, 0, 0, 33, false, false},
        {"declaration without hash", 2, 11, 0, 22, 0, false, false},
        {"fixed function with a variant hash", 0, 0, 44, 0, 33, true, true},
        {"fixed function without a variant hash", 0, 0, 0, 0, 33, true, false},
        {"pre-transformed needs no vertex hash", 1, 0, 0, 0, 33, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vertexShader.hash = c.vertexHash;
        pixelShader.hash = c.pixelHash;
        declaration.hash = c.declarationHash;
        RuntimePipelineState state = InitialRuntimePipelineState();
        state.programmable = c.programmable;
        state.vertexShader = &vertexShader;
        state.fixedFunctionVertexHash = c.variantHash;
        state.pixelShader = &pixelShader;
        state.noPixelShader = c.noPixelShader;
        state.fixedFunctionPixelKey = 55;
        state.vertexDeclaration = &declaration;
        NormalisePipelineState(state);
        PipelineCacheKey key;
        ASSERT_EQ(BuildPipelineCacheKey(state, key), c.builds);
        if (!c.builds) continue;
        EXPECT_EQ(key.vertexShaderHash, c.programmable == 2 ? 11u : c.programmable == 0 ? 44u : 0u);
        EXPECT_EQ(key.pixelShaderHash, c.noPixelShader ? 55u : 22u);
        EXPECT_EQ(key.declarationHash, 33u);
        EXPECT_EQ(key.elementCount, 2u);
        EXPECT_EQ(key.elements[1].offset, 12);
        EXPECT_EQ(key.elements[1].usage, kUsageTexCoord);
        EXPECT_EQ(key.elements[1].format, kTypeFloat2);
        EXPECT_EQ(std::memcmp(key.renderState, reinterpret_cast<const uint8_t*>(&state) + 45, 117), 0);
    }
    // More than 32 elements cannot be keyed.
    std::vector<VertexElement> many(34);
    many.back() = {kVertexElementEndStream, 0, 17, 0, 0, 0};
    declaration.elements = many.data();
    declaration.elementCount = 34;
    declaration.hash = 33;
    RuntimePipelineState state = InitialRuntimePipelineState();
    state.programmable = 1;
    state.noPixelShader = 1;
    state.vertexDeclaration = &declaration;
    PipelineCacheKey key;
    EXPECT_FALSE(BuildPipelineCacheKey(state, key));
}

TEST(PipelineCacheKey, HashCoversBytes8To413AndTheSetKeepsEachOnce) {
    PipelineCacheKey key {};
    const uint64_t hash = HashPipelineCacheKey(key);
    key.version = 99; // not hashed
    EXPECT_EQ(HashPipelineCacheKey(key), hash);
    key.renderState[kKeyedStateBytes - 1] = 1;
    EXPECT_NE(HashPipelineCacheKey(key), hash);
    ClearPersistentPipelineSet();
    EXPECT_TRUE(InsertPersistentPipelineKey(hash, key));
    EXPECT_FALSE(InsertPersistentPipelineKey(hash, key));
    EXPECT_TRUE(PersistentPipelineSetContains(hash));
    EXPECT_EQ(PersistentPipelineSetSize(), 1u);
    ClearPersistentPipelineSet();
}

// A key with every stage disabled and the five render states given.
FixedFunctionStateKey DisabledStagesKey() {
    FixedFunctionStateKey key {};
    for (uint32_t stage = 0; stage < kFixedFunctionStages; ++stage) key.Value(0, stage) = kStageOperationDisable;
    return key;
}

TEST(FixedFunctionPixelKey, AllStagesDisabledHashTheCountAndTheFiveStates) {
    FixedFunctionStateKey key = DisabledStagesKey();
    key.specularEnable = 3;
    key.fogEnable = 1;
    key.fogTableMode = 2;
    key.alphaTestEnable = 1;
    key.alphaFunction = 5;
    // Stage values of disabled stages count for nothing.
    key.Value(1, 0) = 9;
    key.Value(kFixedFunctionDimensionValue, 3) = kStageTexture2D;
    const int32_t expected[6] = {0, 1, 1, 2, 1, 5};
    static_assert(sizeof expected == 24);
    EXPECT_EQ(ComputeFixedFunctionStateHash(key), XXH3_64bits(expected, sizeof expected));
}

TEST(FixedFunctionPixelKey, HashesTheStagesUpToTheLastEnabledOne) {
    FixedFunctionStateKey key = DisabledStagesKey();
    key.Value(0, 2) = 4; // stage 2 enabled: three stages count, stage 1 disabled but below it
    key.Value(2, 2) = 2;
    int32_t expected[1 + 30 + 5] = {3};
    for (uint32_t stage = 0; stage < 3; ++stage) {
        for (uint32_t v = 0; v < kFixedFunctionStageValues; ++v) expected[1 + 10 * stage + v] = key.Value(v, stage);
    }
    const uint64_t hash = ComputeFixedFunctionStateHash(key);
    EXPECT_EQ(hash, XXH3_64bits(expected, sizeof expected));
    for (uint32_t v = 1; v < kFixedFunctionStageValues; ++v) {
        FixedFunctionStateKey changed = key;
        changed.Value(v, 3) = 7; // stage 3 stays disabled
        EXPECT_EQ(ComputeFixedFunctionStateHash(changed), hash) << "value " << v;
        changed = key;
        changed.Value(v, 1) = 7; // a disabled stage below the last enabled one counts
        EXPECT_NE(ComputeFixedFunctionStateHash(changed), hash) << "value " << v;
    }
    FixedFunctionStateKey enabled = key;
    enabled.Value(0, 3) = 2;
    EXPECT_NE(ComputeFixedFunctionStateHash(enabled), hash);
}

TEST(FixedFunctionPixelKey, FogTableModeAndAlphaFunctionCountOnlyWhenTheirSwitchIsOn) {
    FixedFunctionStateKey base = DisabledStagesKey();
    base.Value(0, 0) = 4;
    // Whether changing `value` changes the hash with the switch at `on`.
    auto counts = [&](uint8_t FixedFunctionStateKey::*toggle, uint8_t FixedFunctionStateKey::*value, uint8_t on) {
        FixedFunctionStateKey a = base;
        a.*toggle = on;
        FixedFunctionStateKey b = a;
        b.*value = 6;
        return ComputeFixedFunctionStateHash(a) != ComputeFixedFunctionStateHash(b);
    };
    EXPECT_FALSE(counts(&FixedFunctionStateKey::fogEnable, &FixedFunctionStateKey::fogTableMode, 0));
    EXPECT_TRUE(counts(&FixedFunctionStateKey::fogEnable, &FixedFunctionStateKey::fogTableMode, 1));
    EXPECT_FALSE(counts(&FixedFunctionStateKey::alphaTestEnable, &FixedFunctionStateKey::alphaFunction, 0));
    EXPECT_TRUE(counts(&FixedFunctionStateKey::alphaTestEnable, &FixedFunctionStateKey::alphaFunction, 1));
    // The switches themselves count as 0 or 1.
    FixedFunctionStateKey one = base, two = base;
    one.specularEnable = 1;
    two.specularEnable = 2;
    EXPECT_EQ(ComputeFixedFunctionStateHash(one), ComputeFixedFunctionStateHash(two));
    EXPECT_NE(ComputeFixedFunctionStateHash(one), ComputeFixedFunctionStateHash(base));
}

TEST(FixedFunctionPixelKey, BuildsFromTheSharedConstants) {
    using namespace shared_register;
    SharedConstants shared; // all zero
    shared.Stage(kCombinerWords + 0 * kArrayRegisters, 1) = 0x104; // low byte kept
    shared.Stage(kCombinerWords + 8 * kArrayRegisters, 3) = 2;
    shared.Stage(kTextureTypeMinus1, 2) = kStageTextureVolume;
    shared.Word(kSpecularFog, 0) = 1;
    shared.Word(kSpecularFog, 1) = 1;
    shared.Word(kSpecularFog, 2) = 3;
    shared.Word(kFogAlphaTest, 1) = 1;
    shared.Word(kFogAlphaTest, 2) = 5;
    FixedFunctionStateKey key;
    std::memset(&key, 0xCC, sizeof key);
    BuildFixedFunctionStateKey(key, shared);
    FixedFunctionStateKey expected {};
    expected.Value(0, 1) = 4;
    expected.Value(8, 3) = 2;
    expected.Value(kFixedFunctionDimensionValue, 2) = kStageTextureVolume;
    expected.specularEnable = 1;
    expected.fogEnable = 1;
    expected.fogTableMode = 3;
    expected.alphaTestEnable = 1;
    expected.alphaFunction = 5;
    EXPECT_EQ(std::memcmp(&key, &expected, sizeof key), 0);
}

TEST(FixedFunctionPixelKey, StagesStartAtTheConsoleDefaults) {
    FixedFunctionStateKey key;
    BuildFixedFunctionStateKey(key, SharedConstants::Initial());
    const uint8_t stage0[9] = {4, 1, 2, 1, 2, 1, 2, 1, 1}; // the texture times the current colour
    for (uint32_t w = 0; w < 9; ++w) EXPECT_EQ(key.Value(w, 0), stage0[w]) << w;
    for (uint32_t s = 1; s < kFixedFunctionStages; ++s) EXPECT_EQ(key.Value(0, s), kStageOperationDisable) << s;
}

TEST(FixedFunctionPixelKey, AlphaFunctionCodes) {
    EXPECT_EQ(FixedFunctionAlphaFunctionCode(0x204), 5);
    EXPECT_EQ(FixedFunctionAlphaFunctionCode(0x200), 1);
    EXPECT_EQ(FixedFunctionAlphaFunctionCode(0x207), 8);
    EXPECT_EQ(FixedFunctionAlphaFunctionCode(0x1234), 1);
    EXPECT_EQ(FixedFunctionAlphaFunctionCode(0x1FF), 1);
}

TEST(FixedFunctionPixelKey, AStateWithoutVariantHashesTo0AndHasNoShader) {
    const FixedFunctionShaderRow rows[] = {{0x10, nullptr, 0, nullptr, 0}, {0x20, nullptr, 0, nullptr, 0}};
    ReplaceFixedFunctionShaderTable(FixedFunctionShaderSet::Pixel, rows);
    FixedFunctionStateKey key = DisabledStagesKey();
    EXPECT_EQ(HashFixedFunctionStateKey(key), 0u);
    EXPECT_EQ(GetFixedFunctionPixelShader(0), nullptr);
    EXPECT_EQ(GetFixedFunctionPixelShader(ComputeFixedFunctionStateHash(key)), nullptr);
    EXPECT_EQ(FindFixedFunctionShaderRow(rows, 0x20), &rows[1]);
    EXPECT_EQ(FindFixedFunctionShaderRow(rows, 0x18), nullptr);
    EXPECT_EQ(FindFixedFunctionShaderRow(rows, 0x30), nullptr);
    // A hash with a row is its own result.
    const FixedFunctionShaderRow own[] = {{ComputeFixedFunctionStateHash(key), nullptr, 0, nullptr, 0}};
    ReplaceFixedFunctionShaderTable(FixedFunctionShaderSet::Pixel, own);
    EXPECT_EQ(HashFixedFunctionStateKey(key), own[0].hash);
    ReplaceFixedFunctionShaderTable(FixedFunctionShaderSet::Pixel, {});
}

TEST(RenderFormatByteSize, FollowsTheTableAndCountsBlocks) {
    struct Range {
        uint32_t first, last, bytes;
    };
    const Range ranges[] = {{1, 4, 16},  {5, 8, 12},   {9, 18, 8},   {19, 32, 4}, {33, 33, 8},
                            {34, 36, 4}, {37, 48, 2},  {49, 53, 1},  {54, 56, 8}, {57, 62, 16},
                            {63, 65, 8}, {66, 66, 1},  {67, 68, 16}, {69, 69, 1}, {70, 71, 16},
                            {72, 72, 1}, {73, 74, 16}, {0, 0, 1},    {75, 75, 1}, {200, 200, 1}};
    for (const Range& r : ranges) {
        for (uint32_t f = r.first; f <= r.last; ++f)
            EXPECT_EQ(RenderFormatByteSize(RenderFormat(f)), r.bytes) << "format " << f;
    }
    EXPECT_TRUE(RenderFormatIsBlockRow(RenderFormat::BC1_UNORM));
    EXPECT_TRUE(RenderFormatIsBlockRow(RenderFormat::BC7_UNORM_SRGB));
    EXPECT_FALSE(RenderFormatIsBlockRow(RenderFormat::R8_SINT));
}
