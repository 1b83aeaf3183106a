// The runtime pipeline state: the 162-byte packed record of everything that
// selects the graphics pipeline of the current draw. It is a plain value:
// no padding, floats kept as their bits, compared with memcmp and hashed as
// bytes (XXH3-64), so every byte is always defined. Render-state, shader,
// stream, draw and target commands write its fields on the render thread;
// the draw-state flush normalises a copy and looks the pipeline up by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <xxhash.h>

#include "plume/render_types.h"

struct GuestShader;
struct VertexDeclaration;
struct FixedFunctionVertexShaderRow;

constexpr uint32_t kPipelineStreamCount = 16;

// Programmable-flag values as SetVertexShader leaves them: the fixed-function
// path (its row selects the shader), the fixed-function path with
// pre-transformed vertices, and a programmable shader.
constexpr uint32_t kVertexPathFixedFunction = 0;
constexpr uint32_t kVertexPathPreTransformed = 1;
constexpr uint32_t kVertexPathProgrammable = 2;

#pragma pack(push, 1)
struct RuntimePipelineState {
    const GuestShader* vertexShader; // programmable shader (or the fixed-function record's address)
    const GuestShader* pixelShader;  // null with the fixed-function combiner
    uint8_t noPixelShader;           // 1: the fixed-function combiner draws
    const FixedFunctionVertexShaderRow* fixedFunctionRow;
    uint64_t fixedFunctionPixelKey; // the combiner's key, from the shared constants
    uint32_t programmable;          // kVertexPath*
    const VertexDeclaration* vertexDeclaration;
    uint8_t depthEnable;
    uint8_t depthWriteEnable;
    uint8_t stencilEnable;
    plume::RenderBlend colorSourceFactor;
    plume::RenderBlend colorDestinationFactor;
    plume::RenderCullMode cull;
    plume::RenderComparisonFunction depthCompare;
    plume::RenderComparisonFunction stencilCompare;
    plume::RenderStencilOp stencilFail;
    plume::RenderStencilOp stencilDepthFail;
    plume::RenderStencilOp stencilPass;
    uint32_t stencilReadMask;
    uint32_t stencilWriteMask;
    uint32_t stencilReference;
    uint32_t reserved92; // 8; no command changes it and nothing reads it
    uint8_t blendEnable;
    plume::RenderBlendOperation blendOperation;
    uint32_t depthBiasSlopeBits; // f32 slope-scaled bias, as its bits
    int32_t depthBias;
    plume::RenderBlend alphaSourceFactor;
    plume::RenderBlend alphaDestinationFactor;
    plume::RenderBlendOperation alphaBlendOperation; // no command changes it
    uint32_t colorWriteMask;                         // RenderColorWrite bits
    plume::RenderPrimitiveTopology topology;
    uint8_t streamStrides[kPipelineStreamCount]; // low byte of each stream's stride
    plume::RenderFormat colorFormat;             // UNKNOWN: no colour target
    plume::RenderFormat depthFormat;             // UNKNOWN: no depth target
    // The colour target's 32-bit word at record offset 168 (a surface's
    // sample count); 1 without a target.
    uint32_t colorTargetWord;
    uint8_t alphaToCoverage;            // 0; no command changes it
    uint32_t pixelShaderSpecialisation; // 0; masked by the pixel shader's own mask at normalisation
};
#pragma pack(pop)

static_assert(sizeof(RuntimePipelineState) == 162);
static_assert(std::has_unique_object_representations_v<RuntimePipelineState>);
static_assert(std::is_trivially_copyable_v<RuntimePipelineState> && std::is_standard_layout_v<RuntimePipelineState>);

// A field of the packed state, by its offset. Most fields sit at unaligned
// offsets, where a reference to them is undefined behaviour: writers name a
// field with TW_PIPELINE_FIELD and store through StorePipelineField.
template <typename Field>
struct PipelineField {
    size_t offset;
};
#define TW_PIPELINE_FIELD(name)                                                                                        \
    PipelineField<std::remove_cvref_t<decltype(RuntimePipelineState::name)>> {                                        \
        offsetof(RuntimePipelineState, name)                                                                           \
    }

// Writes `value` into the field through its bytes; false when it already held
// it (nothing written).
template <typename Field>
bool StorePipelineField(RuntimePipelineState& state, PipelineField<Field> field, Field value) {
    static_assert(std::is_trivially_copyable_v<Field>);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&state) + field.offset;
    if (std::memcmp(bytes, &value, sizeof value) == 0) return false;
    std::memcpy(bytes, &value, sizeof value);
    return true;
}

