// Builds the graphics pipeline a normalised runtime pipeline state describes,
// with the one pipeline layout of all game drawing. Until the shader
// translation lands, fixed-function drawing uses the render core's stand-in
// shaders, and a programmable shader without compiled code cannot be built.
#pragma once

#include <memory>

#include "gpu/runtime_pipeline_state.h"
#include "plume/render_interface.h"

// What the builder draws with, from the host device.
struct PipelineBuildContext {
    plume::RenderDevice* device = nullptr;
    const plume::RenderPipelineLayout* layout = nullptr;
    const plume::RenderShader* fixedFunctionVertexShader = nullptr;
    const plume::RenderShader* fixedFunctionPixelShader = nullptr;
    const plume::RenderShader* preTransformedVertexShader = nullptr;
    // The device sets depth bias per draw: every pipeline takes it as dynamic state.
    bool dynamicDepthBias = false;
};

// Vertex layout of fixed-function drawing without a declaration: stream 0
// holds a float4 position, a B8G8R8A8 colour and a float2 texture coordinate.
constexpr uint32_t kDefaultVertexStride = 28;

// The pipeline for `state` (normalised): its vertex stage by the
// programmable flag (fixed-function stand-in, pre-transformed stand-in, or
// the programmable shader's compiled code), its pixel stage (the
// fixed-function stand-in, or the pixel shader's code), the declaration's
// elements (or the default layout) with the state's strides, one colour
// target when the state has a colour format, the depth target when it has a
// depth format, blending, depth, stencil, cull, topology and sample count
// from the state. Null with the reason in `error` when a shader has no code
// or the device refuses the pipeline. Render thread; may take milliseconds.
std::unique_ptr<plume::RenderPipeline>
CreateGraphicsPipeline(const RuntimePipelineState& state, const PipelineBuildContext& context, Error* error = nullptr);
