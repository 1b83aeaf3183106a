// Pipeline layouts (push constants and the per-draw push descriptor set) and
// graphics pipelines for dynamic rendering.
#include <algorithm>
#include <string>

#include "base/log.h"
#include "plume/vulkan/vulkan_backend.h"

namespace plume {

namespace {

// Works out the per-draw bindings and push-constant ranges of a layout, and
// the Vulkan set-layout bindings they need; false when the description
// cannot be bound on this back end.
bool PlanBindings(const VulkanDevice* device, const RenderPipelineLayoutDesc& desc, VulkanLayoutBindings* plan,
                  std::vector<VkDescriptorSetLayoutBinding>* bindings, Error* error) {
    // Adds one binding of a single descriptor, or returns false and leaves the list alone when the
    // number is taken. Root descriptors, textures and samplers all pass through here, so the
    // uniqueness holds across the three kinds.
    auto addBinding = [&](VkDescriptorType type, uint32_t binding) {
        for (const auto& existing : *bindings) {
            if (existing.binding == binding) return false;
        }
        VkDescriptorSetLayoutBinding layoutBinding {};
        layoutBinding.binding = binding;
        layoutBinding.descriptorType = type;
        layoutBinding.descriptorCount = 1;
        layoutBinding.stageFlags = VK_SHADER_STAGE_ALL_GRAPHICS;
        bindings->push_back(layoutBinding);
        return true;
    };

    // Root descriptors are planned before the indexed ones, so entry i of pushBindings is root
    // descriptor i and its mask bit is 1 << i. The indexed entries follow with the next free bits.
    for (uint32_t i = 0; i < desc.rootDescriptorDescsCount; ++i) {
        const RenderRootDescriptorDesc& root = desc.rootDescriptorDescs[i];
        // The register is limited because it decides the binding number, and the index because it
        // selects the slot of rootBindings written below.
        if (root.shaderRegister >= kMaxConstantBufferBindings || i >= kMaxConstantBufferBindings) {
            Error::SetFmt(error, "root descriptor b{} is past the {} constant-buffer bindings", root.shaderRegister,
                          kMaxConstantBufferBindings);
            return false;
        }
        VulkanPushBinding push;
        push.type = ToVk(root.type);
        if (!CheckCode(push.type, VK_DESCRIPTOR_TYPE_MAX_ENUM, "root descriptor type", root.type, error)) return false;
        push.binding = kConstantBufferBindingBase + root.shaderRegister;
        push.fromRootDescriptor = true;
        push.rootDescriptorIndex = i;
        if (!addBinding(push.type, push.binding)) {
            Error::SetFmt(error, "two root descriptors use register b{}", root.shaderRegister);
            return false;
        }
        // The bit is taken before the entry is appended, so its position equals the entry's index
        // in pushBindings: the third entry gets 1 << 2 = 4. Appending first would shift every mask
        // by one.
        const uint32_t bit = 1u << plan->pushBindings.size();
        plan->rootBindings[i] |= bit;
        plan->allBindings |= bit;
        plan->pushBindings.push_back(push);
    }
    for (uint32_t i = 0; i < desc.indexedDescriptorsCount; ++i) {
        const RenderIndexedDescriptor& indexed = desc.indexedDescriptors[i];
        VulkanPushBinding push;
        push.indexed = indexed;
        // Kind and register are tested together, so a texture register past its limit ends in the
        // same error as a kind that is neither texture nor sampler. The limits keep each kind
        // within its own run of binding numbers.
        if (indexed.type == RenderDescriptorRangeType::TEXTURE && indexed.shaderRegister < kMaxTextureBindings) {
            push.type = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
            push.binding = kTextureBindingBase + indexed.shaderRegister;
        } else if (indexed.type == RenderDescriptorRangeType::SAMPLER && indexed.shaderRegister < kMaxSamplerBindings) {
            push.type = VK_DESCRIPTOR_TYPE_SAMPLER;
            push.binding = kSamplerBindingBase + indexed.shaderRegister;
        } else {
            Error::SetFmt(error, "indexed descriptor {} has an unsupported kind or register", i);
            return false;
        }
        // The converted dimension is checked and then dropped; the entry keeps the original
        // description in push.indexed. Checking here reports an unknown code when the layout is
        // made instead of at a later use.
        if (!CheckCode(ToVk(indexed.viewDimension), VK_IMAGE_VIEW_TYPE_MAX_ENUM, "view dimension",
                       indexed.viewDimension, error)) {
            return false;
        }
        // Starts out false so that a source value outside the enumeration, which matches no case,
        // is refused. For a root descriptor source the index must name one of the layout's own
        // root descriptors, which also bounds the access to rootBindings further down.
        bool sourceValid = false;
        switch (indexed.source) {
        case RenderDescriptorIndexSource::PUSH_CONSTANT:
        case RenderDescriptorIndexSource::FIXED: sourceValid = true; break;
        case RenderDescriptorIndexSource::ROOT_DESCRIPTOR:
            sourceValid = indexed.rootDescriptorIndex < desc.rootDescriptorDescsCount;
            break;
        }
        // addBinding stands last because it changes the list; the short circuit keeps it from
        // running for an entry already refused. The set index is checked before it is used as a
        // shift count and an array index below.
        if (!sourceValid || indexed.set >= kMaxDescriptorSets || !addBinding(push.type, push.binding)) {
            Error::SetFmt(error, "indexed descriptor {} is bound twice or names no source", i);
            return false;
        }
        // Each binding has a distinct Vulkan binding number, so there are at
        // most kMaxPushBindings of them and every one has its mask bit.
        const uint32_t bit = 1u << plan->pushBindings.size();
        // Notes which entries take their descriptor from this set, so that the entries depending
        // on a set can be found from its index alone.
        plan->usedSetMask |= 1u << indexed.set;
        plan->setBindings[indexed.set] |= bit;
        plan->allBindings |= bit;
        switch (indexed.source) {
        case RenderDescriptorIndexSource::PUSH_CONSTANT:
            // Marks the push-constant words that hold the four bytes of the index. Offset 8
            // touches word 2 alone, since 11 / 4 is 2; offset 6 straddles words 1 and 2. Words
            // past the limit are skipped, which keeps both the array access and the shift in
            // range.
            for (uint32_t word = indexed.offset / 4; word <= (indexed.offset + 3) / 4 && word < kMaxPushConstantWords;
                 ++word) {
                plan->pushWordBindings[word] |= bit;
                plan->indexWords |= 1u << word;
            }
            break;
        case RenderDescriptorIndexSource::ROOT_DESCRIPTOR:
            // Adds to a mask that already holds the root descriptor's own bit. With root
            // descriptor 0 at bit 0 and this entry at bit 2, the mask becomes 1 | 4 = 5, so one
            // lookup yields both entries that depend on that root descriptor.
            plan->rootBindings[indexed.rootDescriptorIndex] |= bit;
            break;
        // A fixed index depends on neither push constants nor a root descriptor, so the entry is
        // reachable through its set's mask and allBindings alone.
        case RenderDescriptorIndexSource::FIXED: break;
        }
        plan->pushBindings.push_back(push);
    }
    // The device's limit applies to the push set as a whole, so it can be tested only after both
    // loops have added their bindings.
    if (bindings->size() > device->maxPushDescriptors) {
        Error::SetFmt(error, "{} per-draw descriptors exceed the device's {}", bindings->size(),
                      device->maxPushDescriptors);
        return false;
    }

    // Holds the end of the furthest range, not the sum of the sizes: ranges of 16 bytes at 0 and
    // 64 bytes at 16 give 80, and two overlapping ranges are not counted twice.
    uint32_t pushBytes = 0;
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; ++i) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        // Vulkan requires a push-constant range to have a non-zero size and both offset and size
        // to be multiples of 4, so other ranges are refused before they reach the driver.
        if (range.size == 0 || range.offset % 4 != 0 || range.size % 4 != 0) {
            Error::SetFmt(error, "push-constant range {} ({} bytes at {}) is not a non-empty run of whole words", i,
                          range.size, range.offset);
            return false;
        }
        VkPushConstantRange vkRange {};
        vkRange.stageFlags = ToVkStages(range.stageFlags);
        // Vulkan does not accept a range without stages, so one whose flags convert to nothing is
        // made visible to all graphics stages.
        if (vkRange.stageFlags == 0) vkRange.stageFlags = VK_SHADER_STAGE_ALL_GRAPHICS;
        vkRange.offset = range.offset;
        vkRange.size = range.size;
        pushBytes = std::max(pushBytes, range.offset + range.size);
        plan->pushConstantRanges.push_back(vkRange);
    }
    // Two limits apply: the back end's own constant and what the device reports. The smaller one
    // decides.
    if (pushBytes > std::min(kMaxPushConstantBytes, device->properties.limits.maxPushConstantsSize)) {
        Error::SetFmt(error, "{} bytes of push constants exceed the limit", pushBytes);
        return false;
    }
    return true;
}

