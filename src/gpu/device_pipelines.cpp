/*
 * Describes and creates the pipeline layouts and graphics pipelines for game drawing, the post
 * pass and the UI. Each layout function lists its descriptor tables, its push-constant range and
 * the rules by which a shader register finds its table entry, then hands them to the device in one
 * description. The pipeline functions take a finished layout and loaded shaders, so the layout has
 * to be made first. Nothing is kept between calls; the caller owns the result, and the device
 * reports failures through `error`.
 */
#include "gpu/device_pipelines.h"

#include <span>
#include <vector>

#include "gpu/host_device.h"
#include "gpu/texture_descriptor_free_list.h"

using namespace plume;

namespace {

// Ties one shader register to a table entry whose index is found at draw time. `source` says where
// the index comes from, `offset` is its byte position there, and `root` names the root descriptor
// when the index lies in a constant block.
RenderIndexedDescriptor Indexed(RenderDescriptorRangeType type, uint32_t shaderRegister, uint32_t set,
                                RenderDescriptorIndexSource source, uint32_t offset, uint32_t root,
                                RenderTextureViewDimension dimension) {
    // The index mask and the fixed index keep their defaults here; the UI layout sets them on the
    // returned value.
    RenderIndexedDescriptor indexed;
    indexed.type = type;
    indexed.shaderRegister = shaderRegister;
    indexed.set = set;
    indexed.source = source;
    indexed.offset = offset;
    indexed.rootDescriptorIndex = root;
    indexed.viewDimension = dimension;
    return indexed;
}

// A layout of one push-constant range, the descriptor tables and the
// indexed bindings; the arrays must outlive the description.
RenderPipelineLayoutDesc LayoutDesc(const RenderPushConstantRange& push, std::span<const RenderDescriptorSetDesc> sets,
                                    std::span<const RenderIndexedDescriptor> indexed) {
    RenderPipelineLayoutDesc desc;
    // The push range is held by address as well, so it has to live until the device has read the
    // description.
    desc.pushConstantRanges = &push;
    desc.pushConstantRangesCount = 1;
    desc.descriptorSetDescs = sets.data();
    desc.descriptorSetDescsCount = static_cast<uint32_t>(sets.size());
    desc.indexedDescriptors = indexed.data();
    desc.indexedDescriptorsCount = static_cast<uint32_t>(indexed.size());
    return desc;
}

// Both ranges sit at namespace scope because the set descriptions below store their addresses.
constexpr RenderDescriptorRange kTextureRange {RenderDescriptorRangeType::TEXTURE, kTextureDescriptorCount, 0};
constexpr RenderDescriptorRange kSamplerRange {RenderDescriptorRangeType::SAMPLER, kSamplerDescriptorCount, 0};

} // namespace

std::unique_ptr<RenderPipelineLayout> CreateGamePipelineLayout(RenderDevice& device, Error* error) {
    const RenderDescriptorSetDesc textureSet {&kTextureRange, 1, true};
    const RenderDescriptorSetDesc samplerSet {&kSamplerRange, 1, true};
    // The position in this array is the set number, so the order has to follow kTexture2DSet,
    // kTexture3DSet, kTextureCubeSet and kSamplerSet. The texture table appears three times so
    // that each view dimension has a set of its own.
    const RenderDescriptorSetDesc sets[] = {textureSet, textureSet, textureSet, samplerSet};
    // The constants are used as register numbers here and as root indices when blocks are bound,
    // so each entry's position must equal its constant.
    const RenderRootDescriptorDesc roots[] = {{kVertexConstantsRoot, 0, RenderRootDescriptorType::CONSTANT_BUFFER},
                                              {kPixelConstantsRoot, 0, RenderRootDescriptorType::CONSTANT_BUFFER},
                                              {kSharedConstantsRoot, 0, RenderRootDescriptorType::CONSTANT_BUFFER}};
    // One range covers all 128 bytes for both stages; on Vulkan the draw flush fills bytes 24-127
    // of it with shared constants.
    const RenderPushConstantRange push {0, 0, 0, kGamePushConstantBytes,
                                        RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL};
    constexpr auto kRoot = RenderDescriptorIndexSource::ROOT_DESCRIPTOR;
    constexpr auto kTexture = RenderDescriptorRangeType::TEXTURE;
    std::vector<RenderIndexedDescriptor> indexed;
    // Each stage takes one register of each kind and a four-byte index from the shared block.
    // Stage 2 gives t2 from byte 8, t6 from byte 72, t10 from byte 136 and s2 from byte 200.
    for (uint32_t stage = 0; stage < kBoundTextureStages; ++stage) {
        indexed.push_back(Indexed(kTexture, stage, kTexture2DSet, kRoot, kSharedTexture2DIndices + 4 * stage,
                                  kSharedConstantsRoot, RenderTextureViewDimension::TEXTURE_2D));
        indexed.push_back(Indexed(kTexture, kBoundTextureStages + stage, kTexture3DSet, kRoot,
                                  kSharedTexture3DIndices + 4 * stage, kSharedConstantsRoot,
                                  RenderTextureViewDimension::TEXTURE_3D));
        indexed.push_back(Indexed(kTexture, 2 * kBoundTextureStages + stage, kTextureCubeSet, kRoot,
                                  kSharedTextureCubeIndices + 4 * stage, kSharedConstantsRoot,
                                  RenderTextureViewDimension::TEXTURE_CUBE));
        // A sampler has no view dimension; the value only fills the helper's parameter.
        indexed.push_back(Indexed(RenderDescriptorRangeType::SAMPLER, stage, kSamplerSet, kRoot,
                                  kSharedSamplerIndices + 4 * stage, kSharedConstantsRoot,
                                  RenderTextureViewDimension::TEXTURE_2D));
    }
    // t12 is the first register after the 3 x 4 stage textures, so raising kBoundTextureStages
    // would make them collide. In the game's block byte 12 is the 2D index of stage 3, so the post
    // pass has to bind its own block at this root before it draws.
    indexed.push_back(Indexed(kTexture, kPostPassSourceRegister, kTexture2DSet, kRoot, kPostPassIndexOffset,
                              kSharedConstantsRoot, RenderTextureViewDimension::TEXTURE_2D));

    // The description points into `indexed`, which must not grow from here on, as that could move
    // its storage.
    RenderPipelineLayoutDesc desc = LayoutDesc(push, sets, indexed);
    desc.rootDescriptorDescs = roots;
    desc.rootDescriptorDescsCount = 3;
    return device.createPipelineLayout(desc, error);
}

