// The pipeline state as a plain value (initial bytes, every field in its
// hash), its normalisation, the pipeline-cache key, its range checks and the
// persistent set, the fixed-function pixel key, and the element sizes texture
// copies count with.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "d3d/vertex_declaration.h"
#include "gpu/draw_state.h"
#include "gpu/guest_shader.h"
#include "gpu/pipeline_state.h"
#include "gpu/translate/fixed_function_pixel_key.h"
#include "gpu/translate/fixed_function_shader_sets.h"
#include "gpu/translate/persistent_pipeline_set.h"
#include "gpu/translate/pipeline_cache_key.h"
#include "gpu/translate/pipeline_state_normalise.h"
#include "gpu/translate/prebuilt_shader_table.h"

using namespace plume;

namespace {

// Copies the bytes out with memcpy because the packed state puts many fields on unaligned offsets,
// such as a 32-bit one at 33 and a 64-bit one at 17. Loading through a cast T pointer there would
// be undefined behaviour.
template <typename T>
T Read(const PipelineState& state, size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&state) + offset, sizeof value);
    return value;
}

// Every field of the state: its name, offset and size.
struct Field {
    // The member's own spelling, put into failure messages so that a bad offset or hash points at
    // the field.
    const char* name;
    size_t offset, size;
};
// Offset and size both come from the member itself, so a row follows the struct when a field moves
// or changes its type.
#define TW_FIELD(f)                                                                                                    \
    Field {                                                                                                            \
#f, offsetof(PipelineState, f), sizeof(PipelineState::f)                                                       \
    }
// Keep the rows in offset order and add a row for a new field: the tiling test compares each
// offset with the end of the row before, so a missing or swapped row fails there. The hash test
// uses the same table to find the bytes it changes.
const Field kFields[] = {
    TW_FIELD(vertexShader),
    TW_FIELD(pixelShader),
    TW_FIELD(fixedFunctionPixel),
    TW_FIELD(fixedFunctionVertexHash),
    TW_FIELD(fixedFunctionPixelHash),
    TW_FIELD(vertexShaderMode),
    TW_FIELD(vertexDeclaration),
    TW_FIELD(depthEnable),
    TW_FIELD(depthWriteEnable),
    TW_FIELD(stencilEnable),
    TW_FIELD(srcBlend),
    TW_FIELD(destBlend),
    TW_FIELD(cullMode),
    TW_FIELD(depthFunc),
    TW_FIELD(stencilFunc),
    TW_FIELD(stencilFailOp),
    TW_FIELD(stencilDepthFailOp),
    TW_FIELD(stencilPassOp),
    TW_FIELD(stencilReadMask),
    TW_FIELD(stencilWriteMask),
    TW_FIELD(reserved88),
    TW_FIELD(reserved92),
    TW_FIELD(blendEnable),
    TW_FIELD(blendOp),
    TW_FIELD(slopeScaledDepthBiasBits),
    TW_FIELD(depthBias),
    TW_FIELD(srcBlendAlpha),
    TW_FIELD(destBlendAlpha),
    TW_FIELD(blendOpAlpha),
    TW_FIELD(colorWriteMask),
    TW_FIELD(primitiveTopology),
    TW_FIELD(vertexStrides),
    TW_FIELD(colorFormat),
    TW_FIELD(depthFormat),
    TW_FIELD(sampleCount),
    TW_FIELD(reserved157),
    TW_FIELD(specConstants),
};
#undef TW_FIELD

} // namespace

// Walks kFields with a running end. pixelShader at 8 is 8 bytes long, so fixedFunctionPixel must
// be at 16, and its single byte puts the next hash at 17. A gap would be padding, whose bytes no
// field sets, and hashing the raw state would then tell apart states with equal fields.
TEST(PipelineState, FieldsTileTheWhole162BytesWithoutGaps) {
    size_t next = 0;
    for (const Field& field : kFields) {
        EXPECT_EQ(field.offset, next) << field.name;
        next = field.offset + field.size;
    }
    EXPECT_EQ(next, 162u);
}

// Reads by literal offset instead of by member, so a field that moved is caught as well as a start
// value that changed. The 16 bytes from 129 to 144, which the word table skips, are the vertex
// strides checked at the end.
TEST(PipelineState, StartsAtTheInitialValues) {
    const PipelineState s = InitialPipelineState();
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
    // Byte 47 is the stencil switch, 96 the blend switch and 157 the reserved byte between the
    // sample count and the specialisation value.
    EXPECT_EQ(Read<uint8_t>(s, 47), 0);
    EXPECT_EQ(Read<uint8_t>(s, 96), 0);
    EXPECT_EQ(Read<uint8_t>(s, 157), 0);
    // The two shader pointers, the two fixed-function hashes and the declaration pointer, all 8
    // bytes wide.
    for (size_t offset : {0, 8, 17, 25, 37}) EXPECT_EQ(Read<uint64_t>(s, offset), 0u) << offset;
    EXPECT_EQ(Read<uint8_t>(s, 16), 0);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(s.vertexStrides[i], 0);
}

