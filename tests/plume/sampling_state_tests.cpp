// Pipelines per sampling state on Mesa's software driver: one pipeline drawn
// with textures the driver compiles different shader variants for, started
// twice with one shader cache of its own. The second start must find every
// variant in the cache (the driver writes a file per variant it compiles),
// and both draw the same texels.
#include <filesystem>

#include "plume/vulkan/vulkan_backend.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "vulkan_fixture.h"

using namespace plume;

namespace {

constexpr uint32_t kRed = Rgba(255, 0, 0, 255);
constexpr uint32_t kGreen = Rgba(0, 255, 0, 255);
constexpr uint32_t kTargetSize = 8;

// The indexed quad, sampling under a condition on the pixel's coordinates
// that every pixel meets: the driver's first compilation of a shader with a
// branch changes the form it keys the shader's later variants by.
constexpr const char* kBranchingQuadShaders = R"(
struct Push { float2 offset; float2 scale; uint textureIndex; uint samplerIndex; };
[[vk::push_constant]] ConstantBuffer<Push> g_Push;
Texture2D g_Texture : register(t0);
SamplerState g_Sampler : register(s0);
struct VSOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
VSOut QuadVS(uint id : SV_VertexID) {
    VSOut o;
    float2 corner = float2(id & 1, id >> 1);
    o.uv = corner;
    o.position = float4(g_Push.offset + corner * g_Push.scale, 0, 1);
    return o;
}
float4 QuadPS(VSOut i) : SV_Target {
    float4 c = float4(0, 0, 0, 0);
    if (i.uv.x <= 2) c = g_Texture.SampleLevel(g_Sampler, i.uv, 0);
    return c;
}
)";

struct Start {
    std::vector<uint32_t> pixels;      // the target after the two draws
    std::vector<std::string> problems; // validation warnings and errors, failures
    bool perSamplingState = false;     // what the device chose
};

// One start of a device with the shader cache in `cacheFolder`: the left
// half of the target from a 4x4 red texture, the right half from a 3x5 green
// one (a side that is not a power of two gives the driver another variant),
// both through one pipeline. `allowPerSamplingState` false makes the device
// draw as a driver without the fault would.
Start DrawOnce(const std::filesystem::path& cacheFolder, bool allowPerSamplingState) {
    Start start;
    ScopedEnv cache("MESA_SHADER_CACHE_DIR", cacheFolder.c_str());
    std::mutex problemsMutex;
    RenderInterfaceDesc interfaceDesc;
    interfaceDesc.validation = kUseValidationLayer;
    interfaceDesc.debugCallback = [&](RenderDebugSeverity severity, const char* message) {
        std::lock_guard lock(problemsMutex);
        if (severity >= RenderDebugSeverity::WARNING) start.problems.emplace_back(message);
    };
    auto fail = [&](const std::string& what) {
        start.problems.push_back(what);
        return start;
    };
    auto renderInterface = VulkanInterfaceFactory(interfaceDesc);
    if (!renderInterface) return fail("no Vulkan device (set VK_ICD_FILENAMES to lavapipe)");
    auto device = renderInterface->createDevice();
    if (!device) return fail("no device");
    auto* vulkanDevice = static_cast<VulkanDevice*>(device.get());
    start.perSamplingState = vulkanDevice->samplingStatePipelines;
    vulkanDevice->samplingStatePipelines = vulkanDevice->samplingStatePipelines && allowPerSamplingState;
    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto list = queue ? queue->createCommandList() : nullptr;
    auto fence = device->createCommandFence();
    auto compiler = CreateHlslCompiler();
    if (!list || !fence || !compiler) return fail("no command list, fence or compiler");

    std::string errors;
    auto vs = render_setup::CreateShader(*device, *compiler, kBranchingQuadShaders, "vs_6_0", "QuadVS", &errors);
    auto ps = render_setup::CreateShader(*device, *compiler, kBranchingQuadShaders, "ps_6_0", "QuadPS", &errors);
    auto layout = render_setup::CreateIndexedQuadLayout(*device);
    if (!vs || !ps || !layout) return fail("shaders or layout: " + errors);
    RenderGraphicsPipelineDesc pipelineDesc =
        render_setup::PipelineDesc(layout.get(), vs.get(), ps.get(), RenderFormat::R8G8B8A8_UNORM);
    pipelineDesc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_STRIP;
    auto pipeline = device->createGraphicsPipeline(pipelineDesc);

    RenderDescriptorRange textureRange {RenderDescriptorRangeType::TEXTURE, 2, 0};
    RenderDescriptorRange samplerRange {RenderDescriptorRangeType::SAMPLER, 1, 0};
    auto textureSet = device->createDescriptorSet({&textureRange, 1, true});
    auto samplerSet = device->createDescriptorSet({&samplerRange, 1, true});
    RenderSamplerDesc point;
    point.minFilter = point.magFilter = RenderFilter::NEAREST;
    point.mipmapMode = RenderMipmapMode::NEAREST;
    point.addressU = point.addressV = point.addressW = RenderTextureAddressMode::CLAMP;
    auto sampler = device->createSampler(point);
    auto target =
        device->createTexture(RenderTextureDesc::ColorTarget(kTargetSize, kTargetSize, RenderFormat::R8G8B8A8_UNORM));
    if (!pipeline || !textureSet || !samplerSet || !sampler || !target) return fail("pipeline or resources");
    const RenderTexture* colors[] = {target.get()};
    auto framebuffer = device->createFramebuffer({colors, 1});
    samplerSet->setSampler(0, sampler.get());

    // Both textures filled from one upload buffer, rows 64 texels apart.
    const struct { uint32_t width, height, colour; } kTextures[2] = {{4, 4, kRed}, {3, 5, kGreen}};
    constexpr uint32_t kRowTexels = 64, kRows = 5;
    std::unique_ptr<RenderTexture> textures[2];
    auto upload = device->createBuffer(RenderBufferDesc::UploadBuffer(2 * kRowTexels * kRows * 4));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(kRowTexels * kTargetSize * 4));
    if (!framebuffer || !upload || !readback) return fail("framebuffer or buffers");
    auto* texels = static_cast<uint32_t*>(upload->map());
    list->begin();
    for (uint32_t t = 0; t < 2; ++t) {
        textures[t] = device->createTexture(
            RenderTextureDesc::Texture2D(kTextures[t].width, kTextures[t].height, 1, RenderFormat::R8G8B8A8_UNORM));
        if (!textures[t]) return fail("texture");
        std::fill_n(texels + t * kRowTexels * kRows, kRowTexels * kRows, kTextures[t].colour);
        list->barriers(RenderBarrierStage::COPY,
                       RenderTextureBarrier {textures[t].get(), RenderTextureLayout::COPY_DEST});
        RenderTextureFootprint footprint {t * kRowTexels * kRows * 4,
                                          RenderFormat::R8G8B8A8_UNORM,
                                          kTextures[t].width,
                                          kTextures[t].height,
                                          1,
                                          kRowTexels};
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(textures[t].get()),
                                RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint));
        list->barriers(RenderBarrierStage::GRAPHICS,
                       RenderTextureBarrier {textures[t].get(), RenderTextureLayout::SHADER_READ});
        textureSet->setTexture(t, textures[t].get(), RenderTextureLayout::SHADER_READ);
    }
    upload->unmap();

    list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier {target.get(), RenderTextureLayout::COLOR_WRITE});
    list->setGraphicsPipelineLayout(layout.get());
    list->setGraphicsDescriptorSet(textureSet.get(), 0);
    list->setGraphicsDescriptorSet(samplerSet.get(), 1);
    list->setViewports(RenderViewport {0, 0, float(kTargetSize), float(kTargetSize)});
    list->setScissors(RenderRect {0, 0, int32_t(kTargetSize), int32_t(kTargetSize)});
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor {0, 0, 0, 0});
    list->setPipeline(pipeline.get());
    for (uint32_t t = 0; t < 2; ++t) {
        render_setup::QuadConstants push {{-1.0f + float(t), -1.0f}, {1, 2}, t, 0};
        list->setGraphicsPushConstants(0, &push);
        list->drawInstanced(4, 1, 0, 0);
    }
    list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier {target.get(), RenderTextureLayout::COPY_SOURCE});
    RenderTextureFootprint footprint {0, RenderFormat::R8G8B8A8_UNORM, kTargetSize, kTargetSize, 1, kRowTexels};
    list->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                            RenderTextureCopyLocation::Subresource(target.get()));
    list->end();
    queue->executeCommandLists(list.get(), fence.get());
    queue->waitForCommandFence(fence.get());
    auto* mapped = static_cast<const uint32_t*>(readback->map());
    for (uint32_t y = 0; y < kTargetSize; ++y) {
        start.pixels.insert(start.pixels.end(), mapped + y * kRowTexels, mapped + y * kRowTexels + kTargetSize);
    }
    readback->unmap();
    device->waitIdle();
    // Everything goes before the interface, whose end lets the driver finish
    // writing its cache.
    return start;
}