// Needs no constant blocks: the texture index travels in the push constants and the sampler is
// fixed.
std::unique_ptr<RenderPipelineLayout> CreateUiPipelineLayout(RenderDevice& device, Error* error) {
    const RenderDescriptorSetDesc sets[] = {{&kTextureRange, 1, true}, {&kSamplerRange, 1, true}};
    const RenderPushConstantRange push {0, 2, 0, kUiPushConstantBytes,
                                        RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL};
    RenderIndexedDescriptor texture =
        Indexed(RenderDescriptorRangeType::TEXTURE, 0, kUiTextureSet, RenderDescriptorIndexSource::PUSH_CONSTANT,
                kUiTextureIndexOffset, 0, RenderTextureViewDimension::TEXTURE_2D);
    // Drops bit 31 before the lookup: 0x80000005 still selects texture 5.
    texture.indexMask = kUiTextureIndexMask;
    // With a FIXED source the index comes from fixedIndex, so the offset and root passed here are
    // only fillers.
    RenderIndexedDescriptor sampler =
        Indexed(RenderDescriptorRangeType::SAMPLER, 0, kUiSamplerSet, RenderDescriptorIndexSource::FIXED, 0, 0,
                RenderTextureViewDimension::TEXTURE_2D);
    sampler.fixedIndex = 0; // the default sampler
    const RenderIndexedDescriptor indexed[] = {texture, sampler};
    return device.createPipelineLayout(LayoutDesc(push, sets, indexed), error);
}

// No input slots or elements are described, so the vertex shader has to produce its positions
// without a vertex buffer.
std::unique_ptr<RenderPipeline> CreatePostPassPipeline(RenderDevice& device, const RenderPipelineLayout* layout,
                                                       const RenderShader* vertexShader,
                                                       const RenderShader* pixelShader, Error* error) {
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexShader = vertexShader;
    desc.pixelShader = pixelShader;
    desc.renderTargetCount = 1;
    // Must agree with the format of the target the pass draws into.
    desc.renderTargetFormat[0] = RenderFormat::B8G8R8A8_UNORM;
    desc.renderTargetBlend[0].blendEnabled = false;
    desc.renderTargetBlend[0].renderTargetWriteMask = RenderColorWrite::ALL;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = RenderCullMode::NONE;
    return device.createGraphicsPipeline(desc, error);
}

std::unique_ptr<RenderPipeline> CreateUiPipeline(RenderDevice& device, const RenderPipelineLayout* layout,
                                                 const RenderShader* vertexShader, const RenderShader* pixelShader,
                                                 bool additive, Error* error) {
    const RenderInputSlot slot {0, kUiVertexStride, RenderInputSlotClassification::PER_VERTEX_DATA};
    // The offsets pack two floats, two floats and four bytes: 8 + 8 + 4 = 20, which has to stay
    // equal to kUiVertexStride.
    const RenderInputElement elements[] = {{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
                                           {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 0, 8},
                                           {"COLOR", 0, 2, RenderFormat::R8G8B8A8_UNORM, 0, 16}};
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexShader = vertexShader;
    desc.pixelShader = pixelShader;
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = elements;
    desc.inputElementsCount = 3;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = RenderFormat::B8G8R8A8_UNORM;
    RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.srcBlend = RenderBlend::SRC_ALPHA;
    // With source colour 0.8, alpha 0.25 and 0.4 in the target, normal blending gives 0.2 + 0.3 =
    // 0.5 and additive gives 0.2 + 0.4 = 0.6.
    blend.dstBlend = additive ? RenderBlend::ONE : RenderBlend::INV_SRC_ALPHA;
    blend.blendOp = RenderBlendOperation::ADD;
    // Alpha accumulates as coverage in both variants: 0.5 drawn over 0.5 gives 0.5 + 0.25 = 0.75.
    blend.srcBlendAlpha = RenderBlend::ONE;
    blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
    blend.blendOpAlpha = RenderBlendOperation::ADD;
    blend.renderTargetWriteMask = RenderColorWrite::ALL;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = RenderCullMode::NONE;
    return device.createGraphicsPipeline(desc, error);
}