// Changes one byte at a time, so a hash or comparison that skips a field or reads only part of it
// fails with the field's name. The pointer fields hold garbage meanwhile, so both functions have
// to work on the bytes and never follow the pointers.
TEST(PipelineState, ChangingAnyByteOfAnyFieldChangesTheHashAndTheEquality) {
    const PipelineState initial = InitialPipelineState();
    const uint64_t initialHash = HashPipelineState(initial);
    for (const Field& field : kFields) {
        for (size_t byte = 0; byte < field.size; ++byte) {
            PipelineState changed = initial;
            // XOR with a non-zero value changes the byte whatever it held, so no case can pass or
            // fail because the new value happened to equal the old one.
            reinterpret_cast<uint8_t*>(&changed)[field.offset + byte] ^= 0x5A;
            EXPECT_NE(HashPipelineState(changed), initialHash) << field.name << " byte " << byte;
            EXPECT_FALSE(SamePipelineState(changed, initial)) << field.name;
        }
    }
    // Two separately built initial states must compare equal; without this a comparison that
    // always answered false would pass the loop above.
    EXPECT_TRUE(SamePipelineState(initial, InitialPipelineState()));
}

namespace {

// Both functions edit a fresh initial state. A field that expect does not mention must therefore
// come out of normalisation at its initial value, which is how a row demands a reset without
// naming it.
struct NormaliseCase {
    const char* name;
    std::function<void(PipelineState&)> change; // applied to the initial state
    std::function<void(PipelineState&)> expect; // applied to the initial state: what normalisation gives
};

// An address with no object behind it, used only for vertex shaders. Normalisation may keep or
// clear such a pointer but must not read through it. Pixel shaders in the cases are real objects,
// because the specialisation mask is found through their row.
const GuestShader* Fake(uintptr_t value) {
    return reinterpret_cast<const GuestShader*>(value);
}

} // namespace

