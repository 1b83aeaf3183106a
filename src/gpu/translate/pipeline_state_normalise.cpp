#include "gpu/translate/pipeline_state_normalise.h"

#include "gpu/translate/guest_shader.h"
#include "gpu/translate/vertex_declaration.h"

namespace {

constexpr uint32_t kMinusZeroBits = 0x80000000u;

void ResetDepth(RuntimePipelineState& state, const RuntimePipelineState& initial) {
    state.depthWriteEnable = initial.depthWriteEnable;
    state.depthCompare = initial.depthCompare;
    state.depthBias = initial.depthBias;
    state.depthBiasSlopeBits = initial.depthBiasSlopeBits;
    if (!state.stencilEnable) state.depthFormat = initial.depthFormat;
}

void ResetStencil(RuntimePipelineState& state, const RuntimePipelineState& initial) {
    state.stencilCompare = initial.stencilCompare;
    state.stencilFail = initial.stencilFail;
    state.stencilDepthFail = initial.stencilDepthFail;
    state.stencilPass = initial.stencilPass;
    state.stencilReadMask = initial.stencilReadMask;
    state.stencilWriteMask = initial.stencilWriteMask;
    state.stencilReference = initial.stencilReference;
}

void ResetBlend(RuntimePipelineState& state, const RuntimePipelineState& initial) {
    state.colorSourceFactor = initial.colorSourceFactor;
    state.colorDestinationFactor = initial.colorDestinationFactor;
    state.blendOperation = initial.blendOperation;
    state.alphaSourceFactor = initial.alphaSourceFactor;
    state.alphaDestinationFactor = initial.alphaDestinationFactor;
    state.alphaBlendOperation = initial.alphaBlendOperation;
}

} // namespace

void NormalisePipelineState(RuntimePipelineState& state) {
    static const RuntimePipelineState initial = InitialRuntimePipelineState();
    if (state.programmable <= kVertexPathPreTransformed) state.vertexShader = nullptr;
    if (state.programmable >= kVertexPathPreTransformed) state.fixedFunctionVertexHash = 0;
    if (state.noPixelShader) {
        state.pixelShader = nullptr;
    } else {
        state.fixedFunctionPixelKey = 0;
    }
    if (!state.depthEnable) ResetDepth(state, initial);
    if (!state.stencilEnable) ResetStencil(state, initial);
    if (state.depthBiasSlopeBits == kMinusZeroBits) state.depthBiasSlopeBits = 0;
    if (state.colorWriteMask == 0) {
        state.blendEnable = 0;
        state.colorFormat = initial.colorFormat;
    }
    if (!state.blendEnable) ResetBlend(state, initial);
    if (const VertexDeclaration* declaration = state.vertexDeclaration) {
        for (uint32_t stream = 0; stream < kPipelineStreamCount; ++stream) {
            if (!declaration->streamUsed[stream]) state.streamStrides[stream] = 0;
        }
    }
    // No pixel shader reads a specialisation constant until the translation
    // links them (GetOrLinkShader): the value cannot change the pipeline.
    state.pixelShaderSpecialisation = 0;
}
