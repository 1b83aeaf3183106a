#include "gpu/translate/graphics_pipeline_builder.h"

#include <bit>
#include <vector>

#include "gpu/translate/shader_records.h"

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

uint32_t LocationOf(const GuestVertexElement& element) {
    if (element.usageIndex != 0) return kInputLocationNotRead;
    switch (element.usage) {
    case VertexUsage::Position:
    case VertexUsage::PositionT: return kPositionLocation;
    case VertexUsage::Color: return kColourLocation;
    case VertexUsage::TexCoord: return kTexCoordLocation;
    case VertexUsage::BlendWeight:
    case VertexUsage::BlendIndices:
    case VertexUsage::Normal:
    case VertexUsage::PointSize:
    case VertexUsage::Tangent:
    case VertexUsage::Binormal:
    case VertexUsage::TessFactor:
    case VertexUsage::Fog:
    case VertexUsage::Depth:
    case VertexUsage::Sample: return kInputLocationNotRead;
    }
    return kInputLocationNotRead;
}

const char* SemanticOf(VertexUsage usage) {
    switch (usage) {
    case VertexUsage::Position: return "POSITION";
    case VertexUsage::BlendWeight: return "BLENDWEIGHT";
    case VertexUsage::BlendIndices: return "BLENDINDICES";
    case VertexUsage::Normal: return "NORMAL";
    case VertexUsage::PointSize: return "PSIZE";
    case VertexUsage::TexCoord: return "TEXCOORD";
    case VertexUsage::Tangent: return "TANGENT";
    case VertexUsage::Binormal: return "BINORMAL";
    case VertexUsage::TessFactor: return "TESSFACTOR";
    case VertexUsage::PositionT: return "POSITIONT";
    case VertexUsage::Color: return "COLOR";
    case VertexUsage::Fog: return "FOG";
    case VertexUsage::Depth: return "DEPTH";
    case VertexUsage::Sample: return "SAMPLE";
    }
    return "TEXCOORD";
}

VertexInputs InputsOf(const RuntimePipelineState& state) {
    VertexInputs inputs;
    const GuestVertexDeclaration* declaration = state.vertexDeclaration;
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
    for (uint32_t i = 0; i < declaration->elementCount; ++i) {
        const GuestVertexElement& element = declaration->elements[i];
        inputs.elements.push_back({SemanticOf(element.usage), element.usageIndex, LocationOf(element), element.format,
                                   element.stream, element.offset});
    }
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
    desc.slopeScaledDepthBias = std::bit_cast<float>(state.depthBiasSlopeBits);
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
