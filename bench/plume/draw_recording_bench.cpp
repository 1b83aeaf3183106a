// 10,000 small draws recorded through the kit, against the same draws
// recorded with raw Vulkan calls on the same device, pipelines and targets,
// in alternating chunks of one run. Three cases:
//   static              each draw changes 16 bytes of push constants; the
//                       texture and sampler come from descriptor tables by
//                       index and stay the same (pushed once)
//   texture_every_draw  each draw also names another of 64 textures by an
//                       index in its push constants: the kit resolves the
//                       index and pushes that one descriptor; raw Vulkan
//                       pushes the same descriptor by hand
//   game_mix            a texture change every draw, a pipeline change every
//                       16 draws and a render-target switch every 1,000
// Raw Vulkan makes exactly the pushes, binds and rendering begins the kit
// makes, so the ratio is the kit's own bookkeeping.
//
// Recording alone is measured first, before anything has been submitted in
// the process (the software rasteriser's threads are then idle and cannot
// disturb it); then recording with submission and the rasteriser's work.
// Reported (medians): ns per draw of each (`kit_ns`, `raw_ns`) and `ratio`
// (kit / raw). Run with VK_ICD_FILENAMES pointing at lavapipe.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>

#include "plume/render_interface.h"
#include "plume/vulkan/vulkan_backend.h"
#include "render_setup.h"
#include "support/compare_in_chunks.h"

using namespace plume;

