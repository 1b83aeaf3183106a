// The pipeline state: the 162-byte packed record of everything that selects
// the graphics pipeline of a draw. It is a plain value: no padding, floats
// kept as their bits, compared with memcmp and hashed as bytes (XXH3-64), so
// every byte is always defined. Render-state, shader, stream, draw and target
// commands write its fields on the render thread; the draw-state flush
// normalises a copy and looks the pipeline up by it; the pipeline cache
// builds states from saved keys.
//
// The fields are unaligned: read and write them by value (or memcpy), never
// bind a reference to a field wider than a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <xxhash.h>

#include "plume/render_types.h"

struct GuestShader;
struct VertexDeclaration;

constexpr uint32_t kPipelineStreamCount = 16;

// VertexShaderMode values as SetVertexShader leaves them: fixed-function
// vertex processing, pre-transformed vertices through the pass-through
// shader, and a vertex program.
constexpr uint32_t kVertexPathFixedFunction = 0;
constexpr uint32_t kVertexPathPreTransformed = 1;
constexpr uint32_t kVertexPathProgrammable = 2;

#pragma pack(push, 1)
struct PipelineState {
    const GuestShader* vertexShader;  // mode 2: the program's record; else the game's vertex-shader object
    const GuestShader* pixelShader;   // null when none
    uint8_t fixedFunctionPixel;       // 1: no pixel shader, the fixed-function pixel stage draws
    uint64_t fixedFunctionVertexHash; // shader hash of the chosen fixed-function vertex variant
    uint64_t fixedFunctionPixelHash;  // hash of the fixed-function pixel-stage key
    uint32_t vertexShaderMode;        // kVertexPath*
    const VertexDeclaration* vertexDeclaration;
    uint8_t depthEnable;
    uint8_t depthWriteEnable;
    uint8_t stencilEnable;
    plume::RenderBlend srcBlend;
    plume::RenderBlend destBlend;
    plume::RenderCullMode cullMode;
    plume::RenderComparisonFunction depthFunc;
    plume::RenderComparisonFunction stencilFunc;
    plume::RenderStencilOp stencilFailOp;
    plume::RenderStencilOp stencilDepthFailOp;
    plume::RenderStencilOp stencilPassOp;
    uint32_t stencilReadMask;
    uint32_t stencilWriteMask;
    uint32_t reserved88; // 0; cleared with the stencil state
    uint32_t reserved92; // 8; no command changes it and nothing reads it
    uint8_t blendEnable;
    plume::RenderBlendOperation blendOp;
    uint32_t slopeScaledDepthBiasBits; // f32 slope-scaled depth bias, as its bits
    int32_t depthBias;
    plume::RenderBlend srcBlendAlpha;
    plume::RenderBlend destBlendAlpha;
    plume::RenderBlendOperation blendOpAlpha; // no command changes it
    uint32_t colorWriteMask;                  // RenderColorWrite bits
    plume::RenderPrimitiveTopology primitiveTopology;
    uint8_t vertexStrides[kPipelineStreamCount]; // low byte of each stream's stride
    plume::RenderFormat colorFormat;             // UNKNOWN: no colour target
    plume::RenderFormat depthFormat;             // UNKNOWN: no depth target
    uint32_t sampleCount;                        // of the colour target; 1 without one
    uint8_t reserved157;                         // 0
    uint32_t specConstants;                      // specialisation value for shader linking; 0 in every run-time state
};
#pragma pack(pop)

static_assert(sizeof(PipelineState) == 162);
static_assert(std::has_unique_object_representations_v<PipelineState>);
static_assert(std::is_trivially_copyable_v<PipelineState> && std::is_standard_layout_v<PipelineState>);

// A field of the packed state, by its offset. Most fields sit at unaligned
// offsets, where a reference to them is undefined behaviour: writers name a
// field with TW_PIPELINE_FIELD and store through StorePipelineField.
template <typename Field>
struct PipelineField {
    size_t offset;
};
#define TW_PIPELINE_FIELD(name)                                                                                        \
    PipelineField<std::remove_cvref_t<decltype(PipelineState::name)>> {                                                \
        offsetof(PipelineState, name)                                                                                  \
    }

// Writes `value` into the field through its bytes; false when it already held
// it (nothing written). Any thread that owns the state; no error result.
template <typename Field>
bool StorePipelineField(PipelineState& state, PipelineField<Field> field, Field value) {
    static_assert(std::is_trivially_copyable_v<Field>);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&state) + field.offset;
    if (std::memcmp(bytes, &value, sizeof value) == 0) return false;
    std::memcpy(bytes, &value, sizeof value);
    return true;
}