// Plans the bindings, creates the push set layout and then the pipeline layout that refers to it.
// A failure at any step returns null with no Vulkan object left behind; on success the returned
// object owns both handles.
std::unique_ptr<VulkanPipelineLayout> MakePipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc,
                                                         Error* error) {
    VulkanLayoutBindings plan;
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    if (!PlanBindings(device, desc, &plan, &bindings, error)) return nullptr;

    VkDescriptorSetLayout pushSetLayout = VK_NULL_HANDLE;
    // A layout without per-draw bindings gets no set layout. The null handle then stands for its
    // absence: the set count below becomes 0 and the destructors skip it.
    if (!bindings.empty()) {
        VkDescriptorSetLayoutCreateInfo setInfo =
            VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        // Makes this a push descriptor set, whose descriptors are recorded straight into the
        // command buffer instead of being written to a set allocated from a pool. This is the use
        // that the device's maxPushDescriptors limits.
        setInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
        setInfo.bindingCount = static_cast<uint32_t>(bindings.size());
        setInfo.pBindings = bindings.data();
        VkResult result = vkCreateDescriptorSetLayout(device->vk, &setInfo, nullptr, &pushSetLayout);
        if (!VkOk(result, "vkCreateDescriptorSetLayout", error)) return nullptr;
    }
    // Destroys the set layout when the function returns early, as it does if
    // vkCreatePipelineLayout fails. The lambda captures by reference, so the guard has to stay
    // within this scope.
    Undo destroySetLayout([&] {
        if (pushSetLayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device->vk, pushSetLayout, nullptr);
    });
    VkPipelineLayoutCreateInfo info =
        VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    info.setLayoutCount = pushSetLayout != VK_NULL_HANDLE ? 1 : 0;
    info.pSetLayouts = &pushSetLayout;
    info.pushConstantRangeCount = static_cast<uint32_t>(plan.pushConstantRanges.size());
    info.pPushConstantRanges = plan.pushConstantRanges.data();
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkResult result = vkCreatePipelineLayout(device->vk, &info, nullptr, &layout);
    if (!VkOk(result, "vkCreatePipelineLayout", error)) return nullptr;
    // From here the VulkanPipelineLayout destroys the set layout. Leaving the guard armed would
    // destroy it a second time and hand the caller a dead handle.
    destroySetLayout.dismiss();
    return std::make_unique<VulkanPipelineLayout>(device, std::move(plan), pushSetLayout, layout);
}

} // namespace