// Depth starts disabled while depth write starts at 1, so the rows that leave depth off also
// expect depthWriteEnable = 0. Rows about other rules switch depth on to keep that change out of
// their result.
TEST(NormalisePipelineState, ClearsWhatCannotChangeThePipeline) {
    static GuestShader pixelShader {};
    static PrebuiltShaderRow maskedRow {};
    // The mask keeps the low four bits: the case below that sets 0xFF expects 0xFF & 0x0F = 0x0F.
    // The plain pixelShader has no row, and its case expects 0.
    maskedRow.specConstantMask = 0x0F;
    static GuestShader prebuiltPixelShader {};
    prebuiltPixelShader.prebuiltRow = &maskedRow;
    // The one zeroed element is on stream 0. Stream 1 counts as used only through streamUsed, so
    // the stride case shows that these flags, not the element list, decide which strides survive.
    static VertexElement elements[1] = {};
    static VertexDeclaration declaration {};
    declaration.elements = elements;
    declaration.elementCount = 1;
    declaration.streamUsed[0] = 1;
    declaration.streamUsed[1] = 1;
    const NormaliseCase cases[] = {
        {"fixed function drops the vertex shader",
         [&](auto& s) { s.vertexShader = Fake(0x10), s.fixedFunctionVertexHash = 0x40; },
         [&](auto& s) { s.fixedFunctionVertexHash = 0x40, s.depthWriteEnable = 0; }},
        {"pre-transformed drops both",
         [&](auto& s) { s.vertexShaderMode = 1, s.vertexShader = Fake(0x10), s.fixedFunctionVertexHash = 0x40; },
         [&](auto& s) { s.vertexShaderMode = 1, s.depthWriteEnable = 0; }},
        {"a vertex program drops the fixed-function hash",
         [&](auto& s) { s.vertexShaderMode = 2, s.vertexShader = Fake(0x10), s.fixedFunctionVertexHash = 0x40; },
         [&](auto& s) { s.vertexShaderMode = 2, s.vertexShader = Fake(0x10), s.depthWriteEnable = 0; }},
        {"the fixed-function pixel stage drops the pointer",
         [&](auto& s) { s.fixedFunctionPixel = 1, s.pixelShader = &pixelShader, s.fixedFunctionPixelHash = 7; },
         [&](auto& s) { s.fixedFunctionPixel = 1, s.fixedFunctionPixelHash = 7, s.depthWriteEnable = 0; }},
        {"a pixel shader drops the fixed-function pixel hash",
         [&](auto& s) { s.pixelShader = &pixelShader, s.fixedFunctionPixelHash = 7; },
         [&](auto& s) { s.pixelShader = &pixelShader, s.depthWriteEnable = 0; }},
        {"depth off resets write, function, biases and format",
         [&](auto& s) {
             // The expectation names only depthWriteEnable, so the function must return to 2 and
             // both biases and the depth format to 0. The format goes only because stencil is off
             // too; a later row keeps it with stencil on.
             s.depthWriteEnable = 0, s.depthFunc = RenderComparisonFunction::ALWAYS, s.depthBias = 5,
             s.slopeScaledDepthBiasBits = std::bit_cast<uint32_t>(2.0f), s.depthFormat = RenderFormat::D32_FLOAT;
         },
         [&](auto& s) { s.depthWriteEnable = 0; }},
        {"two states differing only in the depth function while depth is off",
         [&](auto& s) { s.depthFunc = RenderComparisonFunction::GREATER; }, [&](auto& s) { s.depthWriteEnable = 0; }},
        {"depth off keeps the depth format while stencil is on",
         [&](auto& s) { s.stencilEnable = 1, s.depthFormat = RenderFormat::D32_FLOAT; },
         [&](auto& s) { s.stencilEnable = 1, s.depthFormat = RenderFormat::D32_FLOAT, s.depthWriteEnable = 0; }},
        {"stencil off resets its operations, masks and the word at 88 but keeps its function",
         [&](auto& s) {
             // The three operations must return to 1, both masks to 0xFFFFFFFF and the word at 88
             // to 0, while LESS stays in stencilFunc although nothing tests against it.
             s.depthEnable = 1, s.stencilFailOp = RenderStencilOp::ZERO, s.stencilPassOp = RenderStencilOp::REPLACE,
             s.stencilDepthFailOp = RenderStencilOp::INVERT, s.stencilReadMask = 1, s.stencilWriteMask = 2,
             s.reserved88 = 3, s.stencilFunc = RenderComparisonFunction::LESS;
         },
         [&](auto& s) { s.depthEnable = 1, s.stencilFunc = RenderComparisonFunction::LESS; }},
        {"stencil on keeps them",
         [&](auto& s) { s.depthEnable = 1, s.stencilEnable = 1, s.stencilPassOp = RenderStencilOp::REPLACE; },
         [&](auto& s) { s.depthEnable = 1, s.stencilEnable = 1, s.stencilPassOp = RenderStencilOp::REPLACE; }},
        {"minus zero slope becomes plus zero",
         [&](auto& s) { s.depthEnable = 1, s.slopeScaledDepthBiasBits = 0x80000000u; },
         [&](auto& s) { s.depthEnable = 1; }},
        {"a NaN slope stays", [&](auto& s) { s.depthEnable = 1, s.slopeScaledDepthBiasBits = 0x7FC00001u; },
         [&](auto& s) { s.depthEnable = 1, s.slopeScaledDepthBiasBits = 0x7FC00001u; }},
        {"empty write mask with blending gives blending off, default factors, no colour format",
         [&](auto& s) {
             // The rules have to chain: the empty mask switches blending off, and blending being
             // off then resets the factors and operations. Were the blend rule applied first, with
             // blendEnable still 1, SRC_ALPHA and MAX would survive.
             s.depthEnable = 1, s.colorWriteMask = 0, s.blendEnable = 1, s.colorFormat = RenderFormat::B8G8R8A8_UNORM,
             s.srcBlend = RenderBlend::SRC_ALPHA, s.blendOpAlpha = RenderBlendOperation::MAX;
         },
         [&](auto& s) { s.depthEnable = 1, s.colorWriteMask = 0; }},
        {"blending off resets factors and operations",
         [&](auto& s) {
             // One colour factor, one alpha factor and one operation stand for the group; they
             // must return to 2, 1 and 1.
             s.depthEnable = 1, s.srcBlend = RenderBlend::SRC_ALPHA, s.destBlendAlpha = RenderBlend::INV_SRC_ALPHA,
             s.blendOp = RenderBlendOperation::MAX;
         },
         [&](auto& s) { s.depthEnable = 1; }},
        {"blending on keeps them",
         [&](auto& s) { s.depthEnable = 1, s.blendEnable = 1, s.srcBlend = RenderBlend::SRC_ALPHA; },
         [&](auto& s) { s.depthEnable = 1, s.blendEnable = 1, s.srcBlend = RenderBlend::SRC_ALPHA; }},
        {"strides are kept without a declaration",
         [&](auto& s) { s.depthEnable = 1, s.vertexStrides[0] = 28, s.vertexStrides[5] = 12; },
         [&](auto& s) { s.depthEnable = 1, s.vertexStrides[0] = 28, s.vertexStrides[5] = 12; }},
        {"a stride on stream 3 of a declaration of streams 0 and 1 is cleared",
         [&](auto& s) {
             // Streams 0 and 1 keep strides 28 and 12. The 16 on stream 3 is left over from some
             // other draw as far as this declaration goes, and keeping it would split one pipeline
             // into two.
             s.depthEnable = 1, s.vertexDeclaration = &declaration, s.vertexStrides[0] = 28, s.vertexStrides[1] = 12,
             s.vertexStrides[3] = 16;
         },
         [&](auto& s) {
             s.depthEnable = 1, s.vertexDeclaration = &declaration, s.vertexStrides[0] = 28, s.vertexStrides[1] = 12;
         }},
        {"the specialisation value is masked by the pixel shader's row",
         [&](auto& s) { s.depthEnable = 1, s.pixelShader = &prebuiltPixelShader, s.specConstants = 0xFF; },
         [&](auto& s) { s.depthEnable = 1, s.pixelShader = &prebuiltPixelShader, s.specConstants = 0x0F; }},
        {"a pixel shader without a row gives 0",
         [&](auto& s) { s.depthEnable = 1, s.pixelShader = &pixelShader, s.specConstants = 0xFF; },
         [&](auto& s) { s.depthEnable = 1, s.pixelShader = &pixelShader; }},
        {"without a pixel shader the value is 0", [&](auto& s) { s.depthEnable = 1, s.specConstants = 0xFF; },
         [&](auto& s) { s.depthEnable = 1; }},
    };
    // The expected state is edited by hand and never normalised itself, so the comparison holds
    // the function to exact bytes instead of comparing two of its own results.
    for (const NormaliseCase& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineState state = InitialPipelineState(), expected = InitialPipelineState();
        c.change(state);
        c.expect(expected);
        NormalisePipelineState(state);
        EXPECT_TRUE(SamePipelineState(state, expected));
    }
}