size_t CacheFiles(const std::filesystem::path& folder) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != "index") ++files;
    }
    return files;
}

void ExpectHalves(const Start& start) {
    ASSERT_EQ(start.pixels.size(), size_t(kTargetSize) * kTargetSize);
    for (uint32_t y = 0; y < kTargetSize; ++y) {
        for (uint32_t x = 0; x < kTargetSize; ++x) {
            ASSERT_EQ(start.pixels[y * kTargetSize + x], x < kTargetSize / 2 ? kRed : kGreen)
                << "pixel " << x << "," << y;
        }
    }
}

// Two starts in one fresh cache: the files after each.
std::pair<size_t, size_t> TwoStarts(bool allowPerSamplingState, Start* first, Start* second) {
    TempDir cache("tw-sampling-state-cache");
    *first = DrawOnce(cache.path(), allowPerSamplingState);
    const size_t afterFirst = CacheFiles(cache.path());
    *second = DrawOnce(cache.path(), allowPerSamplingState);
    return {afterFirst, CacheFiles(cache.path())};
}

} // namespace

TEST(SamplingStatePipelines, ASecondStartInTheSameShaderCacheCompilesNothing) {
    Start first, second;
    auto [afterFirst, afterSecond] = TwoStarts(true, &first, &second);
    for (const Start* start : {&first, &second}) {
        for (const std::string& problem : start->problems) ADD_FAILURE() << problem;
        ASSERT_TRUE(start->perSamplingState) << "the software driver makes pipelines per sampling state";
        ExpectHalves(*start);
    }
    EXPECT_GT(afterFirst, 0u) << "the driver wrote no shader cache";
    EXPECT_EQ(afterSecond, afterFirst) << "the second start compiled shader variants again";
}

// The fault the pipelines per sampling state avoid, shown on the same draws:
// with one pipeline for both textures the second start compiles again. (When
// a driver update stops doing so, the copies are no longer needed.)
TEST(SamplingStatePipelines, OnePipelineForBothTexturesCompilesAgainInTheSecondStart) {
    Start first, second;
    auto [afterFirst, afterSecond] = TwoStarts(false, &first, &second);
    for (const Start* start : {&first, &second}) {
        for (const std::string& problem : start->problems) ADD_FAILURE() << problem;
        ExpectHalves(*start);
    }
    EXPECT_GT(afterSecond, afterFirst) << "the driver keyed the second variant alike in both starts";
}
