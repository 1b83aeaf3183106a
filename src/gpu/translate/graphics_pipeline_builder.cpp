#include "gpu/translate/graphics_pipeline_builder.h"

#include <bit>
#include <vector>

#include "gpu/translate/fixed_function_vertex_row.h"
#include "gpu/translate/guest_shader.h"
#include "gpu/translate/vertex_declaration.h"

using namespace plume;

namespace {

// Input locations of the stand-in shaders' vertex inputs.
constexpr uint32_t kPositionLocation = 0;
constexpr uint32_t kColourLocation = 1;
constexpr uint32_t kTexCoordLocation = 2;
constexpr uint32_t kDefaultColourOffset = 16;
constexpr uint32_t kDefaultTexCoordOffset = 20;

struct VertexInputs {
    std::vector<RenderInputSlot> slots;
    std::vector<RenderInputElement> elements;
};

VertexInputs InputsOf(const RuntimePipelineState& state) {
    VertexInputs inputs;
    const VertexDeclaration* declaration = state.vertexDeclaration;
    if (!declaration) {
        inputs.slots.push_back({0, state.streamStrides[0], RenderInputSlotClassification::PER_VERTEX_DATA});
        inputs.elements = {{"POSITION", 0, kPositionLocation, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
                           {"COLOR", 0, kColourLocation, RenderFormat::B8G8R8A8_UNORM, 0, kDefaultColourOffset},
                           {"TEXCOORD", 0, kTexCoordLocation, RenderFormat::R32G32_FLOAT, 0, kDefaultTexCoordOffset}};
        return inputs;
    }
    for (uint32_t stream = 0; stream < kPipelineStreamCount; ++stream) {
        if (declaration->streamUsed[stream])
            inputs.slots.push_back(
                {stream, state.streamStrides[stream], RenderInputSlotClassification::PER_VERTEX_DATA});
    }
    // The declaration's host elements carry their locations already.
    inputs.elements.assign(declaration->inputElements, declaration->inputElements + declaration->inputElementCount);
    return inputs;
}

// The vertex and pixel stages; false (with the reason) when one has no code.
bool ChooseShaders(const RuntimePipelineState& state, const PipelineBuildContext& context,
                   RenderGraphicsPipelineDesc& desc, Error* error) {
    switch (state.programmable) {
    case kVertexPathFixedFunction: desc.vertexShader = context.fixedFunctionVertexShader; break;
    case kVertexPathPreTransformed: desc.vertexShader = context.preTransformedVertexShader; break;
    default: desc.vertexShader = state.vertexShader ? state.vertexShader->shader : nullptr; break;
    }
    if (!desc.vertexShader) {
        Error::Set(error, "the vertex shader has no compiled code");
        return false;
    }
    desc.pixelShader = state.noPixelShader ? context.fixedFunctionPixelShader
                                           : (state.pixelShader ? state.pixelShader->shader : nullptr);
    if (!desc.pixelShader) {
        Error::Set(error, "the pixel shader has no compiled code");
        return false;
    }
    return true;
}

void SetTargets(const RuntimePipelineState& state, RenderGraphicsPipelineDesc& desc) {
    if (state.colorFormat != RenderFormat::UNKNOWN) {
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = state.colorFormat;
        RenderBlendDesc& blend = desc.renderTargetBlend[0];
        blend.blendEnabled = state.blendEnable != 0;
        blend.srcBlend = state.colorSourceFactor;
        blend.dstBlend = state.colorDestinationFactor;
        blend.blendOp = state.blendOperation;
        blend.srcBlendAlpha = state.alphaSourceFactor;
        blend.dstBlendAlpha = state.alphaDestinationFactor;
        blend.blendOpAlpha = state.alphaBlendOperation;
        blend.renderTargetWriteMask = static_cast<RenderColorWriteMask>(state.colorWriteMask & RenderColorWrite::ALL);
    }
    desc.depthTargetFormat = state.depthFormat;
    desc.multisampling.sampleCount = state.colorTargetWord ? state.colorTargetWord : 1;
}

void SetDepthStencil(const RuntimePipelineState& state, const PipelineBuildContext& context,
                     RenderGraphicsPipelineDesc& desc) {
    desc.depthEnabled = state.depthEnable != 0;
    desc.depthWriteEnabled = state.depthEnable && state.depthWriteEnable;
    desc.depthFunction = state.depthCompare;
    desc.depthBias = state.depthBias;
    const uint32_t slopeBits = state.depthBiasSlopeBits; // read by value: the field is unaligned
    desc.slopeScaledDepthBias = std::bit_cast<float>(slopeBits);
    desc.dynamicDepthBiasEnabled = context.dynamicDepthBias;
    desc.stencilEnabled = state.stencilEnable != 0;
    desc.stencilReadMask = static_cast<uint8_t>(state.stencilReadMask);
    desc.stencilWriteMask = static_cast<uint8_t>(state.stencilWriteMask);
    desc.stencilFrontFace = {state.stencilFail, state.stencilDepthFail, state.stencilPass, state.stencilCompare};
    desc.stencilBackFace = desc.stencilFrontFace;
}

} // namespace

std::unique_ptr<RenderPipeline> CreateGraphicsPipeline(const RuntimePipelineState& state,
                                                       const PipelineBuildContext& context, Error* error) {
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = context.layout;
    if (!ChooseShaders(state, context, desc, error)) return nullptr;
    const VertexInputs inputs = InputsOf(state);
    desc.inputSlots = inputs.slots.data();
    desc.inputSlotsCount = static_cast<uint32_t>(inputs.slots.size());
    desc.inputElements = inputs.elements.data();
    desc.inputElementsCount = static_cast<uint32_t>(inputs.elements.size());
    SetTargets(state, desc);
    SetDepthStencil(state, context, desc);
    desc.primitiveTopology = state.topology;
    desc.cullMode = state.cull;
    desc.alphaToCoverageEnabled = state.alphaToCoverage != 0;
    const RenderSpecConstant specialisation {0, state.pixelShaderSpecialisation};
    if (state.pixelShaderSpecialisation) {
        desc.specConstants = &specialisation;
        desc.specConstantsCount = 1;
    }
    return context.device->createGraphicsPipeline(desc, error);
}