namespace {

constexpr uint32_t kDraws = 10000;
constexpr uint32_t kSize = 64;
constexpr uint32_t kTextures = 64;
constexpr uint32_t kFirstTexture = 17; // descriptor index of the first texture
constexpr uint32_t kSamplerIndex = 3;
constexpr uint32_t kPipelineRun = 16; // draws between pipeline changes in game_mix
constexpr uint32_t kTargetRun = 1000; // draws between render-target switches in game_mix

enum class Case { kStatic, kTextureEveryDraw, kGameMix };

using DrawConstants = render_setup::QuadConstants;
constexpr uint32_t kDataBytes = offsetof(DrawConstants, textureIndex);    // what every draw pushes
constexpr uint32_t kTextureBytes = offsetof(DrawConstants, samplerIndex); // with the texture index

struct Context {
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<RenderDescriptorSet> textures, samplers;
    std::unique_ptr<RenderTexture> texture[kTextures];
    std::unique_ptr<RenderTexture> target[2];
    std::unique_ptr<RenderFramebuffer> framebuffer[2];
    std::unique_ptr<RenderSampler> sampler;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderShader> vs, ps;
    std::unique_ptr<RenderPipeline> pipeline[2];
    DrawConstants draws[kDraws];
    bool ready = false;
};

Context& GetContext() {
    static Context context;
    if (context.ready) return context;
    Context& c = context;
    c.renderInterface = VulkanInterfaceFactory();
    if (!c.renderInterface) return c;
    c.device = c.renderInterface->createDevice();
    c.queue = c.device->createCommandQueue(RenderCommandListType::DIRECT);
    c.list = c.queue->createCommandList();
    c.fence = c.device->createCommandFence();
    RenderDescriptorRange textureRange {RenderDescriptorRangeType::TEXTURE, 1024, 0};
    RenderDescriptorRange samplerRange {RenderDescriptorRangeType::SAMPLER, 16, 0};
    c.textures = c.device->createDescriptorSet({&textureRange, 1, true});
    c.samplers = c.device->createDescriptorSet({&samplerRange, 1, true});
    c.sampler = c.device->createSampler({});
    // The textures start in shader-read; the targets stay in colour-write
    // between the recordings.
    c.list->begin();
    for (uint32_t t = 0; t < kTextures; ++t) {
        c.texture[t] = c.device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
        c.list->barriers(RenderBarrierStage::GRAPHICS,
                         RenderTextureBarrier {c.texture[t].get(), RenderTextureLayout::SHADER_READ});
        c.textures->setTexture(kFirstTexture + t, c.texture[t].get(), RenderTextureLayout::SHADER_READ);
    }
    for (int t = 0; t < 2; ++t) {
        c.target[t] =
            c.device->createTexture(RenderTextureDesc::ColorTarget(kSize, kSize, RenderFormat::R8G8B8A8_UNORM));
        const RenderTexture* colors[] = {c.target[t].get()};
        c.framebuffer[t] = c.device->createFramebuffer({colors, 1});
        c.list->barriers(RenderBarrierStage::GRAPHICS,
                         RenderTextureBarrier {c.target[t].get(), RenderTextureLayout::COLOR_WRITE});
    }
    c.list->end();
    c.queue->executeCommandLists(c.list.get(), c.fence.get());
    c.queue->waitForCommandFence(c.fence.get());
    c.samplers->setSampler(kSamplerIndex, c.sampler.get());

    c.layout = render_setup::CreateIndexedQuadLayout(*c.device);
    auto compiler = CreateHlslCompiler();
    std::string errors;
    c.vs = render_setup::CreateShader(*c.device, *compiler, render_setup::kIndexedQuadShaders, "vs_6_0", "QuadVS",
                                      &errors);
    c.ps = render_setup::CreateShader(*c.device, *compiler, render_setup::kIndexedQuadShaders, "ps_6_0", "QuadPS",
                                      &errors);
    if (!c.layout || !c.vs || !c.ps) return c;
    // Two pipelines that differ in their blend state.
    for (int p = 0; p < 2; ++p) {
        RenderGraphicsPipelineDesc desc =
            render_setup::PipelineDesc(c.layout.get(), c.vs.get(), c.ps.get(), RenderFormat::R8G8B8A8_UNORM);
        desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_STRIP;
        if (p == 1) {
            desc.renderTargetBlend[0].blendEnabled = true;
            desc.renderTargetBlend[0].srcBlend = RenderBlend::SRC_ALPHA;
            desc.renderTargetBlend[0].dstBlend = RenderBlend::INV_SRC_ALPHA;
        }
        c.pipeline[p] = c.device->createGraphicsPipeline(desc);
        if (!c.pipeline[p]) return c;
    }
    for (uint32_t i = 0; i < kDraws; ++i) {
        c.draws[i] = {{-1.0f + float(i % 100) / 50.0f, -1.0f + float(i / 100) / 50.0f},
                      {0.02f, 0.02f},
                      kFirstTexture + i % kTextures,
                      kSamplerIndex};
    }
    c.ready = true;
    return c;
}

void SubmitAndWait(Context& c) {
    c.queue->executeCommandLists(c.list.get(), c.fence.get());
    c.queue->waitForCommandFence(c.fence.get());
}

// The kit: the calls a renderer makes.
void RecordKit(Context& c, Case what) {
    RenderCommandList& list = *c.list;
    list.begin();
    list.setViewports(RenderViewport {0, 0, float(kSize), float(kSize)});
    list.setScissors(RenderRect {0, 0, int32_t(kSize), int32_t(kSize)});
    list.setGraphicsPipelineLayout(c.layout.get());
    list.setGraphicsDescriptorSet(c.textures.get(), 0);
    list.setGraphicsDescriptorSet(c.samplers.get(), 1);
    list.setFramebuffer(c.framebuffer[0].get());
    list.setPipeline(c.pipeline[0].get());
    if (what == Case::kStatic) {
        list.setGraphicsPushConstants(0, &c.draws[0].textureIndex, offsetof(DrawConstants, textureIndex), 8);
        for (uint32_t i = 0; i < kDraws; ++i) {
            list.setGraphicsPushConstants(0, &c.draws[i], 0, kDataBytes);
            list.drawInstanced(4, 1, 0, 0);
        }
    } else {
        list.setGraphicsPushConstants(0, &c.draws[0].samplerIndex, offsetof(DrawConstants, samplerIndex), 4);
        const bool mix = what == Case::kGameMix;
        for (uint32_t i = 0; i < kDraws; ++i) {
            if (mix && i % kTargetRun == 0 && i) list.setFramebuffer(c.framebuffer[(i / kTargetRun) & 1].get());
            if (mix && i % kPipelineRun == 0 && i) list.setPipeline(c.pipeline[(i / kPipelineRun) & 1].get());
            list.setGraphicsPushConstants(0, &c.draws[i], 0, kTextureBytes);
            list.drawInstanced(4, 1, 0, 0);
        }
    }
    list.end();
}

// The same work in raw Vulkan calls on the kit's objects.
void RecordRaw(Context& c, Case what) {
    auto* device = static_cast<VulkanDevice*>(c.device.get());
    VkCommandBuffer cmd = static_cast<VulkanCommandList*>(c.list.get())->vk;
    auto* layout = static_cast<VulkanPipelineLayout*>(c.layout.get());
    VkPipeline pipelines[2] = {static_cast<VulkanPipeline*>(c.pipeline[0].get())->vk,
                               static_cast<VulkanPipeline*>(c.pipeline[1].get())->vk};
    vkResetCommandBuffer(cmd, 0);
    auto begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    VkViewport viewport {0, 0, float(kSize), float(kSize), 0, 1};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    VkRect2D scissor {{0, 0}, {kSize, kSize}};
    vkCmdSetScissor(cmd, 0, 1, &scissor);

    auto attachment = VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    auto rendering = VkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    rendering.renderArea = {{0, 0}, {kSize, kSize}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    auto beginRendering = [&](int target) {
        attachment.imageView = static_cast<VulkanFramebuffer*>(c.framebuffer[target].get())->colorViews[0];
        vkCmdBeginRendering(cmd, &rendering);
    };

    VkDescriptorImageInfo images[kTextures];
    for (uint32_t t = 0; t < kTextures; ++t) {
        images[t] = {VK_NULL_HANDLE, static_cast<VulkanTexture*>(c.texture[t].get())->defaultView,
                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    }
    VkDescriptorImageInfo samplerInfo {static_cast<VulkanSampler*>(c.sampler.get())->vk, VK_NULL_HANDLE,
                                       VK_IMAGE_LAYOUT_UNDEFINED};
    VkWriteDescriptorSet writes[2];
    for (int i = 0; i < 2; ++i) {
        writes[i] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[i].dstBinding = layout->pushBindings[i].binding;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = layout->pushBindings[i].type;
    }
    writes[0].pImageInfo = &images[c.draws[0].textureIndex - kFirstTexture];
    writes[1].pImageInfo = &samplerInfo;
    const VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

    beginRendering(0);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[0]);
    if (what == Case::kStatic) {
        vkCmdPushConstants(cmd, layout->vk, stages, offsetof(DrawConstants, textureIndex), 8, &c.draws[0].textureIndex);
        device->cmdPushDescriptorSet(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout->vk, 0, 2, writes);
        for (uint32_t i = 0; i < kDraws; ++i) {
            vkCmdPushConstants(cmd, layout->vk, stages, 0, kDataBytes, &c.draws[i]);
            vkCmdDraw(cmd, 4, 1, 0, 0);
        }
    } else {
        vkCmdPushConstants(cmd, layout->vk, stages, offsetof(DrawConstants, samplerIndex), 4, &c.draws[0].samplerIndex);
        device->cmdPushDescriptorSet(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout->vk, 0, 1, &writes[1]);
        const bool mix = what == Case::kGameMix;
        for (uint32_t i = 0; i < kDraws; ++i) {
            if (mix && i % kTargetRun == 0 && i) {
                vkCmdEndRendering(cmd);
                beginRendering((i / kTargetRun) & 1);
            }
            if (mix && i % kPipelineRun == 0 && i) {
                vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[(i / kPipelineRun) & 1]);
            }
            vkCmdPushConstants(cmd, layout->vk, stages, 0, kTextureBytes, &c.draws[i]);
            writes[0].pImageInfo = &images[c.draws[i].textureIndex - kFirstTexture];
            device->cmdPushDescriptorSet(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout->vk, 0, 1, &writes[0]);
            vkCmdDraw(cmd, 4, 1, 0, 0);
        }
    }
    vkCmdEndRendering(cmd);
    vkEndCommandBuffer(cmd);
}

// Recording alone, where the kit's own cost is not hidden by the rasteriser.
void RecordOnly(benchmark::State& state, Case what) {
    Context& c = GetContext();
    if (!c.ready) return state.SkipWithError("no Vulkan device");
    CompareInChunks(
        state, kDraws, "kit", [&] { return Seconds([&] { RecordKit(c, what); }); }, "raw",
        [&] { return Seconds([&] { RecordRaw(c, what); }); });
}

// Recorded, submitted and waited for: the rasteriser's work included.
void RecordAndSubmit(benchmark::State& state, Case what) {
    Context& c = GetContext();
    if (!c.ready) return state.SkipWithError("no Vulkan device");
    CompareInChunks(
        state, kDraws, "kit",
        [&] {
            return Seconds([&] {
                RecordKit(c, what);
                SubmitAndWait(c);
            });
        },
        "raw",
        [&] {
            return Seconds([&] {
                RecordRaw(c, what);
                SubmitAndWait(c);
            });
        });
}

} // namespace

int main(int argc, char** argv) {
    // Registration order is run order: every recording-only case before the
    // first submission.
    const std::pair<const char*, Case> cases[] = {
        {"static", Case::kStatic}, {"texture_every_draw", Case::kTextureEveryDraw}, {"game_mix", Case::kGameMix}};
    for (const auto& [name, what] : cases) {
        InChunks(benchmark::RegisterBenchmark((std::string("Draws/record_only/") + name).c_str(), RecordOnly, what),
                 200);
    }
    for (const auto& [name, what] : cases) {
        InChunks(benchmark::RegisterBenchmark((std::string("Draws/record_and_submit/") + name).c_str(), RecordAndSubmit,
                                              what),
                 30);
    }
    return RunRegisteredBenchmarks(argc, argv);
}