std::unique_ptr<VulkanPipelineLayout> VulkanPipelineLayout::create(VulkanDevice* device,
                                                                   const RenderPipelineLayoutDesc& desc, Error* error) {
    auto layout = MakePipelineLayout(device, desc, error);
    // The helper reports the bare reason; the prefix is added in this one place, so each failure
    // path of MakePipelineLayout gets it exactly once.
    if (!layout) Error::AddPrefix(error, "Pipeline layout: ");
    return layout;
}

// Takes over the plan by moving it into the VulkanLayoutBindings base, along with ownership of
// both handles. The device is merely pointed to and must outlive the layout, because the
// destructor needs it.
VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice* device, VulkanLayoutBindings bindings,
                                           VkDescriptorSetLayout pushSetLayout, VkPipelineLayout vk)
    : VulkanLayoutBindings(std::move(bindings)), device(device), pushSetLayout(pushSetLayout), vk(vk) {
}

VulkanPipelineLayout::~VulkanPipelineLayout() {
    vkDestroyPipelineLayout(device->vk, vk, nullptr);
    if (pushSetLayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device->vk, pushSetLayout, nullptr);
}

// The state a graphics pipeline is made from, with every pointer of `info`
// into the record itself (so it is neither copied nor moved).
struct VulkanPipelineBlueprint {
    // Has to be spelled out: declaring the deleted copy constructor suppresses the implicit
    // default one, and make_unique needs it.
    VulkanPipelineBlueprint() = default;
    VulkanPipelineBlueprint(const VulkanPipelineBlueprint&) = delete;
    VulkanPipelineBlueprint& operator=(const VulkanPipelineBlueprint&) = delete;

    // Stages are stored densely in the order they are added, so an index is not tied to a kind of
    // stage: without a geometry shader the pixel shader sits at index 1.
    static constexpr size_t kMaxStages = 3; // vertex, geometry, pixel
    // Create-info structures hold the data() pointers of these vectors, so none of them may grow
    // once its pointer has been taken. MakePipeline fills each vector completely before it reads
    // the address.
    std::vector<VkSpecializationMapEntry> specEntries;
    std::vector<uint32_t> specValues;
    VkSpecializationInfo specInfo {};
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::string entryPoints[kMaxStages];
    // Shared with the shader, so the words stay available for later copies after the shader itself
    // is destroyed. A null entry rules out copies of the pipeline.
    std::shared_ptr<const std::vector<uint32_t>> code[kMaxStages]; // SPIR-V of each stage
    std::vector<VkVertexInputBindingDescription> inputBindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPipelineVertexInputStateCreateInfo vertexInput {};
    VkPipelineInputAssemblyStateCreateInfo inputAssembly {};
    VkPipelineViewportStateCreateInfo viewportState {};
    VkPipelineRasterizationStateCreateInfo rasterization {};
    VkPipelineMultisampleStateCreateInfo multisample {};
    VkPipelineDepthStencilStateCreateInfo depthStencil {};
    VkPipelineColorBlendAttachmentState blends[kMaxRenderTargets] {};
    VkFormat colorFormats[kMaxRenderTargets] {};
    VkPipelineColorBlendStateCreateInfo colorBlend {};
    std::vector<VkDynamicState> dynamicStates;
    VkPipelineDynamicStateCreateInfo dynamicState {};
    VkPipelineRenderingCreateInfo rendering {};
    VkGraphicsPipelineCreateInfo info {};
    uint32_t sampledBindings = 0; // push-set binding numbers the stages read
};

