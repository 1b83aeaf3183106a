#include "gpu/translate/graphics_pipeline_builder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "gpu/guest_shader.h"
#include "gpu/vertex_declaration_record.h"

using namespace plume;

namespace {

// Input locations of the clip-space vertex shader's inputs (position, colour
// and texture coordinate 0 of the render core's own vertices).
constexpr uint32_t kPositionLocation = 0;
constexpr uint32_t kColourLocation = 1;
constexpr uint32_t kTexCoordLocation = 2;
constexpr uint32_t kDefaultColourOffset = 16;
constexpr uint32_t kDefaultTexCoordOffset = 20;

// What a float and an integer vertex input read each host format as; formats
// the table does not change stay as they are (neither a float nor an integer
// input can read a block-compressed or depth format: no element has one).
struct InputFormats {
    RenderFormat floatInput;
    RenderFormat integerInput;
};
constexpr auto kInputFormats = [] {
    std::array<InputFormats, static_cast<size_t>(RenderFormat::COUNT)> table {};
    for (size_t i = 0; i < table.size(); ++i) table[i] = {RenderFormat(i), RenderFormat(i)};
    auto set = [&](RenderFormat format, RenderFormat floatInput, RenderFormat integerInput) {
        table[static_cast<size_t>(format)] = {floatInput, integerInput};
    };
    using F = RenderFormat;
    // 32-bit components: an integer read as its bits, a float's bits as an integer.
    for (auto [flt, sint, uint] : {std::array {F::R32_FLOAT, F::R32_SINT, F::R32_UINT},
                                   std::array {F::R32G32_FLOAT, F::R32G32_SINT, F::R32G32_UINT},
                                   std::array {F::R32G32B32_FLOAT, F::R32G32B32_SINT, F::R32G32B32_UINT},
                                   std::array {F::R32G32B32A32_FLOAT, F::R32G32B32A32_SINT, F::R32G32B32A32_UINT}}) {
        set(flt, flt, sint);
        set(sint, flt, sint);
        set(uint, flt, sint);
    }
    // 16-bit components.
    for (auto [scaled, sint, uint, snorm, unorm, half] :
         {std::array {F::R16G16_SSCALED, F::R16G16_SINT, F::R16G16_UINT, F::R16G16_SNORM, F::R16G16_UNORM,
                      F::R16G16_FLOAT},
          std::array {F::R16G16B16A16_SSCALED, F::R16G16B16A16_SINT, F::R16G16B16A16_UINT, F::R16G16B16A16_SNORM,
                      F::R16G16B16A16_UNORM, F::R16G16B16A16_FLOAT}}) {
        set(scaled, scaled, sint);
        set(sint, scaled, sint);
        set(uint, uint, sint); // no element type has it
        set(snorm, snorm, sint);
        set(unorm, unorm, sint);
        set(half, half, sint);
    }
    // 8-bit components.
    set(F::R8G8B8A8_USCALED, F::R8G8B8A8_USCALED, F::R8G8B8A8_SINT);
    set(F::R8G8B8A8_UINT, F::R8G8B8A8_USCALED, F::R8G8B8A8_SINT);
    set(F::R8G8B8A8_UNORM, F::R8G8B8A8_UNORM, F::R8G8B8A8_SINT);
    set(F::R8G8B8A8_SNORM, F::R8G8B8A8_SNORM, F::R8G8B8A8_SINT);
    set(F::B8G8R8A8_UNORM, F::B8G8R8A8_UNORM, F::R8G8B8A8_SINT);
    return table;
}();

struct VertexInputs {
    std::vector<RenderInputSlot> slots;
    std::vector<RenderInputElement> elements;
};

// The input slots and elements of the state's declaration for a vertex
// shader that reads the input locations of `read` (one bit each), those of
// `integers` as integers.
VertexInputs InputsOf(const PipelineState& state, uint32_t read, uint32_t integers) {
    VertexInputs inputs;
    const VertexDeclaration* declaration = state.vertexDeclaration;
    if (!declaration) {
        inputs.slots.push_back({0, state.vertexStrides[0], RenderInputSlotClassification::PER_VERTEX_DATA});
        inputs.elements = {{"POSITION", 0, kPositionLocation, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
                           {"COLOR", 0, kColourLocation, RenderFormat::B8G8R8A8_UNORM, 0, kDefaultColourOffset},
                           {"TEXCOORD", 0, kTexCoordLocation, RenderFormat::R32G32_FLOAT, 0, kDefaultTexCoordOffset}};
        return inputs;
    }
    // The declaration's host elements carry their locations already; the
    // locations the shader never reads are left out (the validation layer
    // reports attributes nobody consumes). Elements without a declared
    // attribute read the default-attribute slot, which the render thread
    // binds to its zeroed buffer: their value is the constant default.
    for (uint32_t i = 0; i < declaration->inputElementCount; ++i) {
        RenderInputElement element = declaration->inputElements[i];
        if (element.location < 32 && !((read >> element.location) & 1)) continue;
        const bool integerInput = element.location < 32 && ((integers >> element.location) & 1);
        element.format = VertexInputFormat(element.format, integerInput);
        inputs.elements.push_back(element);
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

// The vertex and pixel stages and the input locations the vertex stage
// reads (and of those, the ones it reads as integers: only translated
// programs have such); false (with the reason) when one has no code.
bool ChooseShaders(const PipelineState& state, const PipelineBuildContext& context, RenderGraphicsPipelineDesc& desc,
                   uint32_t* vertexInputs, uint32_t* integerInputs, Error* error) {
    *vertexInputs = ~0u;
    *integerInputs = 0;
    switch (state.vertexShaderMode) {
    case kVertexPathFixedFunction: {
        if (!state.vertexDeclaration) {
            desc.vertexShader = context.clipSpaceVertexShader;
            break;
        }
        const uint64_t hash = state.fixedFunctionVertexHash;
        const RenderShader* variant =
            context.findFixedFunctionVertexVariant ? context.findFixedFunctionVertexVariant(hash) : nullptr;
        desc.vertexShader = variant ? variant : context.fixedFunctionVertexShader;
        if (!variant) {
            *vertexInputs = context.fixedFunctionVertexInputs;
        } else if (context.fixedFunctionVertexVariantInputs) {
            *vertexInputs = context.fixedFunctionVertexVariantInputs(hash);
        }
        break;
    }
    case kVertexPathPreTransformed:
        desc.vertexShader = context.preTransformedVertexShader;
        *vertexInputs = ~context.preTransformedUnreadInputs;
        break;
    default:
        desc.vertexShader = state.vertexShader ? GetOrLinkShader(const_cast<GuestShader&>(*state.vertexShader),
                                                                 state.specConstants, context.link)
                                               : nullptr;
        if (state.vertexShader) {
            *vertexInputs = ~state.vertexShader->unreadInputLocations;
            *integerInputs = state.vertexShader->integerInputLocations;
        }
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

RenderFormat VertexInputFormat(RenderFormat declared, bool integerInput) {
    const auto index = static_cast<size_t>(declared);
    if (index >= kInputFormats.size()) return declared;
    return integerInput ? kInputFormats[index].integerInput : kInputFormats[index].floatInput;
}

std::unique_ptr<RenderPipeline> CreateGraphicsPipeline(const PipelineState& state, const PipelineBuildContext& context,
                                                       Error* error) {
    if (!context.link.device) {
        Error::Set(error, "there is no graphics device");
        return nullptr;
    }
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = context.layout;
    uint32_t vertexInputs = 0, integerInputs = 0;
    if (!ChooseShaders(state, context, desc, &vertexInputs, &integerInputs, error)) return nullptr;
    const VertexInputs inputs = InputsOf(state, vertexInputs, integerInputs);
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