// Stencil is off in both states, yet the function stays as it was set: 8 in one and EQUAL in the
// other. Resetting it along with the stencil operations would merge the two and fail here.
TEST(NormalisePipelineState, KeepsStatesThatDifferInTheStencilFunctionApart) {
    PipelineState a = InitialPipelineState(), b = InitialPipelineState();
    b.stencilFunc = RenderComparisonFunction::EQUAL;
    NormalisePipelineState(a);
    NormalisePipelineState(b);
    EXPECT_FALSE(SamePipelineState(a, b));
}

namespace {

// Position (FLOAT3) and a texture coordinate (FLOAT2) at 12, then the end element.
constexpr uint8_t kUsagePosition = 0, kUsageTexCoord = 5, kTypeFloat3 = 2, kTypeFloat2 = 1;
// The FLOAT3 fills bytes 0 to 11, so the second element starts at 12. The end element belongs to
// the count: declarations and keys made from this array use elementCount 3, not 2.
constexpr VertexElement kTwoElements[3] = {
    {0, 0, kTypeFloat3, 0, kUsagePosition, 0}, {0, 12, kTypeFloat2, 0, kUsageTexCoord, 0}, kVertexElementEnd};

} // namespace

// Each row sets up the two shaders, normalises a state and builds its key. The numbers 11, 22,
// 0xABC, 33, 44 and 55 all differ, so a value found in the key shows which source it was taken
// from.
TEST(PipelineCacheKey, TakesContentHashesAndRefusesWhatCannotBeDescribed) {
    GuestShader vertexShader {}, pixelShader {};
    PrebuiltShaderRow row {};
    row.hash = 0xABC;
    VertexElement elements[3];
    std::memcpy(elements, kTwoElements, sizeof elements);
    VertexDeclaration declaration {};
    declaration.elements = elements;
    declaration.elementCount = 3;
    declaration.streamUsed[0] = 1;
    declaration.hash = 33;
    // vertexHash and pixelHash are the shaders' content hashes, and vertexRow attaches the
    // prebuilt row. Where builds is false the two identities are not looked at.
    struct Case {
        const char* name;
        uint32_t mode;
        uint64_t vertexHash;
        bool vertexRow;
        uint64_t pixelHash;
        bool fixedFunctionPixel, pixelShaderSet, declarationSet, builds;
        uint64_t vertexIdentity, pixelIdentity;
    };
    // In the pre-transformed row the vertex identity is 0 although the state was given 44, because
    // normalisation clears that hash for mode 1. The fixed-function row, mode 0, keeps it and
    // expects 44.
    const Case cases[] = {
        {"vertex program with its own hash", 2, 11, false, 22, false, true, true, true, 11, 22},
        {"vertex program with a row takes the row's hash", 2, 11, true, 22, false, true, true, true, 0xABC, 22},
        {"vertex program with neither row nor hash", 2, 0, false, 22, false, true, true, false, 0, 0},
        {"pixel shader without a content hash", 2, 11, false, 0, false, true, true, false, 0, 0},
        {"no pixel shader and no fixed-function stage gives identity 0", 2, 11, false, 0, false, false, true, true, 11,
         0},
        {"no declaration", 2, 11, false, 22, false, true, false, false, 0, 0},
        {"fixed function takes the variant hash and the pixel-stage hash", 0, 0, false, 0, true, false, true, true, 44,
         55},
        {"pre-transformed needs no vertex hash", 1, 0, false, 0, true, false, true, true, 0, 55},
    };
    // The shader objects are shared by the rows, so each pass sets their hashes and row pointer
    // anew; otherwise a row attached for one case would carry over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vertexShader.hash = c.vertexHash;
        vertexShader.prebuiltRow = c.vertexRow ? &row : nullptr;
        pixelShader.hash = c.pixelHash;
        PipelineState state = InitialPipelineState();
        state.vertexShaderMode = c.mode;
        // The pointer and the fixed-function hash are both set whatever the mode. Normalisation
        // drops the one the mode does not use, and the key has to be built from what is left.
        state.vertexShader = &vertexShader;
        state.fixedFunctionVertexHash = 44;
        state.pixelShader = c.pixelShaderSet ? &pixelShader : nullptr;
        state.fixedFunctionPixel = c.fixedFunctionPixel;
        state.fixedFunctionPixelHash = 55;
        state.vertexDeclaration = c.declarationSet ? &declaration : nullptr;
        state.depthEnable = 1;
        NormalisePipelineState(state);
        PipelineCacheKey key;
        // The key's fields mean something only if it was built, so a wrong answer ends the test
        // here and a rightly refused state moves on to the next row.
        ASSERT_EQ(BuildPipelineCacheKey(state, key), c.builds);
        if (!c.builds) continue;
        // Building leaves the hash at 0; PipelineLookupHash below is what fills it in. The unary
        // plus passes a copy of the field, since EXPECT_EQ takes references and the key's fields
        // need not be aligned.
        EXPECT_EQ(+key.hash, 0u);
        EXPECT_EQ(+key.vertexShaderHash, c.vertexIdentity);
        EXPECT_EQ(+key.pixelShaderHash, c.pixelIdentity);
        EXPECT_EQ(+key.declarationHash, 33u);
        EXPECT_EQ(+key.elementCount, 3u);
        EXPECT_EQ(+key.vertexShaderMode, c.mode);
        EXPECT_EQ(+key.fixedFunctionPixel, c.fixedFunctionPixel ? 1 : 0);
        EXPECT_EQ(std::memcmp(key.elements, elements, sizeof elements), 0);
        // The slots after the end element must be zero. They are among the hashed bytes, so
        // leftovers there would give one declaration different hashes.
        const VertexElement none[kMaxKeyedVertexElements - 3] {};
        EXPECT_EQ(std::memcmp(key.elements + 3, none, sizeof none), 0);
        // The key carries the state from depthEnable at 45 to the end, 45 + 117 = 162. The bytes
        // before that are pointers, hashes and the mode; the key holds these as content hashes and
        // fields of its own, because an address means nothing in another run.
        EXPECT_EQ(std::memcmp(key.state, reinterpret_cast<const uint8_t*>(&state) + 45, 117), 0);
        bool keyed = false;
        PipelineCacheKey hashed;
        // The lookup builds its own key from the same state, returns that key's hash and also
        // stores it in the key. This agrees with hashing the key whose hash field is still 0,
        // because that field is not hashed.
        EXPECT_EQ(PipelineLookupHash(state, hashed, &keyed), HashPipelineCacheKey(key));
        EXPECT_TRUE(keyed);
        EXPECT_EQ(+hashed.hash, HashPipelineCacheKey(key));
        EXPECT_TRUE(IsValidPipelineCacheKey(key));
    }
    // A state without a key hashes its 162 bytes.
    PipelineState unkeyed = InitialPipelineState();
    // Mode 2 with neither a vertex shader nor a declaration, so there is nothing to name the
    // pipeline by.
    unkeyed.vertexShaderMode = 2;
    PipelineCacheKey key;
    // Starts at true so that the check below proves the call wrote false.
    bool keyed = true;
    EXPECT_EQ(PipelineLookupHash(unkeyed, key, &keyed), HashPipelineState(unkeyed));
    EXPECT_FALSE(keyed);
    // More than 32 elements cannot be keyed.
    std::vector<VertexElement> many(33);
    // 32 zeroed elements and the end element make 33, one past the limit; the end element uses up
    // a slot like the others.
    many.back() = kVertexElementEnd;
    declaration.elements = many.data();
    declaration.elementCount = 33;
    PipelineState state = InitialPipelineState();
    // Mode 1 and the fixed-function pixel stage need no shader objects, as in the pre-transformed
    // row above.
    state.vertexShaderMode = 1;
    state.fixedFunctionPixel = 1;
    state.vertexDeclaration = &declaration;
    EXPECT_FALSE(BuildPipelineCacheKey(state, key));
}

