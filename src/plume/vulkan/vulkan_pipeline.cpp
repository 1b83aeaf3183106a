// Pipeline layouts (push constants and the per-draw push descriptor set) and
// graphics pipelines for dynamic rendering.
#include <algorithm>

#include "base/log.h"
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc)
    : device(device) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    auto addBinding = [&](VkDescriptorType type, uint32_t binding) {
        for (const auto& existing : bindings) {
            if (existing.binding == binding) return false;
        }
        VkDescriptorSetLayoutBinding layoutBinding{};
        layoutBinding.binding = binding;
        layoutBinding.descriptorType = type;
        layoutBinding.descriptorCount = 1;
        layoutBinding.stageFlags = VK_SHADER_STAGE_ALL_GRAPHICS;
        bindings.push_back(layoutBinding);
        return true;
    };

    for (uint32_t i = 0; i < desc.rootDescriptorDescsCount; ++i) {
        const RenderRootDescriptorDesc& root = desc.rootDescriptorDescs[i];
        if (root.shaderRegister >= kMaxConstantBufferBindings || i >= kMaxConstantBufferBindings) {
            LogError("VulkanPipelineLayout", "Root descriptor b{} is past the {} constant-buffer bindings",
                     root.shaderRegister, kMaxConstantBufferBindings);
            return;
        }
        VulkanPushBinding push;
        push.type = root.type == RenderRootDescriptorType::CONSTANT_BUFFER ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                                                           : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        push.binding = kConstantBufferBindingBase + root.shaderRegister;
        push.fromRootDescriptor = true;
        push.rootDescriptorIndex = i;
        if (!addBinding(push.type, push.binding)) {
            LogError("VulkanPipelineLayout", "Two root descriptors use register b{}", root.shaderRegister);
            return;
        }
        pushBindings.push_back(push);
    }
    for (uint32_t i = 0; i < desc.indexedDescriptorsCount; ++i) {
        const RenderIndexedDescriptor& indexed = desc.indexedDescriptors[i];
        VulkanPushBinding push;
        push.indexed = indexed;
        if (indexed.type == RenderDescriptorRangeType::TEXTURE && indexed.shaderRegister < kMaxTextureBindings) {
            push.type = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
            push.binding = kTextureBindingBase + indexed.shaderRegister;
        } else if (indexed.type == RenderDescriptorRangeType::SAMPLER &&
                   indexed.shaderRegister < kMaxSamplerBindings) {
            push.type = VK_DESCRIPTOR_TYPE_SAMPLER;
            push.binding = kSamplerBindingBase + indexed.shaderRegister;
        } else {
            LogError("VulkanPipelineLayout", "Indexed descriptor {} has an unsupported kind or register", i);
            return;
        }
        bool sourceValid = indexed.set < kMaxDescriptorSets &&
                           (indexed.source != RenderDescriptorIndexSource::ROOT_DESCRIPTOR ||
                            indexed.rootDescriptorIndex < desc.rootDescriptorDescsCount);
        if (!sourceValid || !addBinding(push.type, push.binding)) {
            LogError("VulkanPipelineLayout", "Indexed descriptor {} is bound twice or names no source", i);
            return;
        }
        usedSetMask |= 1u << indexed.set;
        if (indexed.source == RenderDescriptorIndexSource::PUSH_CONSTANT) {
            for (uint32_t byte = indexed.offset; byte < indexed.offset + 4 && byte < kMaxPushConstantBytes; ++byte) {
                indexBytes.set(byte);
            }
        }
        pushBindings.push_back(push);
    }
    if (bindings.size() > device->maxPushDescriptors) {
        LogError("VulkanPipelineLayout", "{} per-draw descriptors exceed the device's {}", bindings.size(),
                 device->maxPushDescriptors);
        return;
    }

    if (!bindings.empty()) {
        VkDescriptorSetLayoutCreateInfo setInfo = VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        setInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
        setInfo.bindingCount = static_cast<uint32_t>(bindings.size());
        setInfo.pBindings = bindings.data();
        if (vkCreateDescriptorSetLayout(device->vk, &setInfo, nullptr, &pushSetLayout) != VK_SUCCESS) {
            pushSetLayout = VK_NULL_HANDLE;
            return;
        }
    }

    uint32_t pushBytes = 0;
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; ++i) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        VkPushConstantRange vkRange{};
        vkRange.stageFlags = ToVkStages(range.stageFlags);
        if (vkRange.stageFlags == 0) vkRange.stageFlags = VK_SHADER_STAGE_ALL_GRAPHICS;
        vkRange.offset = range.offset;
        vkRange.size = range.size;
        pushBytes = std::max(pushBytes, range.offset + range.size);
        pushConstantRanges.push_back(vkRange);
    }
    if (pushBytes > std::min(kMaxPushConstantBytes, device->properties.limits.maxPushConstantsSize)) {
        LogError("VulkanPipelineLayout", "{} bytes of push constants exceed the limit", pushBytes);
        return;
    }

    VkPipelineLayoutCreateInfo info = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    info.setLayoutCount = pushSetLayout != VK_NULL_HANDLE ? 1 : 0;
    info.pSetLayouts = &pushSetLayout;
    info.pushConstantRangeCount = static_cast<uint32_t>(pushConstantRanges.size());
    info.pPushConstantRanges = pushConstantRanges.data();
    if (vkCreatePipelineLayout(device->vk, &info, nullptr, &vk) != VK_SUCCESS) vk = VK_NULL_HANDLE;
}

