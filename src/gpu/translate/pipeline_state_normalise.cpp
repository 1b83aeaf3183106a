/*
 * Rewrites a pipeline state in place so that fields without influence on the pipeline hold one
 * fixed value and the state can be hashed as raw bytes. Reset values come from the initial state.
 * The steps run in a fixed order because the last one reads the pixel-shader pointer that an
 * earlier one may have cleared.
 */
#include "gpu/translate/pipeline_state_normalise.h"

#include "gpu/guest_shader.h"
#include "gpu/translate/prebuilt_shader_table.h"
#include "gpu/vertex_declaration_record.h"

namespace {

constexpr uint32_t kMinusZeroBits = 0x80000000u;

void ResetBlend(PipelineState& state, const PipelineState& initial) {
    state.srcBlend = initial.srcBlend;
    state.destBlend = initial.destBlend;
    state.blendOp = initial.blendOp;
    state.srcBlendAlpha = initial.srcBlendAlpha;
    state.destBlendAlpha = initial.destBlendAlpha;
    state.blendOpAlpha = initial.blendOpAlpha;
}

} // namespace

void NormalisePipelineState(PipelineState& state) {
    static const PipelineState initial = InitialPipelineState();
    if (state.vertexShaderMode <= kVertexPathPreTransformed) state.vertexShader = nullptr;
    if (state.vertexShaderMode != kVertexPathFixedFunction) state.fixedFunctionVertexHash = 0;

    if (state.fixedFunctionPixel == 1) {
        state.pixelShader = nullptr;
    } else {
        state.fixedFunctionPixelHash = 0;
    }

    // Only bit 0 of stencilEnable counts, here and below: a value of 2 is taken as disabled.
    if (state.depthEnable == 0) {
        state.depthWriteEnable = 0;
        state.depthFunc = initial.depthFunc;
        state.slopeScaledDepthBiasBits = 0;
        state.depthBias = 0;
        if ((state.stencilEnable & 1) == 0) state.depthFormat = plume::RenderFormat::UNKNOWN;
    }

    if ((state.stencilEnable & 1) == 0) {
        state.stencilFailOp = initial.stencilFailOp;
        state.stencilDepthFailOp = initial.stencilDepthFailOp;
        state.stencilPassOp = initial.stencilPassOp;
        state.stencilReadMask = initial.stencilReadMask;
        state.stencilWriteMask = initial.stencilWriteMask;
        state.reserved88 = 0;
    }

    // Compared as bits, since -0.0 and +0.0 are equal as floats but differ as bytes (0x80000000
    // against 0) and would hash apart.
    if (state.slopeScaledDepthBiasBits == kMinusZeroBits) state.slopeScaledDepthBiasBits = 0;

    if (state.colorWriteMask == 0) {
        state.blendEnable = 0;
        state.colorFormat = plume::RenderFormat::UNKNOWN;
        ResetBlend(state, initial);
    } else if ((state.blendEnable & 1) == 0) {
        // The colour format stays here, because the target is still written without blending.
        ResetBlend(state, initial);
    }

    if (const VertexDeclaration* declaration = state.vertexDeclaration) {
        for (uint32_t stream = 0; stream < kPipelineStreamCount; ++stream) {
            if (!declaration->streamUsed[stream]) state.vertexStrides[stream] = 0;
        }
    }

    const GuestShader* pixel = state.pixelShader;
    // A mask of 0x3 turns 0x6 into 0x2, so shaders that ignore bit 2 share one pipeline.
    state.specConstants &= (pixel && pixel->prebuiltRow) ? pixel->prebuiltRow->specConstantMask : 0;
}