namespace {

// A key that passes every check: two elements and the end element, the
// initial state with a colour target.
PipelineCacheKey ValidKey() {
    // The key is put together by hand, not through BuildPipelineCacheKey, so it needs no shaders
    // or declaration object. Its hash, shader identities and mode stay 0, which the range check
    // accepts.
    PipelineState state = InitialPipelineState();
    state.colorFormat = RenderFormat::B8G8R8A8_UNORM;
    state.depthFormat = RenderFormat::D32_FLOAT;
    PipelineCacheKey key {};
    // Counts the end element. The case that lowers this to 2 makes the texture coordinate the last
    // counted element, and the key is refused for lacking an end.
    key.elementCount = 3;
    std::memcpy(key.elements, kTwoElements, sizeof kTwoElements);
    std::memcpy(key.state, reinterpret_cast<const uint8_t*>(&state) + kKeyedStateOffset, kKeyedStateBytes);
    return key;
}

// Takes the field's offset in PipelineState, not in the key, and so works only for fields in the
// part the key copies. srcBlend at 48, for example, lands 48 - 45 = 3 bytes into key.state. That
// is unaligned, hence the memcpy.
void PutKeyWord(PipelineCacheKey& key, size_t stateOffset, uint32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&key) + KeyOffsetOfStateField(stateOffset), &value, sizeof value);
}

} // namespace