#define TW_STATE_OFFSET(field, offset) static_assert(offsetof(PipelineState, field) == (offset), #field)
TW_STATE_OFFSET(vertexShader, 0);
TW_STATE_OFFSET(pixelShader, 8);
TW_STATE_OFFSET(fixedFunctionPixel, 16);
TW_STATE_OFFSET(fixedFunctionVertexHash, 17);
TW_STATE_OFFSET(fixedFunctionPixelHash, 25);
TW_STATE_OFFSET(vertexShaderMode, 33);
TW_STATE_OFFSET(vertexDeclaration, 37);
TW_STATE_OFFSET(depthEnable, 45);
TW_STATE_OFFSET(depthWriteEnable, 46);
TW_STATE_OFFSET(stencilEnable, 47);
TW_STATE_OFFSET(srcBlend, 48);
TW_STATE_OFFSET(destBlend, 52);
TW_STATE_OFFSET(cullMode, 56);
TW_STATE_OFFSET(depthFunc, 60);
TW_STATE_OFFSET(stencilFunc, 64);
TW_STATE_OFFSET(stencilFailOp, 68);
TW_STATE_OFFSET(stencilDepthFailOp, 72);
TW_STATE_OFFSET(stencilPassOp, 76);
TW_STATE_OFFSET(stencilReadMask, 80);
TW_STATE_OFFSET(stencilWriteMask, 84);
TW_STATE_OFFSET(reserved88, 88);
TW_STATE_OFFSET(reserved92, 92);
TW_STATE_OFFSET(blendEnable, 96);
TW_STATE_OFFSET(blendOp, 97);
TW_STATE_OFFSET(slopeScaledDepthBiasBits, 101);
TW_STATE_OFFSET(depthBias, 105);
TW_STATE_OFFSET(srcBlendAlpha, 109);
TW_STATE_OFFSET(destBlendAlpha, 113);
TW_STATE_OFFSET(blendOpAlpha, 117);
TW_STATE_OFFSET(colorWriteMask, 121);
TW_STATE_OFFSET(primitiveTopology, 125);
TW_STATE_OFFSET(vertexStrides, 129);
TW_STATE_OFFSET(colorFormat, 145);
TW_STATE_OFFSET(depthFormat, 149);
TW_STATE_OFFSET(sampleCount, 153);
TW_STATE_OFFSET(reserved157, 157);
TW_STATE_OFFSET(specConstants, 158);
#undef TW_STATE_OFFSET

// Values of a freshly created device (the record has no padding, so
// value-initialisation zeroes every byte first): depth write on, blending
// one/zero with add, no culling, depth less, stencil always with keep and
// full masks, all colour channels, triangle lists, no targets, one sample.
inline PipelineState InitialPipelineState() {
    constexpr uint32_t kFullStencilMask = 0xFFFFFFFFu;
    constexpr uint32_t kInitialReserved92 = 8;
    PipelineState state {};
    state.depthWriteEnable = 1;
    state.srcBlend = plume::RenderBlend::ONE;
    state.destBlend = plume::RenderBlend::ZERO;
    state.cullMode = plume::RenderCullMode::NONE;
    state.depthFunc = plume::RenderComparisonFunction::LESS;
    state.stencilFunc = plume::RenderComparisonFunction::ALWAYS;
    state.stencilFailOp = plume::RenderStencilOp::KEEP;
    state.stencilDepthFailOp = plume::RenderStencilOp::KEEP;
    state.stencilPassOp = plume::RenderStencilOp::KEEP;
    state.stencilReadMask = kFullStencilMask;
    state.stencilWriteMask = kFullStencilMask;
    state.reserved92 = kInitialReserved92;
    state.blendOp = plume::RenderBlendOperation::ADD;
    state.srcBlendAlpha = plume::RenderBlend::ONE;
    state.destBlendAlpha = plume::RenderBlend::ZERO;
    state.blendOpAlpha = plume::RenderBlendOperation::ADD;
    state.colorWriteMask = plume::RenderColorWrite::ALL;
    state.primitiveTopology = plume::RenderPrimitiveTopology::TRIANGLE_LIST;
    state.sampleCount = 1;
    return state;
}

// Byte equality, as the pipeline lookup compares states.
inline bool SamePipelineState(const PipelineState& a, const PipelineState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// XXH3-64 of the 162 bytes: the hash of a pipeline no key describes (valid
// for this run only).
inline uint64_t HashPipelineState(const PipelineState& state) {
    return XXH3_64bits(&state, sizeof state);
}
