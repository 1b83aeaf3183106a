#include "gpu/translate/graphics_pipeline_builder.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "gpu/translate/guest_shader.h"
#include "gpu/translate/vertex_declaration.h"

using namespace plume;

namespace {

// Input locations of the render core's own vertices (no declaration): the
// fixed-function shaders read position, colour and texture coordinate 0 at
// the fixed-function declaration's locations; the pass-through shader reads
// them in order.
constexpr uint32_t kPositionLocation = 0;
constexpr uint32_t kFixedFunctionColourLocation = 3;
constexpr uint32_t kFixedFunctionTexCoordLocation = 9;
constexpr uint32_t kPassThroughColourLocation = 1;
constexpr uint32_t kPassThroughTexCoordLocation = 2;
constexpr uint32_t kDefaultColourOffset = 16;
constexpr uint32_t kDefaultTexCoordOffset = 20;

// The locations the fallback fixed-function vertex shader reads; the other
// inputs of a fixed-function declaration are marked as not read, so the
// pipeline binds no attribute the shader lacks.
constexpr uint32_t kFallbackVertexShaderInputs =
    1u << kPositionLocation | 1u << kFixedFunctionColourLocation | 1u << kFixedFunctionTexCoordLocation;

struct VertexInputs {
    std::vector<RenderInputSlot> slots;
    std::vector<RenderInputElement> elements;
};

VertexInputs InputsOf(const PipelineState& state, bool fallbackVertexShader) {
    VertexInputs inputs;
    const VertexDeclaration* declaration = state.vertexDeclaration;
    if (!declaration) {
        const bool passThrough = state.vertexShaderMode == kVertexPathPreTransformed;
        const uint32_t colour = passThrough ? kPassThroughColourLocation : kFixedFunctionColourLocation;
        const uint32_t texCoord = passThrough ? kPassThroughTexCoordLocation : kFixedFunctionTexCoordLocation;
        inputs.slots.push_back({0, state.vertexStrides[0], RenderInputSlotClassification::PER_VERTEX_DATA});
        inputs.elements = {{"POSITION", 0, kPositionLocation, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
                           {"COLOR", 0, colour, RenderFormat::B8G8R8A8_UNORM, 0, kDefaultColourOffset},
                           {"TEXCOORD", 0, texCoord, RenderFormat::R32G32_FLOAT, 0, kDefaultTexCoordOffset}};
        return inputs;
    }
    inputs.elements.assign(declaration->inputElements, declaration->inputElements + declaration->inputElementCount);
    if (fallbackVertexShader) {
        for (RenderInputElement& element : inputs.elements) {
            const bool read = element.location < 32 && (kFallbackVertexShaderInputs >> element.location & 1u);
            if (!read) element.location = kInputLocationNotRead;
        }
    }
    for (const RenderInputElement& element : inputs.elements) {
        const uint32_t slot = element.slotIndex;
        const bool seen = std::any_of(inputs.slots.begin(), inputs.slots.end(),
                                      [slot](const RenderInputSlot& s) { return s.index == slot; });
        if (seen) continue;
        const uint32_t stride = slot < kPipelineStreamCount ? state.vertexStrides[slot] : 0;
        inputs.slots.push_back({slot, stride, RenderInputSlotClassification::PER_VERTEX_DATA});
    }
    return inputs;
}

const RenderShader* FixedFunctionVariant(const RenderShader* (*find)(uint64_t), uint64_t hash,
                                         const RenderShader* fallback) {
    const RenderShader* variant = find ? find(hash) : nullptr;
    return variant ? variant : fallback;
}

// The vertex and pixel stages; false (with the reason) when one has no code.
bool ChooseShaders(const PipelineState& state, const PipelineBuildContext& context, RenderGraphicsPipelineDesc& desc,
                   Error* error) {
    switch (state.vertexShaderMode) {
    case kVertexPathFixedFunction:
        desc.vertexShader = FixedFunctionVariant(context.findFixedFunctionVertexVariant, state.fixedFunctionVertexHash,
                                                 context.fixedFunctionVertexShader);
        break;
    case kVertexPathPreTransformed: desc.vertexShader = context.preTransformedVertexShader; break;
    default:
        desc.vertexShader = state.vertexShader ? GetOrLinkShader(const_cast<GuestShader&>(*state.vertexShader),
                                                                 state.specConstants, context.link)
                                               : nullptr;
        break;
    }
    if (!desc.vertexShader) {
        Error::Set(error, "the vertex shader has no compiled code");
        return false;
    }
    if (state.fixedFunctionPixel == 1 || !state.pixelShader) {
        desc.pixelShader = FixedFunctionVariant(context.findFixedFunctionPixelVariant, state.fixedFunctionPixelHash,
                                                context.fixedFunctionPixelShader);
    } else {
        desc.pixelShader =
            GetOrLinkShader(const_cast<GuestShader&>(*state.pixelShader), state.specConstants, context.link);
    }
    if (!desc.pixelShader) {
        Error::Set(error, "the pixel shader has no compiled code");
        return false;
    }
    return true;
}

void SetTargets(const PipelineState& state, RenderGraphicsPipelineDesc& desc) {
    if (state.colorFormat != RenderFormat::UNKNOWN) {
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = state.colorFormat;
        RenderBlendDesc& blend = desc.renderTargetBlend[0];
        blend.blendEnabled = state.blendEnable != 0;
        blend.srcBlend = state.srcBlend;
        blend.dstBlend = state.destBlend;
        blend.blendOp = state.blendOp;
        blend.srcBlendAlpha = state.srcBlendAlpha;
        blend.dstBlendAlpha = state.destBlendAlpha;
        blend.blendOpAlpha = state.blendOpAlpha;
        blend.renderTargetWriteMask = static_cast<RenderColorWriteMask>(state.colorWriteMask & 0xFF);
    }
    desc.depthTargetFormat = state.depthFormat;
    desc.multisampling.sampleCount = state.sampleCount ? state.sampleCount : 1;
}

void SetDepthStencil(const PipelineState& state, const PipelineBuildContext& context,
                     RenderGraphicsPipelineDesc& desc) {
    desc.depthEnabled = state.depthEnable != 0;
    desc.depthWriteEnabled = state.depthWriteEnable != 0;
    desc.depthFunction = state.depthFunc;
    desc.depthBias = state.depthBias;
    const uint32_t slopeBits = state.slopeScaledDepthBiasBits; // by value: the field is unaligned
    desc.slopeScaledDepthBias = std::bit_cast<float>(slopeBits);
    desc.depthClipEnabled = true;
    desc.dynamicDepthBiasEnabled = context.dynamicDepthBias;
    desc.stencilEnabled = state.stencilEnable != 0;
    desc.stencilReadMask = static_cast<uint8_t>(state.stencilReadMask);
    desc.stencilWriteMask = static_cast<uint8_t>(state.stencilWriteMask);
    desc.stencilFrontFace = {state.stencilFailOp, state.stencilDepthFailOp, state.stencilPassOp, state.stencilFunc};
    desc.stencilBackFace = desc.stencilFrontFace;
}

} // namespace

std::unique_ptr<RenderPipeline> CreateGraphicsPipeline(const PipelineState& state, const PipelineBuildContext& context,
                                                       Error* error) {
    if (!context.link.device) {
        Error::Set(error, "there is no graphics device");
        return nullptr;
    }
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = context.layout;
    if (!ChooseShaders(state, context, desc, error)) return nullptr;
    const VertexInputs inputs = InputsOf(state, desc.vertexShader == context.fixedFunctionVertexShader);
    desc.inputSlots = inputs.slots.data();
    desc.inputSlotsCount = static_cast<uint32_t>(inputs.slots.size());
    desc.inputElements = inputs.elements.data();
    desc.inputElementsCount = static_cast<uint32_t>(inputs.elements.size());
    SetTargets(state, desc);
    SetDepthStencil(state, context, desc);
    desc.primitiveTopology = state.primitiveTopology;
    desc.cullMode = state.cullMode;
    const RenderSpecConstant specialisation {0, state.specConstants};
    if (state.specConstants != 0) {
        desc.specConstants = &specialisation;
        desc.specConstantsCount = 1;
    }
    return context.link.device->createGraphicsPipeline(desc, error);
}