TEST(PipelineCacheKey, RangeChecksRefuseWhatAFileCannotHoldOrCreationWouldBreakOn) {
    // The cases below change one thing in this key. If it were refused as it stands, each row
    // expecting a refusal would pass for the wrong reason.
    ASSERT_TRUE(IsValidPipelineCacheKey(ValidKey()));
    struct Case {
        const char* name;
        std::function<void(PipelineCacheKey&)> change;
        bool valid;
    };
    // Captures by value because the returned function runs in the loop below, after this lambda's
    // parameters are gone.
    const auto word = [](size_t offset, uint32_t value) {
        return [=](PipelineCacheKey& k) { PutKeyWord(k, offset, value); };
    };
    // Several limits are tried from both sides: source blend 17 passes and 18 does not, and the
    // topology is refused at 0 and at 7. Formats are checked for kind as well as range: 24 is a
    // known format but not a depth one, and 0 stands for no format and passes in either place.
    const Case cases[] = {
        {"33 elements", [](auto& k) { k.elementCount = 33; }, false},
        {"no elements", [](auto& k) { k.elementCount = 0; }, false},
        {"no end element", [](auto& k) { k.elementCount = 2; }, false},
        {"an element on stream 16", [](auto& k) { k.elements[0].stream = 16; }, false},
        {"an element of type 18", [](auto& k) { k.elements[1].type = 18; }, false},
        {"vertex-shader mode 3", [](auto& k) { k.vertexShaderMode = 3; }, false},
        {"vertex-shader mode 2", [](auto& k) { k.vertexShaderMode = 2; }, true},
        {"source blend 17", word(offsetof(PipelineState, srcBlend), 17), true},
        {"source blend 18", word(offsetof(PipelineState, srcBlend), 18), false},
        {"destination alpha blend 18", word(offsetof(PipelineState, destBlendAlpha), 18), false},
        {"cull mode 4", word(offsetof(PipelineState, cullMode), 4), false},
        {"depth function 9", word(offsetof(PipelineState, depthFunc), 9), false},
        {"stencil pass 9", word(offsetof(PipelineState, stencilPassOp), 9), false},
        {"reserved word 9", word(92, 9), false},
        {"blend operation 6", word(offsetof(PipelineState, blendOpAlpha), 6), false},
        {"topology 7", word(offsetof(PipelineState, primitiveTopology), 7), false},
        {"topology 0", word(offsetof(PipelineState, primitiveTopology), 0), false},
        {"three samples", word(offsetof(PipelineState, sampleCount), 3), false},
        {"eight samples", word(offsetof(PipelineState, sampleCount), 8), true},
        {"depth format 76", word(offsetof(PipelineState, depthFormat), 76), false},
        {"a colour format as depth", word(offsetof(PipelineState, depthFormat), 24), false},
        {"no depth format", word(offsetof(PipelineState, depthFormat), 0), true},
        {"colour format 76", word(offsetof(PipelineState, colorFormat), 76), false},
        {"a block format as colour", word(offsetof(PipelineState, colorFormat), 55), false},
        {"a depth format as colour", word(offsetof(PipelineState, colorFormat), 32), false},
        {"no colour format", word(offsetof(PipelineState, colorFormat), 0), true},
        {"a wrong stored hash is not checked", [](auto& k) { k.hash = 12345; }, true},
    };
    for (const Case& c : cases) {
        // A fresh key for each row, so that one change cannot hide or cause the result of the
        // next.
        PipelineCacheKey key = ValidKey();
        c.change(key);
        EXPECT_EQ(IsValidPipelineCacheKey(key), c.valid) << c.name;
    }
}

// The first half checks the two ends of the hashed range, the second how the persistent set treats
// order and duplicates.
TEST(PipelineCacheKey, HashCoversBytes8To413AndTheSetKeepsInsertionOrderOncePerHash) {
    PipelineCacheKey key {};
    const uint64_t hash = HashPipelineCacheKey(key);
    key.hash = 99; // not hashed
    EXPECT_EQ(HashPipelineCacheKey(key), hash);
    // The last byte of the copied state, which is byte 413 of the key, so a hash that stopped
    // short would miss it.
    key.state[kKeyedStateBytes - 1] = 1;
    EXPECT_NE(HashPipelineCacheKey(key), hash);
    // The set is shared by the whole process; entries from an earlier test would upset the size
    // and the order checked below.
    ClearPersistentPipelineSet();
    PipelineCacheKey first {}, second {};
    // Added as 2 and then 1, so insertion order cannot be mistaken for sorted order. The keys are
    // otherwise the same, which shows that the set goes by the stored hash and does not compute
    // one.
    first.hash = 2;
    second.hash = 1;
    EXPECT_TRUE(AddPersistentPipelineKey(first));
    EXPECT_TRUE(AddPersistentPipelineKey(second));
    EXPECT_FALSE(AddPersistentPipelineKey(first));
    EXPECT_TRUE(PersistentPipelineSetContains(1));
    EXPECT_EQ(PersistentPipelineSetSize(), 2u);
    {
        // Held for as long as the entries are read through the reference. The block releases it
        // before the set is cleared.
        std::lock_guard lock(PersistentPipelineSetLock());
        const std::vector<PipelineCacheKey>& entries = PersistentPipelineEntriesLocked();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(+entries[0].hash, 2u);
        EXPECT_EQ(+entries[1].hash, 1u);
    }
    ClearPersistentPipelineSet();
}

// A key with every stage disabled and the five render states given.
FixedFunctionStateKey DisabledStagesKey() {
    // Value(0, stage) is the stage's operation, the one value that decides whether the stage is
    // enabled. The render states stay 0 here; a test sets those it needs.
    FixedFunctionStateKey key {};
    for (uint32_t stage = 0; stage < kFixedFunctionStages; ++stage) key.Value(0, stage) = kStageOperationDisable;
    return key;
}

