// Test fixture: a Vulkan device on the software rasteriser with the validation
// layer on. Every validation warning or error fails the test that caused it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plume/render_interface.h"
#include "render_setup.h"
#include "shader/hlsl_compiler.h"

// ThreadSanitizer sees the validation layer's own locks without the layer
// being built for it and reports lock-order cycles inside it; those builds
// check threads, the ordinary builds check API use.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kUseValidationLayer = false;
#else
inline constexpr bool kUseValidationLayer = true;
#endif

class VulkanFixture : public ::testing::Test {
protected:
    void SetUp() override {
        plume::RenderInterfaceDesc desc;
        desc.validation = kUseValidationLayer;
        desc.debugCallback = [this](plume::RenderDebugSeverity severity, const char* message) {
            std::lock_guard lock(messagesMutex);
            if (severity >= plume::RenderDebugSeverity::WARNING) {
                problems.emplace_back(message);
            } else if (std::strstr(message, "VK_LAYER_KHRONOS_validation")) {
                validationLayerSeen = true;
            }
        };
        renderInterface = plume::VulkanInterfaceFactory(desc);
        ASSERT_NE(renderInterface, nullptr) << "no Vulkan device (set VK_ICD_FILENAMES to lavapipe)";
        device = renderInterface->createDevice();
        ASSERT_NE(device, nullptr);
        queue = device->createCommandQueue(plume::RenderCommandListType::DIRECT);
        commandList = queue->createCommandList();
        fence = device->createCommandFence();
        ASSERT_TRUE(queue && commandList && fence);
        compiler = CreateHlslCompiler();
        ASSERT_NE(compiler, nullptr);
    }

    void TearDown() override {
        if (device) device->waitIdle();
        commandList.reset();
        fence.reset();
        queue.reset();
        device.reset();
        renderInterface.reset();
        std::lock_guard lock(messagesMutex);
        if (kUseValidationLayer) {
            EXPECT_TRUE(validationLayerSeen) << "the validation layer did not load";
        }
        for (const std::string& problem : problems) ADD_FAILURE() << "validation: " << problem;
    }

    // Submits the command list and waits for it.
    void SubmitAndWait() {
        queue->executeCommandLists(commandList.get(), fence.get());
        queue->waitForCommandFence(fence.get());
    }

    // A shader from HLSL (render_setup::CreateShader); a failure fails the test
    // with the compiler's messages.
    std::unique_ptr<plume::RenderShader> MakeShader(const std::string& source, const std::string& profile,
                                                    const std::string& entry) {
        std::string errors;
        auto shader = render_setup::CreateShader(*device, *compiler, source, profile, entry, &errors);
        EXPECT_NE(shader, nullptr) << errors;
        return shader;
    }

    // Reads mip 0 of a 2D texture of 4-byte texels back into memory, leaving it
    // in copy-source layout.
    std::vector<uint32_t> ReadBack(plume::RenderTexture* texture) {
        const plume::RenderTextureDesc& desc = texture->getDesc();
        uint32_t rowWidth = (desc.width + 63) / 64 * 64;
        auto readback =
            device->createBuffer(plume::RenderBufferDesc::ReadbackBuffer(uint64_t(rowWidth) * desc.height * 4));
        commandList->begin();
        commandList->barriers(plume::RenderBarrierStage::COPY,
                              plume::RenderTextureBarrier {texture, plume::RenderTextureLayout::COPY_SOURCE});
        plume::RenderTextureFootprint footprint {0, desc.format, desc.width, desc.height, 1, rowWidth};
        commandList->copyTextureRegion(plume::RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                       plume::RenderTextureCopyLocation::Subresource(texture));
        commandList->end();
        SubmitAndWait();
        std::vector<uint32_t> pixels(size_t(desc.width) * desc.height);
        auto* mapped = static_cast<const uint32_t*>(readback->map());
        for (uint32_t y = 0; y < desc.height; ++y) {
            std::memcpy(&pixels[size_t(y) * desc.width], mapped + size_t(y) * rowWidth, desc.width * 4);
        }
        readback->unmap();
        return pixels;
    }

    std::unique_ptr<plume::RenderInterface> renderInterface;
    std::unique_ptr<plume::RenderDevice> device;
    std::unique_ptr<plume::RenderCommandQueue> queue;
    std::unique_ptr<plume::RenderCommandList> commandList;
    std::unique_ptr<plume::RenderCommandFence> fence;
    std::unique_ptr<HlslCompiler> compiler;

    std::mutex messagesMutex;
    std::vector<std::string> problems;
    bool validationLayerSeen = false;
};

// Packs RGBA bytes the way an R8G8B8A8_UNORM texel lies in memory.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}