#define TW_STATE_OFFSET(field, offset) static_assert(offsetof(RuntimePipelineState, field) == (offset), #field)
TW_STATE_OFFSET(vertexShader, 0);
TW_STATE_OFFSET(pixelShader, 8);
TW_STATE_OFFSET(noPixelShader, 16);
TW_STATE_OFFSET(fixedFunctionRow, 17);
TW_STATE_OFFSET(fixedFunctionPixelKey, 25);
TW_STATE_OFFSET(programmable, 33);
TW_STATE_OFFSET(vertexDeclaration, 37);
TW_STATE_OFFSET(depthEnable, 45);
TW_STATE_OFFSET(depthWriteEnable, 46);
TW_STATE_OFFSET(stencilEnable, 47);
TW_STATE_OFFSET(colorSourceFactor, 48);
TW_STATE_OFFSET(colorDestinationFactor, 52);
TW_STATE_OFFSET(cull, 56);
TW_STATE_OFFSET(depthCompare, 60);
TW_STATE_OFFSET(stencilCompare, 64);
TW_STATE_OFFSET(stencilFail, 68);
TW_STATE_OFFSET(stencilDepthFail, 72);
TW_STATE_OFFSET(stencilPass, 76);
TW_STATE_OFFSET(stencilReadMask, 80);
TW_STATE_OFFSET(stencilWriteMask, 84);
TW_STATE_OFFSET(stencilReference, 88);
TW_STATE_OFFSET(reserved92, 92);
TW_STATE_OFFSET(blendEnable, 96);
TW_STATE_OFFSET(blendOperation, 97);
TW_STATE_OFFSET(depthBiasSlopeBits, 101);
TW_STATE_OFFSET(depthBias, 105);
TW_STATE_OFFSET(alphaSourceFactor, 109);
TW_STATE_OFFSET(alphaDestinationFactor, 113);
TW_STATE_OFFSET(alphaBlendOperation, 117);
TW_STATE_OFFSET(colorWriteMask, 121);
TW_STATE_OFFSET(topology, 125);
TW_STATE_OFFSET(streamStrides, 129);
TW_STATE_OFFSET(colorFormat, 145);
TW_STATE_OFFSET(depthFormat, 149);
TW_STATE_OFFSET(colorTargetWord, 153);
TW_STATE_OFFSET(alphaToCoverage, 157);
TW_STATE_OFFSET(pixelShaderSpecialisation, 158);
#undef TW_STATE_OFFSET

// The state at start (every byte defined; the record has no padding, so
// value-initialisation zeroes all of it): depth write on, blending
// source-one/destination-zero with add, no culling, depth less, stencil
// always with keep and full masks, all colour channels, triangle lists, no
// targets, colour word 1.
inline RuntimePipelineState InitialRuntimePipelineState() {
    constexpr uint32_t kFullStencilMask = 0xFFFFFFFFu;
    constexpr uint32_t kInitialReserved92 = 8;
    RuntimePipelineState state {};
    state.depthWriteEnable = 1;
    state.colorSourceFactor = plume::RenderBlend::ONE;
    state.colorDestinationFactor = plume::RenderBlend::ZERO;
    state.cull = plume::RenderCullMode::NONE;
    state.depthCompare = plume::RenderComparisonFunction::LESS;
    state.stencilCompare = plume::RenderComparisonFunction::ALWAYS;
    state.stencilFail = plume::RenderStencilOp::KEEP;
    state.stencilDepthFail = plume::RenderStencilOp::KEEP;
    state.stencilPass = plume::RenderStencilOp::KEEP;
    state.stencilReadMask = kFullStencilMask;
    state.stencilWriteMask = kFullStencilMask;
    state.reserved92 = kInitialReserved92;
    state.blendOperation = plume::RenderBlendOperation::ADD;
    state.alphaSourceFactor = plume::RenderBlend::ONE;
    state.alphaDestinationFactor = plume::RenderBlend::ZERO;
    state.alphaBlendOperation = plume::RenderBlendOperation::ADD;
    state.colorWriteMask = plume::RenderColorWrite::ALL;
    state.topology = plume::RenderPrimitiveTopology::TRIANGLE_LIST;
    state.colorTargetWord = 1;
    return state;
}

// Byte equality, as the pipeline lookup compares states.
inline bool SameRuntimePipelineState(const RuntimePipelineState& a, const RuntimePipelineState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// XXH3-64 of the 162 bytes.
inline uint64_t HashRuntimePipelineState(const RuntimePipelineState& state) {
    return XXH3_64bits(&state, sizeof state);
}