TEST(FixedFunctionPixelKey, AllStagesDisabledHashTheCountAndTheFiveStates) {
    FixedFunctionStateKey key = DisabledStagesKey();
    // 3 and not 1, to show that the switch is hashed as on or off: it appears as 1 in the expected
    // words.
    key.specularEnable = 3;
    key.fogEnable = 1;
    key.fogTableMode = 2;
    key.alphaTestEnable = 1;
    key.alphaFunction = 5;
    // Stage values of disabled stages count for nothing.
    key.Value(1, 0) = 9;
    // Set on a stage that is off, so it must leave the hash alone, like the value above.
    key.Value(kFixedFunctionDimensionValue, 3) = kStageTexture2D;
    // In order: the stage count 0, specular on, fog on, fog table mode 2, alpha test on, alpha
    // function 5. Each is widened to 32 bits, and with no stage counted nothing stands between the
    // count and the states.
    const int32_t expected[6] = {0, 1, 1, 2, 1, 5};
    static_assert(sizeof expected == 24);
    EXPECT_EQ(ComputeFixedFunctionStateHash(key), XXH3_64bits(expected, sizeof expected));
}

TEST(FixedFunctionPixelKey, HashesTheStagesUpToTheLastEnabledOne) {
    FixedFunctionStateKey key = DisabledStagesKey();
    key.Value(0, 2) = 4; // stage 2 enabled: three stages count, stage 1 disabled but below it
    key.Value(2, 2) = 2;
    // The count 3, ten values for each of three stages, then the five render states, which stay 0
    // because the key sets none of them.
    int32_t expected[1 + 30 + 5] = {3};
    for (uint32_t stage = 0; stage < 3; ++stage) {
        // Value v of stage s goes to 1 + 10 * s + v, so the 2 set above for value 2 of stage 2
        // lands at index 23. The literal 10 has to match kFixedFunctionStageValues.
        for (uint32_t v = 0; v < kFixedFunctionStageValues; ++v) expected[1 + 10 * stage + v] = key.Value(v, stage);
    }
    const uint64_t hash = ComputeFixedFunctionStateHash(key);
    EXPECT_EQ(hash, XXH3_64bits(expected, sizeof expected));
    // Starts at 1 because value 0 is the operation: writing it would enable a stage and change the
    // count, which is checked separately at the end.
    for (uint32_t v = 1; v < kFixedFunctionStageValues; ++v) {
        FixedFunctionStateKey changed = key;
        changed.Value(v, 3) = 7; // stage 3 stays disabled
        EXPECT_EQ(ComputeFixedFunctionStateHash(changed), hash) << "value " << v;
        changed = key;
        changed.Value(v, 1) = 7; // a disabled stage below the last enabled one counts
        EXPECT_NE(ComputeFixedFunctionStateHash(changed), hash) << "value " << v;
    }
    FixedFunctionStateKey enabled = key;
    // With stage 3 enabled the count becomes 4 and its ten values join the hashed words.
    enabled.Value(0, 3) = 2;
    EXPECT_NE(ComputeFixedFunctionStateHash(enabled), hash);
}