namespace {

// The bindings of descriptor set 0 that a SPIR-V module's functions refer to
// (bit per binding number below 32). A word of a function that equals a
// bound variable's id counts as a use: a literal that happens to be equal
// only adds a binding, which costs a copy of a pipeline, never a wrong one.
uint32_t ReadBindings(const std::vector<uint32_t>& words) {
    constexpr uint32_t kOpDecorate = 71, kOpFunction = 54, kDecorationBinding = 33, kDecorationDescriptorSet = 34;
    constexpr size_t kHeaderWords = 5;
    // Storing the number plus one leaves 0 free to mean no binding: binding 3 is kept as 4 and
    // later sets bit 3 of the result.
    std::vector<uint32_t> bindingOf; // by id: binding number + 1, 0 for none
    std::vector<uint8_t> setZero;    // by id: 1 unless decorated with another set
    // Keeps both tables the same length, so one bounds check on bindingOf covers setZero as well.
    // New ids start without a binding and are taken to be in set 0 until a decoration says
    // otherwise.
    auto grow = [&](uint32_t id) {
        if (id >= bindingOf.size()) {
            bindingOf.resize(id + 1, 0);
            setZero.resize(id + 1, 1);
        }
    };
    uint32_t used = 0;
    bool inFunctions = false;
    for (size_t at = kHeaderWords; at < words.size();) {
        // The first word of a SPIR-V instruction carries its length in words in the upper half and
        // its opcode in the lower. 0x00040047 is thus four words of opcode 71, OpDecorate.
        const uint32_t count = words[at] >> 16, opcode = words[at] & 0xFFFFu;
        // A zero length would keep the loop in place forever, and one that runs past the end would
        // read outside the module. The walk stops there and returns what it has found so far.
        if (count == 0 || at + count > words.size()) break;
        // SPIR-V places all decorations before the first function, so the tables are complete when
        // the search for uses begins and a single pass is enough.
        if (opcode == kOpFunction) inFunctions = true;
        if (!inFunctions && opcode == kOpDecorate && count >= 4) {
            grow(words[at + 1]);
            if (words[at + 2] == kDecorationBinding) bindingOf[words[at + 1]] = words[at + 3] + 1;
            if (words[at + 2] == kDecorationDescriptorSet) setZero[words[at + 1]] = words[at + 3] == 0;
        } else if (inFunctions) {
            for (uint32_t i = 1; i < count; ++i) {
                const uint32_t id = words[at + i];
                // The size test comes first because any word is tried as an id, literals included.
                // The last test limits the result to bindings 0 to 31, the ones a 32-bit mask can
                // hold.
                if (id < bindingOf.size() && bindingOf[id] && setZero[id] && bindingOf[id] <= 32) {
                    used |= 1u << (bindingOf[id] - 1);
                }
            }
        }
        at += count;
    }
    return used;
}

// Whether the device can use the format with all the features: of optimally
// tiled images, or of buffers (vertex input) when `buffer` is set.
bool FormatHas(const VulkanDevice* device, VkFormat format, VkFormatFeatureFlags features, bool buffer = false) {
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(device->physicalDevice, format, &properties);
    VkFormatFeatureFlags offered = buffer ? properties.bufferFeatures : properties.optimalTilingFeatures;
    // Requires every requested bit, not just one of them: a format that can be drawn to but not
    // blended fails when both features are asked for.
    return (offered & features) == features;
}

// Tests the raw number, since a description can carry a value outside the enumeration. The colour
// target check calls this before it passes the format on to the conversion and naming helpers.
bool IsRenderFormat(RenderFormat format) {
    return static_cast<uint32_t>(format) < static_cast<uint32_t>(RenderFormat::COUNT);
}

// The colour target states; false when a code is unknown or the device cannot
// blend or write the target's format.
bool ColorTargets(const VulkanDevice* device, const RenderGraphicsPipelineDesc& desc,
                  VkPipelineColorBlendAttachmentState* blends, VkFormat* formats, Error* error) {
    // Fills blends and formats at the same index for each target. The caller must have limited
    // renderTargetCount to kMaxRenderTargets already, because both arrays have that fixed size and
    // are not checked here.
    for (uint32_t i = 0; i < desc.renderTargetCount; ++i) {
        RenderFormat format = desc.renderTargetFormat[i];
        if (!IsRenderFormat(format) || RenderFormatIsDepth(format)) {
            Error::SetFmt(error, "render target {} has format {}, not a colour format", i,
                          static_cast<uint32_t>(format));
            return false;
        }
        formats[i] = ToVk(format); // VK_FORMAT_UNDEFINED: the target is not written
        // Without independent blending every target takes target 0's state.
        const RenderBlendDesc& blend = desc.renderTargetBlend[device->enabledFeatures.independentBlend ? i : 0];
        VkPipelineColorBlendAttachmentState& state = blends[i];
        state.blendEnable = blend.blendEnabled;
        state.srcColorBlendFactor = ToVk(blend.srcBlend);
        state.dstColorBlendFactor = ToVk(blend.dstBlend);
        state.colorBlendOp = ToVk(blend.blendOp);
        state.srcAlphaBlendFactor = ToVk(blend.srcBlendAlpha);
        state.dstAlphaBlendFactor = ToVk(blend.dstBlendAlpha);
        state.alphaBlendOp = ToVk(blend.blendOpAlpha);
        // Drops bits beyond the known colour channels, so a stray bit in the description cannot
        // reach Vulkan's write mask.
        state.colorWriteMask = blend.renderTargetWriteMask & RenderColorWrite::ALL;
        // The chain stops at the first unknown code, so the error names that one. The codes are
        // checked even when blending is off, because the state is handed to Vulkan either way.
        bool known =
            CheckCode(state.srcColorBlendFactor, VK_BLEND_FACTOR_MAX_ENUM, "blend factor", blend.srcBlend, error) &&
            CheckCode(state.dstColorBlendFactor, VK_BLEND_FACTOR_MAX_ENUM, "blend factor", blend.dstBlend, error) &&
            CheckCode(state.colorBlendOp, VK_BLEND_OP_MAX_ENUM, "blend operation", blend.blendOp, error) &&
            CheckCode(state.srcAlphaBlendFactor, VK_BLEND_FACTOR_MAX_ENUM, "blend factor", blend.srcBlendAlpha,
                      error) &&
            CheckCode(state.dstAlphaBlendFactor, VK_BLEND_FACTOR_MAX_ENUM, "blend factor", blend.dstBlendAlpha,
                      error) &&
            CheckCode(state.alphaBlendOp, VK_BLEND_OP_MAX_ENUM, "blend operation", blend.blendOpAlpha, error);
        if (!known) return false;
        bool dualSource = IsDualSourceBlend(blend.srcBlend) || IsDualSourceBlend(blend.dstBlend) ||
                          IsDualSourceBlend(blend.srcBlendAlpha) || IsDualSourceBlend(blend.dstBlendAlpha);
        if (blend.blendEnabled && dualSource && !device->enabledFeatures.dualSrcBlend) {
            Error::Set(error, "the device cannot blend with a second shader output");
            return false;
        }
        // An unwritten target needs no format support. Its blend state was still filled in above,
        // because the attachment count covers the slot and later targets have to keep their index.
        if (formats[i] == VK_FORMAT_UNDEFINED) continue;
        VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
        // Blending is a separate format feature, so a format that supports plain drawing alone is
        // accepted as long as the target does not blend.
        if (blend.blendEnabled) needed |= VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;
        if (!FormatHas(device, formats[i], needed)) {
            Error::SetFmt(error, "the device cannot {} render target format {}",
                          blend.blendEnabled ? "blend into" : "draw to", RenderFormatName(format));
            return false;
        }
    }
    return true;
}

// Translates the description into a blueprint, checking as it goes, and creates the pipeline from
// it at the end. That creation is the only one in the function, so the early returns have no
// Vulkan object to clean up; the unique_ptr takes care of the blueprint.
std::unique_ptr<VulkanPipeline> MakePipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc,
                                             Error* error) {
    auto* layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout);
    if (!layout || !desc.vertexShader) {
        Error::Set(error, "a graphics pipeline needs a layout and a vertex shader");
        return nullptr;
    }
    // The blend and format arrays of the blueprint have a fixed size, so the count must be limited
    // before ColorTargets writes to them.
    if (desc.renderTargetCount > kMaxRenderTargets) {
        Error::SetFmt(error, "{} render targets are more than {}", desc.renderTargetCount, kMaxRenderTargets);
        return nullptr;
    }
    // A sample count of 0 is read as 1, so a description that leaves multisampling unset gives an
    // ordinary single-sampled pipeline.
    VkSampleCountFlagBits samples = ToVkSamples(std::max(desc.multisampling.sampleCount, 1u));
    if (!CheckCode(samples, VK_SAMPLE_COUNT_FLAG_BITS_MAX_ENUM, "sample count", desc.multisampling.sampleCount,
                   error)) {
        return nullptr;
    }

    // Lives on the heap from the start, so handing it to the VulkanPipeline at the end moves the
    // owning pointer while the addresses inside the record stay the same.
    auto blueprint = std::make_unique<VulkanPipelineBlueprint>();
    VulkanPipelineBlueprint& bp = *blueprint;
    auto& specEntries = bp.specEntries;
    auto& specValues = bp.specValues;
    // Values are packed four bytes apart in the order given: the third constant is read from
    // offset 8, whatever its constant index is.
    for (uint32_t i = 0; i < desc.specConstantsCount; ++i) {
        specEntries.push_back(
            {desc.specConstants[i].index, static_cast<uint32_t>(i * sizeof(uint32_t)), sizeof(uint32_t)});
        specValues.push_back(desc.specConstants[i].value);
    }
    VkSpecializationInfo& specInfo = bp.specInfo;
    specInfo.mapEntryCount = static_cast<uint32_t>(specEntries.size());
    specInfo.pMapEntries = specEntries.data();
    specInfo.dataSize = specValues.size() * sizeof(uint32_t);
    specInfo.pData = specValues.data();

    auto& stages = bp.stages;
    // Skips a stage that is absent, so the geometry and pixel shaders are optional. The entry
    // point name is copied into the blueprint before its c_str() is taken; a pointer into the
    // shader's own string would dangle in a later copy.
    auto addStage = [&](const RenderShader* shader, VkShaderStageFlagBits stage) {
        if (!shader) return;
        auto* vulkanShader = static_cast<const VulkanShader*>(shader);
        const size_t index = stages.size();
        bp.entryPoints[index] = vulkanShader->entryPointName;
        bp.code[index] = vulkanShader->code;
        VkPipelineShaderStageCreateInfo info =
            VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        info.stage = stage;
        info.module = vulkanShader->vk;
        info.pName = bp.entryPoints[index].c_str();
        // Every stage shares the same constants; Vulkan ignores a map entry whose constant id does
        // not occur in the module.
        info.pSpecializationInfo = specEntries.empty() ? nullptr : &specInfo;
        stages.push_back(info);
    };
    addStage(desc.vertexShader, VK_SHADER_STAGE_VERTEX_BIT);
    addStage(desc.geometryShader, VK_SHADER_STAGE_GEOMETRY_BIT);
    addStage(desc.pixelShader, VK_SHADER_STAGE_FRAGMENT_BIT);

    auto& inputBindings = bp.inputBindings;
    for (uint32_t i = 0; i < desc.inputSlotsCount; ++i) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        VkVertexInputRate rate = ToVk(slot.classification);
        if (!CheckCode(rate, VK_VERTEX_INPUT_RATE_MAX_ENUM, "input slot classification", slot.classification, error)) {
            return nullptr;
        }
        inputBindings.push_back({slot.index, slot.stride, rate});
    }
    auto& attributes = bp.attributes;
    for (uint32_t i = 0; i < desc.inputElementsCount; ++i) {
        const RenderInputElement& element = desc.inputElements[i];
        // Skipped before the checks below, so an element that the shader does not read cannot fail
        // the pipeline through an unknown slot or an unsupported format.
        if (element.location == kInputLocationNotRead) continue;
        const char* name = element.semanticName ? element.semanticName : "";
        // An attribute must refer to a declared vertex binding. The slots are matched by their
        // number, not by position, as the slot list may be in any order or have gaps.
        bool slotKnown = std::any_of(inputBindings.begin(), inputBindings.end(),
                                     [&](const auto& b) { return b.binding == element.slotIndex; });
        if (!slotKnown) {
            Error::SetFmt(error, "input element {} reads slot {}, which has no input slot", name, element.slotIndex);
            return nullptr;
        }
        VkFormat format = ToVk(element.format);
        // Asks for buffer features here, since vertex data is read from buffers; support for the
        // same format in images says nothing about that.
        if (format == VK_FORMAT_UNDEFINED || !FormatHas(device, format, VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT, true)) {
            Error::SetFmt(error, "input element {} has format {}, which the device cannot read from vertices", name,
                          static_cast<uint32_t>(element.format));
            return nullptr;
        }
        attributes.push_back({element.location, element.slotIndex, format, element.alignedByteOffset});
    }
    // Assigns the blueprint's member and binds the local name to that same member. The addresses
    // collected in `info` below therefore point into the blueprint; with a plain local copy they
    // would dangle once the function returns. The other state blocks follow the same pattern.
    VkPipelineVertexInputStateCreateInfo& vertexInput = bp.vertexInput =
        VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(inputBindings.size());
    vertexInput.pVertexBindingDescriptions = inputBindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo& inputAssembly = bp.inputAssembly =
        VkStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    inputAssembly.topology = ToVk(desc.primitiveTopology);

    VkPipelineViewportStateCreateInfo& viewportState = bp.viewportState =
        VkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Gives just the counts: the viewport and scissor themselves are dynamic state and have to be
    // set in the command buffer before a draw.
    viewportState.viewportCount = 1;
    viewportState.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo& rasterization = bp.rasterization =
        VkStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    // Enabling depth clamp in Vulkan also turns off clipping against the depth range, which is
    // what a description without depth clip asks for. On a device without the feature, clipping
    // stays on.
    rasterization.depthClampEnable = !desc.depthClipEnabled && device->enabledFeatures.depthClamp;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    rasterization.cullMode = ToVk(desc.cullMode);
    // The kit's front face is the Direct3D one, seen in window coordinates
    // (y down), which is how Vulkan counts winding too.
    rasterization.frontFace = desc.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    // A dynamic bias needs the enable even when the static values are zero, because the values set
    // in the command buffer have no effect while depth bias is disabled.
    rasterization.depthBiasEnable =
        desc.dynamicDepthBiasEnabled || desc.depthBias != 0 || desc.slopeScaledDepthBias != 0.0f;
    rasterization.depthBiasConstantFactor = static_cast<float>(desc.depthBias);
    rasterization.depthBiasSlopeFactor = desc.slopeScaledDepthBias;
    rasterization.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo& multisample = bp.multisample =
        VkStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = samples;
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;

    // The read and write masks are shared by both faces, while the operations and the compare
    // function come from each face's own description.
    auto stencilState = [](const RenderStencilOpDesc& face, uint8_t readMask, uint8_t writeMask) {
        VkStencilOpState state {};
        state.failOp = ToVk(face.failOp);
        state.passOp = ToVk(face.passOp);
        state.depthFailOp = ToVk(face.depthFailOp);
        state.compareOp = ToVk(face.stencilFunction);
        state.compareMask = readMask;
        state.writeMask = writeMask;
        return state;
    };
    // Takes the converted state together with its source, so that an error can report the original
    // code. The chain ends at the first unknown one.
    auto stencilKnown = [&](const VkStencilOpState& state, const RenderStencilOpDesc& face) {
        return CheckCode(state.failOp, VK_STENCIL_OP_MAX_ENUM, "stencil operation", face.failOp, error) &&
               CheckCode(state.passOp, VK_STENCIL_OP_MAX_ENUM, "stencil operation", face.passOp, error) &&
               CheckCode(state.depthFailOp, VK_STENCIL_OP_MAX_ENUM, "stencil operation", face.depthFailOp, error) &&
               CheckCode(state.compareOp, VK_COMPARE_OP_MAX_ENUM, "stencil function", face.stencilFunction, error);
    };
    VkPipelineDepthStencilStateCreateInfo& depthStencil = bp.depthStencil =
        VkStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    depthStencil.depthTestEnable = desc.depthEnabled;
    // Depth writes follow the depth test: a description that asks for writes with the test off
    // gets neither.
    depthStencil.depthWriteEnable = desc.depthEnabled && desc.depthWriteEnabled;
    depthStencil.depthCompareOp = ToVk(desc.depthFunction);
    depthStencil.stencilTestEnable = desc.stencilEnabled;
    depthStencil.front = stencilState(desc.stencilFrontFace, desc.stencilReadMask, desc.stencilWriteMask);
    depthStencil.back = stencilState(desc.stencilBackFace, desc.stencilReadMask, desc.stencilWriteMask);
    depthStencil.maxDepthBounds = 1.0f;

    // The fixed-function codes are converted first and judged together here, before anything is
    // created. Codes of a disabled depth or stencil test are checked as well, so an unknown value
    // is refused even if it would have no effect.
    bool known =
        CheckCode(inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_MAX_ENUM, "topology", desc.primitiveTopology, error) &&
        CheckCode(rasterization.cullMode, VkCullModeFlags(VK_CULL_MODE_FLAG_BITS_MAX_ENUM), "cull mode", desc.cullMode,
                  error) &&
        CheckCode(depthStencil.depthCompareOp, VK_COMPARE_OP_MAX_ENUM, "depth function", desc.depthFunction, error) &&
        stencilKnown(depthStencil.front, desc.stencilFrontFace) &&
        stencilKnown(depthStencil.back, desc.stencilBackFace);
    if (!known) return nullptr;

    auto& blends = bp.blends;
    auto& colorFormats = bp.colorFormats;
    if (!ColorTargets(device, desc, blends, colorFormats, error)) return nullptr;
    VkPipelineColorBlendStateCreateInfo& colorBlend = bp.colorBlend =
        VkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    // Must equal the attachment count of the rendering information below; both are taken from
    // renderTargetCount.
    colorBlend.attachmentCount = desc.renderTargetCount;
    colorBlend.pAttachments = blends;

    auto& dynamicStates = bp.dynamicStates;
    dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    // Declared dynamic only on request: a pipeline with this state ignores its static bias values
    // and needs them set in the command buffer before it draws.
    if (desc.dynamicDepthBiasEnabled) dynamicStates.push_back(VK_DYNAMIC_STATE_DEPTH_BIAS);
    VkPipelineDynamicStateCreateInfo& dynamicState = bp.dynamicState =
        VkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamicState.dynamicStateCount = static_cast<uint32_t>(dynamicStates.size());
    dynamicState.pDynamicStates = dynamicStates.data();

    // Takes the place of a render pass under dynamic rendering: the pipeline learns its attachment
    // formats from this structure, chained through pNext below.
    VkPipelineRenderingCreateInfo& rendering = bp.rendering =
        VkStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = desc.renderTargetCount;
    rendering.pColorAttachmentFormats = colorFormats;
    // UNKNOWN means that there is no depth target and skips the checks. Otherwise the format must
    // both be a depth format and be usable by the device as a depth-stencil attachment.
    if (desc.depthTargetFormat != RenderFormat::UNKNOWN) {
        VkFormat depthFormat = ToVk(desc.depthTargetFormat);
        if (!RenderFormatIsDepth(desc.depthTargetFormat) ||
            !FormatHas(device, depthFormat, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
            Error::SetFmt(error, "depth target format {} is not a depth format of the device",
                          static_cast<uint32_t>(desc.depthTargetFormat));
            return nullptr;
        }
        rendering.depthAttachmentFormat = depthFormat;
        // Vulkan wants the depth and stencil formats to be equal when both are given, so a
        // combined format is named twice.
        if (RenderFormatHasStencil(desc.depthTargetFormat)) rendering.stencilAttachmentFormat = depthFormat;
    }

    VkGraphicsPipelineCreateInfo& info = bp.info =
        VkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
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
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkResult result = vkCreateGraphicsPipelines(device->vk, device->pipelineCache, 1, &info, nullptr, &pipeline);
    if (!VkOk(result, "vkCreateGraphicsPipelines", error)) return nullptr;
    // Kept to make copies per sampling state, where the device wants them
    // and every stage's code was kept.
    const bool copies = device->samplingStatePipelines &&
                        std::all_of(bp.code, bp.code + stages.size(), [](const auto& c) { return c != nullptr; });
    if (copies) {
        // Collected once at creation as the union over all stages, so asking for sampledBindings()
        // later costs no scan of the code.
        for (size_t i = 0; i < stages.size(); ++i) bp.sampledBindings |= ReadBindings(*bp.code[i]);
    }
    // Without copies the blueprint is freed here, and the missing pointer is what makes
    // forSamplingState() return the pipeline itself from then on.
    return std::make_unique<VulkanPipeline>(device, pipeline, copies ? std::move(blueprint) : nullptr);
}

} // namespace