VulkanPipelineLayout::~VulkanPipelineLayout() {
    if (vk != VK_NULL_HANDLE) vkDestroyPipelineLayout(device->vk, vk, nullptr);
    if (pushSetLayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device->vk, pushSetLayout, nullptr);
}

VulkanPipeline::VulkanPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc) : device(device) {
    auto* layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout);
    if (!layout || !desc.vertexShader) {
        LogError("VulkanPipeline", "A graphics pipeline needs a layout and a vertex shader");
        return;
    }

    std::vector<VkSpecializationMapEntry> specEntries;
    std::vector<uint32_t> specValues;
    for (uint32_t i = 0; i < desc.specConstantsCount; ++i) {
        specEntries.push_back({desc.specConstants[i].index, static_cast<uint32_t>(i * sizeof(uint32_t)),
                               sizeof(uint32_t)});
        specValues.push_back(desc.specConstants[i].value);
    }
    VkSpecializationInfo specInfo{};
    specInfo.mapEntryCount = static_cast<uint32_t>(specEntries.size());
    specInfo.pMapEntries = specEntries.data();
    specInfo.dataSize = specValues.size() * sizeof(uint32_t);
    specInfo.pData = specValues.data();

    std::vector<VkPipelineShaderStageCreateInfo> stages;
    auto addStage = [&](const RenderShader* shader, VkShaderStageFlagBits stage) {
        if (!shader) return;
        auto* vulkanShader = static_cast<const VulkanShader*>(shader);
        VkPipelineShaderStageCreateInfo info = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        info.stage = stage;
        info.module = vulkanShader->vk;
        info.pName = vulkanShader->entryPointName.c_str();
        info.pSpecializationInfo = specEntries.empty() ? nullptr : &specInfo;
        stages.push_back(info);
    };
    addStage(desc.vertexShader, VK_SHADER_STAGE_VERTEX_BIT);
    addStage(desc.geometryShader, VK_SHADER_STAGE_GEOMETRY_BIT);
    addStage(desc.pixelShader, VK_SHADER_STAGE_FRAGMENT_BIT);

    std::vector<VkVertexInputBindingDescription> inputBindings;
    for (uint32_t i = 0; i < desc.inputSlotsCount; ++i) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        inputBindings.push_back({slot.index, slot.stride,
                                 slot.classification == RenderInputSlotClassification::PER_INSTANCE_DATA
                                     ? VK_VERTEX_INPUT_RATE_INSTANCE
                                     : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    std::vector<VkVertexInputAttributeDescription> attributes;
    for (uint32_t i = 0; i < desc.inputElementsCount; ++i) {
        const RenderInputElement& element = desc.inputElements[i];
        if (element.location == 0xFFFFFFFFu) continue;
        bool slotKnown = std::any_of(inputBindings.begin(), inputBindings.end(),
                                     [&](const auto& b) { return b.binding == element.slotIndex; });
        if (!slotKnown) {
            LogError("VulkanPipeline", "Input element {} reads slot {}, which has no input slot",
                     element.semanticName ? element.semanticName : "", element.slotIndex);
            return;
        }
        attributes.push_back({element.location, element.slotIndex, ToVk(element.format), element.alignedByteOffset});
    }
    VkPipelineVertexInputStateCreateInfo vertexInput = VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(inputBindings.size());
    vertexInput.pVertexBindingDescriptions = inputBindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly = VkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    inputAssembly.topology = ToVk(desc.primitiveTopology);

    VkPipelineViewportStateCreateInfo viewportState = VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewportState.viewportCount = 1;
    viewportState.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo rasterization = VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    rasterization.depthClampEnable = !desc.depthClipEnabled && device->enabledFeatures.depthClamp;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    rasterization.cullMode = ToVk(desc.cullMode);
    // The kit's front face is the Direct3D one, seen in window coordinates
    // (y down), which is how Vulkan counts winding too.
    rasterization.frontFace = desc.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    rasterization.depthBiasEnable =
        desc.dynamicDepthBiasEnabled || desc.depthBias != 0 || desc.slopeScaledDepthBias != 0.0f;
    rasterization.depthBiasConstantFactor = static_cast<float>(desc.depthBias);
    rasterization.depthBiasSlopeFactor = desc.slopeScaledDepthBias;
    rasterization.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample = VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples =
        static_cast<VkSampleCountFlagBits>(std::max(desc.multisampling.sampleCount, 1u));
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;

    auto stencilState = [](const RenderStencilOpDesc& face, uint8_t readMask, uint8_t writeMask) {
        VkStencilOpState state{};
        state.failOp = ToVk(face.failOp);
        state.passOp = ToVk(face.passOp);
        state.depthFailOp = ToVk(face.depthFailOp);
        state.compareOp = ToVk(face.stencilFunction);
        state.compareMask = readMask;
        state.writeMask = writeMask;
        return state;
    };
    VkPipelineDepthStencilStateCreateInfo depthStencil = VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    depthStencil.depthTestEnable = desc.depthEnabled;
    depthStencil.depthWriteEnable = desc.depthEnabled && desc.depthWriteEnabled;
    depthStencil.depthCompareOp = ToVk(desc.depthFunction);
    depthStencil.stencilTestEnable = desc.stencilEnabled;
    depthStencil.front = stencilState(desc.stencilFrontFace, desc.stencilReadMask, desc.stencilWriteMask);
    depthStencil.back = stencilState(desc.stencilBackFace, desc.stencilReadMask, desc.stencilWriteMask);
    depthStencil.maxDepthBounds = 1.0f;

    uint32_t targetCount = std::min(desc.renderTargetCount, kMaxRenderTargets);
    VkPipelineColorBlendAttachmentState blends[kMaxRenderTargets]{};
    VkFormat colorFormats[kMaxRenderTargets]{};
    for (uint32_t i = 0; i < targetCount; ++i) {
        // Without independent blending every target takes target 0's state.
        const RenderBlendDesc& blend = desc.renderTargetBlend[device->enabledFeatures.independentBlend ? i : 0];
        blends[i].blendEnable = blend.blendEnabled;
        blends[i].srcColorBlendFactor = ToVk(blend.srcBlend);
        blends[i].dstColorBlendFactor = ToVk(blend.dstBlend);
        blends[i].colorBlendOp = ToVk(blend.blendOp);
        blends[i].srcAlphaBlendFactor = ToVk(blend.srcBlendAlpha);
        blends[i].dstAlphaBlendFactor = ToVk(blend.dstBlendAlpha);
        blends[i].alphaBlendOp = ToVk(blend.blendOpAlpha);
        blends[i].colorWriteMask = blend.renderTargetWriteMask & 0xF;
        colorFormats[i] = ToVk(desc.renderTargetFormat[i]);
    }
    VkPipelineColorBlendStateCreateInfo colorBlend = VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    colorBlend.attachmentCount = targetCount;
    colorBlend.pAttachments = blends;

    std::vector<VkDynamicState> dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    if (desc.dynamicDepthBiasEnabled) dynamicStates.push_back(VK_DYNAMIC_STATE_DEPTH_BIAS);
    VkPipelineDynamicStateCreateInfo dynamicState = VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamicState.dynamicStateCount = static_cast<uint32_t>(dynamicStates.size());
    dynamicState.pDynamicStates = dynamicStates.data();

    VkPipelineRenderingCreateInfo rendering = VkStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = targetCount;
    rendering.pColorAttachmentFormats = colorFormats;
    if (desc.depthTargetFormat != RenderFormat::UNKNOWN) {
        rendering.depthAttachmentFormat = ToVk(desc.depthTargetFormat);
        if (RenderFormatHasStencil(desc.depthTargetFormat)) {
            rendering.stencilAttachmentFormat = rendering.depthAttachmentFormat;
        }
    }

    VkGraphicsPipelineCreateInfo info = VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.pNext = &rendering;
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewportState;
    info.pRasterizationState = &rasterization;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &colorBlend;
    info.pDynamicState = &dynamicState;
    info.layout = layout->vk;
    if (vkCreateGraphicsPipelines(device->vk, device->pipelineCache, 1, &info, nullptr, &vk) != VK_SUCCESS) {
        LogError("VulkanPipeline", "vkCreateGraphicsPipelines failed");
        vk = VK_NULL_HANDLE;
    }
}

VulkanPipeline::~VulkanPipeline() {
    if (vk != VK_NULL_HANDLE) vkDestroyPipeline(device->vk, vk, nullptr);
}

}  // namespace plume