// Each pair of keys differs in one value, 0 against 6, under the same switch. A value that nothing
// uses while its switch is off must not ask for a separate shader.
TEST(FixedFunctionPixelKey, FogTableModeAndAlphaFunctionCountOnlyWhenTheirSwitchIsOn) {
    FixedFunctionStateKey base = DisabledStagesKey();
    base.Value(0, 0) = 4;
    // Whether changing `value` changes the hash with the switch at `on`.
    auto counts = [&](uint8_t FixedFunctionStateKey::*toggle, uint8_t FixedFunctionStateKey::*value, uint8_t on) {
        FixedFunctionStateKey a = base;
        // The member pointers let one lambda serve both the fog pair and the alpha pair.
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
    // 1 and 2 both mean on and must hash alike, while base, with the switch at 0, must differ.
    one.specularEnable = 1;
    two.specularEnable = 2;
    EXPECT_EQ(ComputeFixedFunctionStateHash(one), ComputeFixedFunctionStateHash(two));
    EXPECT_NE(ComputeFixedFunctionStateHash(one), ComputeFixedFunctionStateHash(base));
}

TEST(FixedFunctionPixelKey, BuildsFromTheSharedConstants) {
    using namespace shared_register;
    SharedConstants shared;                                        // all zero
    // Value v of a stage is read from kCombinerWords + v * kArrayRegisters, so this is value 0 of
    // stage 1. 0x104 & 0xFF gives the 4 expected below.
    shared.Stage(kCombinerWords + 0 * kArrayRegisters, 1) = 0x104; // low byte kept
    shared.Stage(kCombinerWords + 8 * kArrayRegisters, 3) = 2;
    shared.Stage(kTextureTypeMinus1, 2) = kStageTextureVolume;
    shared.Word(kSpecularFog, 0) = 1;
    shared.Word(kSpecularFog, 1) = 1;
    shared.Word(kSpecularFog, 2) = 3;
    shared.Word(kFogAlphaTest, 1) = 1;
    shared.Word(kFogAlphaTest, 2) = 5;
    FixedFunctionStateKey key;
    // Filled with a pattern so that a byte the build leaves unwritten shows up in the memcmp
    // below, which compares the whole key.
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
    // The nine combiner values only; the dimension value is not checked. For the later stages the
    // operation is enough, since a disabled stage above the last enabled one adds nothing to the
    // hash.
    const uint8_t stage0[9] = {4, 1, 2, 1, 2, 1, 2, 1, 1}; // the texture times the current colour
    for (uint32_t w = 0; w < 9; ++w) EXPECT_EQ(key.Value(w, 0), stage0[w]) << w;
    for (uint32_t s = 1; s < kFixedFunctionStages; ++s) EXPECT_EQ(key.Value(0, s), kStageOperationDisable) << s;
}

// Codes 0x200 to 0x207 map to 1 to 8, so 0x204 gives 0x204 - 0x200 + 1 = 5. Values outside, such
// as 0x1FF just below, fall back to 1; subtraction without a range check would give 0 for that
// one.
TEST(FixedFunctionPixelKey, AlphaFunctionCodes) {
    EXPECT_EQ(FixedFunctionAlphaFunctionCode(0x204), 5);
    EXPECT_EQ(FixedFunctionAlphaFunctionCode(0x200), 1);
    EXPECT_EQ(FixedFunctionAlphaFunctionCode(0x207), 8);
    EXPECT_EQ(FixedFunctionAlphaFunctionCode(0x1234), 1);
    EXPECT_EQ(FixedFunctionAlphaFunctionCode(0x1FF), 1);
}

// The hash is looked up in the variant table and comes back as 0 when no row has it, and 0 in turn
// finds no shader. The same key gives its full hash once a row for it is in the table.
TEST(FixedFunctionPixelKey, AStateWithoutVariantHashesTo0AndHasNoShader) {
    const FixedFunctionShaderRow rows[] = {{0x10, nullptr, 0, nullptr, 0}, {0x20, nullptr, 0, nullptr, 0}};
    ReplaceFixedFunctionShaderTable(FixedFunctionShaderSet::Pixel, rows);
    FixedFunctionStateKey key = DisabledStagesKey();
    EXPECT_EQ(HashFixedFunctionStateKey(key), 0u);
    EXPECT_EQ(GetFixedFunctionPixelShader(0), nullptr);
    EXPECT_EQ(GetFixedFunctionPixelShader(ComputeFixedFunctionStateHash(key)), nullptr);
    EXPECT_EQ(FindFixedFunctionShaderRow(rows, 0x20), &rows[1]);
    // 0x18 falls between the two rows and 0x30 after the last, so a search that settled for the
    // nearest row, or read past the end, would fail here.
    EXPECT_EQ(FindFixedFunctionShaderRow(rows, 0x18), nullptr);
    EXPECT_EQ(FindFixedFunctionShaderRow(rows, 0x30), nullptr);
    // A hash with a row is its own result.
    const FixedFunctionShaderRow own[] = {{ComputeFixedFunctionStateHash(key), nullptr, 0, nullptr, 0}};
    ReplaceFixedFunctionShaderTable(FixedFunctionShaderSet::Pixel, own);
    EXPECT_EQ(HashFixedFunctionStateKey(key), own[0].hash);
    // Leaves the table empty, since the rows above last only as long as this test.
    ReplaceFixedFunctionShaderTable(FixedFunctionShaderSet::Pixel, {});
}

TEST(RenderFormatByteSize, FollowsTheTableAndCountsBlocks) {
    struct Range {
        uint32_t first, last, bytes;
    };
    // 75-77 are the scaled vertex formats; 78 is the count.
    const Range ranges[] = {{1, 4, 16},   {5, 8, 12},  {9, 18, 8},   {19, 32, 4},  {33, 33, 8},  {34, 36, 4},
                            {37, 48, 2},  {49, 53, 1}, {54, 56, 8},  {57, 62, 16}, {63, 65, 8},  {66, 66, 1},
                            {67, 68, 16}, {69, 69, 1}, {70, 71, 16}, {72, 72, 1},  {73, 74, 16}, {75, 75, 4},
                            {76, 76, 8},  {77, 77, 4}, {0, 0, 1},    {78, 78, 1},  {200, 200, 1}};
    // Both ends of a range are included. The last three ranges are values outside the table, 0, 78
    // and 200, which give 1 and not 0.
    for (const Range& r : ranges) {
        for (uint32_t f = r.first; f <= r.last; ++f)
            EXPECT_EQ(RenderFormatByteSize(RenderFormat(f)), r.bytes) << "format " << f;
    }
    // The size alone cannot tell the two kinds apart: BC1 has 8 bytes for a block of 4x4 texels,
    // while other formats have 8 bytes for one texel. A copy has to ask this as well before it
    // counts rows.
    EXPECT_TRUE(RenderFormatIsBlockRow(RenderFormat::BC1_UNORM));
    EXPECT_TRUE(RenderFormatIsBlockRow(RenderFormat::BC7_UNORM_SRGB));
    EXPECT_FALSE(RenderFormatIsBlockRow(RenderFormat::R8_SINT));
}
