// 10,000 small draws recorded and submitted through the kit, against the same
// draws recorded with raw Vulkan calls on the same device, pipeline and target,
// in alternating chunks of one run. Each draw changes 16 bytes of push
// constants; the texture and sampler come from descriptor tables by index (the
// kit pushes them once, the raw version pushes them once by hand). Reported:
// ns per draw of each and the ratio kit / raw, with the submission and the
// rasteriser's work, and for recording alone. Run with VK_ICD_FILENAMES
// pointing at lavapipe.
#include <benchmark/benchmark.h>

#include "plume/render_interface.h"
#include "plume/vulkan/vulkan_backend.h"
#include "render_setup.h"
#include "support/compare_in_chunks.h"

using namespace plume;

namespace {

constexpr uint32_t kDraws = 10000;
constexpr uint32_t kSize = 64;

constexpr const char* kShaders = R"(
struct Push { float2 offset; float2 scale; };
[[vk::push_constant]] ConstantBuffer<Push> g_Push;
Texture2D g_Texture : register(t0);
SamplerState g_Sampler : register(s0);
struct VSOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VSOut MainVS(uint id : SV_VertexID) {
    VSOut o;
    float2 corner = float2(id & 1, id >> 1);
    o.uv = corner;
    o.position = float4(g_Push.offset + corner * g_Push.scale, 0, 1);
    return o;
}
float4 MainPS(VSOut i) : SV_Target { return g_Texture.Sample(g_Sampler, i.uv) + float4(i.uv, 0, 1); }
)";

struct Context {
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<RenderDescriptorSet> textures, samplers;
    std::unique_ptr<RenderTexture> texture, target;
    std::unique_ptr<RenderSampler> sampler;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::unique_ptr<RenderShader> vs, ps;
    std::unique_ptr<RenderPipeline> pipeline;
    float push[kDraws][4];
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
    RenderDescriptorRange textureRange{RenderDescriptorRangeType::TEXTURE, 1024, 0};
    RenderDescriptorRange samplerRange{RenderDescriptorRangeType::SAMPLER, 16, 0};
    c.textures = c.device->createDescriptorSet({&textureRange, 1, true});
    c.samplers = c.device->createDescriptorSet({&samplerRange, 1, true});
    c.texture = c.device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    c.target = c.device->createTexture(RenderTextureDesc::ColorTarget(kSize, kSize, RenderFormat::R8G8B8A8_UNORM));
    c.sampler = c.device->createSampler({});
    const RenderTexture* colors[] = {c.target.get()};
    c.framebuffer = c.device->createFramebuffer({colors, 1});
    // Both textures start in shader-read (the target after a discard).
    c.list->begin();
    c.list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{c.texture.get(), RenderTextureLayout::SHADER_READ});
    c.list->end();
    c.queue->executeCommandLists(c.list.get(), c.fence.get());
    c.queue->waitForCommandFence(c.fence.get());
    c.textures->setTexture(17, c.texture.get(), RenderTextureLayout::SHADER_READ);
    c.samplers->setSampler(3, c.sampler.get());

    c.layout = render_setup::CreatePipelineLayout(
        *c.device, 32,
        {{RenderDescriptorRangeType::TEXTURE, 0, 0, RenderDescriptorIndexSource::PUSH_CONSTANT, 16},
         {RenderDescriptorRangeType::SAMPLER, 0, 1, RenderDescriptorIndexSource::PUSH_CONSTANT, 20}});
    auto compiler = CreateHlslCompiler();
    std::string errors;
    c.vs = render_setup::CreateShader(*c.device, *compiler, kShaders, "vs_6_0", "MainVS", &errors);
    c.ps = render_setup::CreateShader(*c.device, *compiler, kShaders, "ps_6_0", "MainPS", &errors);
    if (!c.layout || !c.vs || !c.ps) return c;
    RenderGraphicsPipelineDesc pipelineDesc =
        render_setup::PipelineDesc(c.layout.get(), c.vs.get(), c.ps.get(), RenderFormat::R8G8B8A8_UNORM);
    pipelineDesc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_STRIP;
    c.pipeline = c.device->createGraphicsPipeline(pipelineDesc);
    for (uint32_t i = 0; i < kDraws; ++i) {
        c.push[i][0] = -1.0f + float(i % 100) / 50.0f;
        c.push[i][1] = -1.0f + float(i / 100) / 50.0f;
        c.push[i][2] = c.push[i][3] = 0.02f;
    }
    c.ready = c.pipeline != nullptr;
    return c;
}

void SubmitAndWait(Context& c) {
    c.queue->executeCommandLists(c.list.get(), c.fence.get());
    c.queue->waitForCommandFence(c.fence.get());
}

