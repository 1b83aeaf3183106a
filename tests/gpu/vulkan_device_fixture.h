// The host device brought up on Mesa's software Vulkan driver in an Xvfb
// window with the program's validation switch on: every validation line
// fails the test. Helpers run a list on the graphics queue, read textures
// back and keep the records a test made until the device goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "device_layers.h"
#include "frame_player.h"
#include "gpu/device_pipelines.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "shader/hlsl_compiler.h"
#include "support/guest_heaps.h"
#include "support/log_capture.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kValidation = false; // the layer's own locks confuse ThreadSanitizer
#else
constexpr bool kValidation = true;
#endif

constexpr uint32_t kA8R8G8B8 = 0x06;
constexpr uint32_t kLinD24S8 = 0x2E;

using namespace plume;

class VulkanDeviceTest : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run on an X server)";
        savedAspect = Config::AspectRatio.Value;
        savedBrightness = Config::Brightness.Value;
        setenv(kValidationEnvironmentVariable, kValidation ? "1" : "0", 1);
        bool up = false;
        InstallDeviceLayers();
        log += CaptureLog([&] { up = CreateHostDevice(nullptr, false); });
        ASSERT_TRUE(up) << log;
        compiler = CreateHlslCompiler();
    }

    void TearDown() override {
        if (!HostDevice) return;
        log += CaptureLog([&] {
            player.Finish();
            player = {};
            list.reset();
            fence.reset();
            for (GuestTexture* texture : textures) DestroyGuestTexture(texture);
            for (GuestSurface* surface : surfaces) DestroySurfaceContents(surface);
            DestroyHostDevice();
        });
        unsetenv(kValidationEnvironmentVariable);
        Config::AspectRatio.Value = savedAspect;
        Config::Brightness.Value = savedBrightness;
        if (kValidation) {
            EXPECT_NE(log.find("[CreateHostDevice] Graphics validation is on\n"), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("[Validation]"), std::string::npos) << log;
        // Failures inside a captured stretch were written into the log.
        if (HasFailure()) std::cout << log;
        EXPECT_EQ(log.find("could not be"), std::string::npos) << log;
    }

    // Submits a list recorded by `record` on the graphics queue and waits.
    void Run(const std::function<void(RenderCommandList*)>& record) {
        GraphicsDevice& gpu = *HostDevice;
        if (!list) list = gpu.graphicsQueue->createCommandList();
        if (!fence) fence = gpu.device->createCommandFence();
        list->begin();
        record(list.get());
        list->end();
        gpu.graphicsQueue->executeCommandLists(list.get(), fence.get());
        gpu.graphicsQueue->waitForCommandFence(fence.get());
    }

    // Mip 0 of a 2D texture of 4-byte texels, read back.
    std::vector<uint32_t> ReadBack(const RenderTexture* texture) {
        std::vector<uint8_t> bytes = ReadBackBytes(texture, 0, 0);
        std::vector<uint32_t> texels(bytes.size() / 4);
        std::memcpy(texels.data(), bytes.data(), bytes.size());
        return texels;
    }

    // One level of one layer, its rows packed (a row of a block format is a
    // row of 4x4 blocks), left in shader-read layout.
    std::vector<uint8_t> ReadBackBytes(const RenderTexture* texture, uint32_t level, uint32_t layer) {
        const RenderTextureDesc& desc = texture->getDesc();
        const uint32_t width = std::max(desc.width >> level, 1u), height = std::max(desc.height >> level, 1u);
        const bool blocks = RenderFormatIsBlockCompressed(desc.format);
        const uint32_t rowBytes = blocks ? (width + 3) / 4 * RenderFormatElementSize(desc.format)
                                         : width * RenderFormatElementSize(desc.format);
        const uint32_t rows = blocks ? (height + 3) / 4 : height;
        auto buffer = HostDevice->device->createBuffer(RenderBufferDesc::ReadbackBuffer(uint64_t(rowBytes) * rows));
        Run([&](RenderCommandList* l) {
            l->barriers(RenderBarrierStage::COPY, {texture, RenderTextureLayout::COPY_SOURCE});
            RenderTextureFootprint footprint {0, desc.format, width, height, 1, blocks ? (width + 3) / 4 * 4 : width};
            l->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(buffer.get(), footprint),
                                 RenderTextureCopyLocation::Subresource(texture, level, layer));
            l->barriers(RenderBarrierStage::GRAPHICS, {texture, RenderTextureLayout::SHADER_READ});
        });
        std::vector<uint8_t> bytes(size_t(rowBytes) * rows);
        std::memcpy(bytes.data(), buffer->map(), bytes.size());
        return bytes;
    }

    // Viewport and scissor over the whole `width` x `height` target, the game
    // layout with its texture and sampler tables, `pipeline` and the shared
    // constants `shared` (b2): what a draw of the game layout needs.
    static void BindGameLayout(RenderCommandList* l, const RenderPipeline* pipeline, uint32_t width, uint32_t height,
                               const RenderBuffer* shared) {
        GraphicsDevice& gpu = *HostDevice;
        l->setViewports(RenderViewport {0, 0, float(width), float(height), 0, 1});
        l->setScissors(RenderRect {0, 0, int32_t(width), int32_t(height)});
        l->setGraphicsPipelineLayout(gpu.pipelineLayout.get());
        l->setPipeline(pipeline);
        for (uint32_t set = 0; set < 3; ++set) l->setGraphicsDescriptorSet(gpu.textureSet.get(), set);
        l->setGraphicsDescriptorSet(gpu.samplerSet.get(), 3);
        l->setGraphicsRootDescriptor(shared, kSharedConstantsRoot);
    }

    std::unique_ptr<RenderFramebuffer> Framebuffer(const RenderTexture* texture) {
        return frame_player::Player::Framebuffer(texture);
    }

    // Records the test made, whose textures go before the device.
    GuestTexture* Track(GuestTexture* texture) {
        textures.push_back(texture);
        return texture;
    }
    GuestSurface* Track(GuestSurface* surface) {
        surfaces.push_back(surface);
        return surface;
    }

    std::vector<GuestTexture*> textures;
    std::vector<GuestSurface*> surfaces;
    std::string log;
    frame_player::Player player;
    std::unique_ptr<HlslCompiler> compiler;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    EAspectRatio savedAspect {};
    float savedBrightness = 0.5f;
};

// One 8-bit channel of a texel read back.
inline uint32_t Channel(uint32_t texel, int shift) {
    return (texel >> shift) & 0xFF;
}

// An R8G8B8A8 texel.
inline uint32_t Rgba8(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

} // namespace
