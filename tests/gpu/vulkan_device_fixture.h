// The host device brought up on Mesa's software Vulkan driver in a window
// under Xvfb, with the validation layer on through the program's own switch:
// any validation line fails the test. Shared by the device's and the UI
// pipelines' tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>

#include "frame_player.h"
#include "gpu/guest_resource_creation.h"
#include "runtime/guest_heap.h"
#include "shader/hlsl_compiler.h"
#include "support/guest_heaps.h"
#include "support/log_capture.h"

#if defined(__SANITIZE_THREAD__)
constexpr bool kValidation = false; // the layer's own locks confuse ThreadSanitizer
#else
constexpr bool kValidation = true;
#endif

class VulkanDeviceTest : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        savedAspect = Config::AspectRatio.Value;
        savedBrightness = Config::Brightness.Value;
        setenv(kValidationEnvironmentVariable, kValidation ? "1" : "0", 1);
        bool up = false;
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
    void Run(const std::function<void(plume::RenderCommandList*)>& record) {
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
    std::vector<uint32_t> ReadBack(const plume::RenderTexture* texture) {
        const plume::RenderTextureDesc& desc = texture->getDesc();
        auto buffer = HostDevice->device->createBuffer(
            plume::RenderBufferDesc::ReadbackBuffer(uint64_t(desc.width) * desc.height * 4));
        Run([&](plume::RenderCommandList* l) {
            l->barriers(plume::RenderBarrierStage::COPY, {texture, plume::RenderTextureLayout::COPY_SOURCE});
            plume::RenderTextureFootprint footprint {0, desc.format, desc.width, desc.height, 1, desc.width};
            l->copyTextureRegion(plume::RenderTextureCopyLocation::PlacedFootprint(buffer.get(), footprint),
                                 plume::RenderTextureCopyLocation::Subresource(texture));
            l->barriers(plume::RenderBarrierStage::GRAPHICS, {texture, plume::RenderTextureLayout::SHADER_READ});
        });
        std::vector<uint32_t> texels(size_t(desc.width) * desc.height);
        std::memcpy(texels.data(), buffer->map(), texels.size() * 4);
        return texels;
    }

    std::unique_ptr<plume::RenderFramebuffer> Framebuffer(const plume::RenderTexture* texture) {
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
    std::unique_ptr<plume::RenderCommandList> list;
    std::unique_ptr<plume::RenderCommandFence> fence;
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