// The kit: the calls a renderer makes.
void RecordKit(Context& c) {
    c.list->begin();
    c.list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{c.target.get(), RenderTextureLayout::COLOR_WRITE});
    c.list->setFramebuffer(c.framebuffer.get());
    c.list->setViewports(RenderViewport{0, 0, float(kSize), float(kSize)});
    c.list->setScissors(RenderRect{0, 0, int32_t(kSize), int32_t(kSize)});
    c.list->setGraphicsPipelineLayout(c.layout.get());
    c.list->setPipeline(c.pipeline.get());
    c.list->setGraphicsDescriptorSet(c.textures.get(), 0);
    c.list->setGraphicsDescriptorSet(c.samplers.get(), 1);
    const uint32_t indices[2] = {17, 3};
    c.list->setGraphicsPushConstants(0, indices, 16, 8);
    for (uint32_t i = 0; i < kDraws; ++i) {
        c.list->setGraphicsPushConstants(0, c.push[i], 0, 16);
        c.list->drawInstanced(4, 1, 0, 0);
    }
    c.list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{c.target.get(), RenderTextureLayout::SHADER_READ});
    c.list->end();
}

// The same work in raw Vulkan calls on the kit's objects.
void RecordRaw(Context& c) {
    auto* device = static_cast<VulkanDevice*>(c.device.get());
    VkCommandBuffer cmd = static_cast<VulkanCommandList*>(c.list.get())->vk;
    auto* layout = static_cast<VulkanPipelineLayout*>(c.layout.get());
    auto* target = static_cast<VulkanTexture*>(c.target.get());
    auto* texture = static_cast<VulkanTexture*>(c.texture.get());
    auto* framebuffer = static_cast<VulkanFramebuffer*>(c.framebuffer.get());
    vkResetCommandBuffer(cmd, 0);
    auto begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    auto barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = ToVk(target->layout, target->desc.format);
    barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = target->vk;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    auto attachment = VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    attachment.imageView = framebuffer->colorViews[0];
    attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    auto rendering = VkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    rendering.renderArea = {{0, 0}, {kSize, kSize}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    vkCmdBeginRendering(cmd, &rendering);
    VkViewport viewport{0, 0, float(kSize), float(kSize), 0, 1};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    VkRect2D scissor{{0, 0}, {kSize, kSize}};
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, static_cast<VulkanPipeline*>(c.pipeline.get())->vk);
    VkDescriptorImageInfo images[2] = {{VK_NULL_HANDLE, texture->defaultView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
                                       {static_cast<VulkanSampler*>(c.sampler.get())->vk, VK_NULL_HANDLE,
                                        VK_IMAGE_LAYOUT_UNDEFINED}};
    VkWriteDescriptorSet writes[2];
    for (int i = 0; i < 2; ++i) {
        writes[i] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[i].dstBinding = layout->pushBindings[i].binding;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = layout->pushBindings[i].type;
        writes[i].pImageInfo = &images[i];
    }
    device->cmdPushDescriptorSet(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout->vk, 0, 2, writes);
    VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    const uint32_t indices[2] = {17, 3};
    vkCmdPushConstants(cmd, layout->vk, stages, 16, 8, indices);
    for (uint32_t i = 0; i < kDraws; ++i) {
        vkCmdPushConstants(cmd, layout->vk, stages, 0, 16, c.push[i]);
        vkCmdDraw(cmd, 4, 1, 0, 0);
    }
    vkCmdEndRendering(cmd);
    barrier.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    target->layout = RenderTextureLayout::SHADER_READ;
    vkEndCommandBuffer(cmd);
}

// Recorded, submitted and waited for: the rasteriser's work included.
void KitAgainstRawVulkan(benchmark::State& state) {
    Context& c = GetContext();
    if (!c.ready) return state.SkipWithError("no Vulkan device");
    CompareInChunks(
        state, kDraws, "kit",
        [&] {
            return Seconds([&] {
                RecordKit(c);
                SubmitAndWait(c);
            });
        },
        "raw",
        [&] {
            return Seconds([&] {
                RecordRaw(c);
                SubmitAndWait(c);
            });
        });
}

// Recording alone, where the kit's own cost is not hidden by the rasteriser.
void KitAgainstRawVulkanRecordOnly(benchmark::State& state) {
    Context& c = GetContext();
    if (!c.ready) return state.SkipWithError("no Vulkan device");
    CompareInChunks(
        state, kDraws, "kit", [&] { return Seconds([&] { RecordKit(c); }); }, "raw",
        [&] { return Seconds([&] { RecordRaw(c); }); });
    SubmitAndWait(c);
}

BENCHMARK(KitAgainstRawVulkan)->Name("Draws/record_and_submit")->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(KitAgainstRawVulkanRecordOnly)->Name("Draws/record_only")->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
