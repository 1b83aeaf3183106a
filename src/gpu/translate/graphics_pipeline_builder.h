// CreateGraphicsPipeline: the one place a graphics pipeline is built from a
// normalised PipelineState, whoever asks (the render thread's miss, the
// start-up compile of saved and built-in keys, the deferred compile inside
// CreateShader), with the one pipeline layout of all game drawing.
#pragma once

#include <cstdint>
#include <memory>

#include "gpu/pipeline_state.h"
#include "gpu/translate/shader_link.h"
#include "plume/render_interface.h"

// What the builder draws with, from the host device.
struct PipelineBuildContext {
    ShaderLinkDevice link; // device, back end and prebuilt set for GetOrLinkShader
    const plume::RenderPipelineLayout* layout = nullptr;
    // The built-in shaders: fallback fixed-function vertex and pixel shaders
    // (used when no variant of the state's hash exists), the clip-space
    // vertex shader of fixed-function draws without a declaration and the
    // pass-through vertex shader of mode 1.
    const plume::RenderShader* fixedFunctionVertexShader = nullptr;
    const plume::RenderShader* fixedFunctionPixelShader = nullptr;
    const plume::RenderShader* clipSpaceVertexShader = nullptr;
    const plume::RenderShader* preTransformedVertexShader = nullptr;
    // The input locations (bits 0-15) the pass-through shader never reads:
    // the declaration's elements there are left out of mode-1 pipelines.
    uint32_t preTransformedUnreadInputs = 0;
    // The fixed-function variants by shader hash (vertex) and key hash
    // (pixel); null functions or results: use the fallback.
    const plume::RenderShader* (*findFixedFunctionVertexVariant)(uint64_t hash) = nullptr;
    const plume::RenderShader* (*findFixedFunctionPixelVariant)(uint64_t hash) = nullptr;
    // The input locations (one bit each) the general fixed-function vertex
    // shader reads, and those a vertex variant reads (null function: all).
    uint32_t fixedFunctionVertexInputs = ~0u;
    uint32_t (*fixedFunctionVertexVariantInputs)(uint64_t hash) = nullptr;
    // The device's capability flag: depth bias set per draw.
    bool dynamicDepthBias = false;
};

// Vertex layout of drawing without a declaration (the render core's own
// vertices): stream 0 holds a float4 position, a B8G8R8A8 colour and a
// float2 texture coordinate.
constexpr uint32_t kDefaultVertexStride = 28;

// The format a vertex input reads an element of host format `declared` in:
// the format itself, or one of its width whose numeric type the input takes.
// An integer input (`integerInput`) gets signed integers (SINT) of the same
// components, whatever the element's type; a float input gets the format
// itself, integer formats becoming their scaled forms (a short of 100 reads
// 100.0) and 32-bit integers their raw bits as floats. Any thread.
plume::RenderFormat VertexInputFormat(plume::RenderFormat declared, bool integerInput);

// The pipeline of `state` (normalised): vertex shader by vertexShaderMode
// (0 the fixed-function variant or the fallback, or the clip-space shader
// without a declaration; 1 the pass-through shader; 2 GetOrLinkShader of the
// program), pixel shader (the fixed-function variant or fallback, else
// GetOrLinkShader; none when the state has no pixel shader and no
// fixed-function stage: the fallback), depth with clipping on and dynamic
// bias by the capability, stencil for both faces, sample count, topology,
// cull mode, one colour target when colorFormat is set, the depth format, the
// declaration's input elements (without the locations the chosen vertex
// shader's SPIR-V never reads) with one input slot per distinct slot in order of first appearance (stride from
// vertexStrides), and specialisation constant 0 when specConstants is not 0. Null with the reason in `error` when a
// shader is missing or the device refuses the pipeline. Any thread; may take milliseconds.
std::unique_ptr<plume::RenderPipeline>
CreateGraphicsPipeline(const PipelineState& state, const PipelineBuildContext& context, Error* error = nullptr);