std::unique_ptr<VulkanPipeline> VulkanPipeline::create(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc,
                                                       Error* error) {
    auto pipeline = MakePipeline(device, desc, error);
    // Every null return of MakePipeline passes through here, so the messages inside it leave out
    // what was being made.
    if (!pipeline) Error::AddPrefix(error, "Graphics pipeline: ");
    return pipeline;
}

VulkanPipeline::VulkanPipeline(VulkanDevice* device, VkPipeline vk, std::unique_ptr<VulkanPipelineBlueprint> blueprint)
    : device(device), vk(vk), blueprint(std::move(blueprint)) {
}

VulkanPipeline::~VulkanPipeline() {
    // Starts at 1 because the first entry, if there is one, holds `vk` itself, which is destroyed
    // below. With an empty list the loop does not run.
    for (size_t i = 1; i < copies.size(); ++i) vkDestroyPipeline(device->vk, copies[i].second, nullptr);
    vkDestroyPipeline(device->vk, vk, nullptr);
}

uint32_t VulkanPipeline::sampledBindings() const {
    // A result of 0 can mean that the stages read no tracked binding or that no copies are made of
    // this pipeline; in both cases there is nothing to tell sampling states apart by.
    return blueprint ? blueprint->sampledBindings : 0;
}

// Returns the pipeline for a sampling state, building and keeping a copy for each new signature.
// Whatever goes wrong, the caller gets a usable handle, at worst the original. The handles belong
// to this object, so the caller must not destroy them.
VkPipeline VulkanPipeline::forSamplingState(uint64_t signature, VkPipelineLayout layout) const {
    if (!blueprint) return vk;
    // Held through the creation of a copy, so two threads asking for the same new signature cannot
    // both build it. The method is const but changes the list, which is why it needs the lock.
    std::lock_guard lock(copiesMutex);
    // The first signature to arrive adopts the original pipeline, so nothing extra is built for
    // it. For signatures 7, 9, 7 the calls return the original, a new copy, and the original
    // again.
    if (copies.empty()) copies.emplace_back(signature, vk);
    for (const auto& [state, pipeline] : copies) {
        if (state == signature) return pipeline;
    }
    // Comes after the search, so copies made before a failure are still found. Only new signatures
    // fall back to the original, without another attempt.
    if (copyFailed) return vk;
    // The same pipeline again, from modules of the kept code (the caller's
    // shaders may be gone by now).
    VulkanPipelineBlueprint& bp = *blueprint;
    // A local copy of the stage records, so that the new module handles do not overwrite the
    // blueprint. The entry point names and specialization data they point to still live in the
    // blueprint.
    std::vector<VkPipelineShaderStageCreateInfo> stages = bp.stages;
    std::vector<VkShaderModule> modules;
    VkResult result = VK_SUCCESS;
    // Stops at the first module that cannot be created. The successful ones are listed in
    // `modules`, so the cleanup below destroys exactly what was made.
    for (size_t i = 0; i < stages.size() && result == VK_SUCCESS; ++i) {
        VkShaderModuleCreateInfo moduleInfo =
            VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        moduleInfo.codeSize = bp.code[i]->size() * sizeof(uint32_t);
        moduleInfo.pCode = bp.code[i]->data();
        VkShaderModule module = VK_NULL_HANDLE;
        result = vkCreateShaderModule(device->vk, &moduleInfo, nullptr, &module);
        if (result == VK_SUCCESS) modules.push_back(module);
        stages[i].module = module;
    }
    VkPipeline copy = VK_NULL_HANDLE;
    const char* call = "vkCreateShaderModule";
    if (result == VK_SUCCESS) {
        // Copies the top-level structure alone. Its pointers still lead to the fixed-function
        // state in the blueprint; the stages and the layout are the two things replaced.
        VkGraphicsPipelineCreateInfo info = bp.info;
        info.pStages = stages.data();
        info.layout = layout;
        call = "vkCreateGraphicsPipelines";
        result = vkCreateGraphicsPipelines(device->vk, device->pipelineCache, 1, &info, nullptr, &copy);
    }
    // Modules are needed only while the pipeline is being created, so they can go right after the
    // call, whether it succeeded or not.
    for (VkShaderModule module : modules) vkDestroyShaderModule(device->vk, module, nullptr);
    if (result != VK_SUCCESS) {
        // Remembered for the life of the pipeline, so a failure is logged once instead of at every
        // draw and is not retried.
        copyFailed = true;
        LogError("VulkanPipeline",
                 "A copy of a pipeline for another sampling state could not be made ({} gave {}); "
                 "its draws use the pipeline itself",
                 call, VkResultName(result));
        return vk;
    }
    // Kept under its signature for later calls; from here the destructor is responsible for it.
    copies.emplace_back(signature, copy);
    return copy;
}

} // namespace plume
