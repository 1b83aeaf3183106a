// One frame played on the host device the way the render thread plays it:
// the back buffer cleared to a colour, the post pass into the swap-chain
// image when the back buffer is the intermediate texture, the frame's end
// and submission, present, the slot switch, the swap-chain refresh and the
// next frame begin. For tests and probes until the render thread exists.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "config/config.h"
#include "gpu/device_pipelines.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread.h"

namespace frame_player {

// The post pass's 32-byte block: exponent, source index, offset, size.
struct PostPassBlock {
    float exponent[3];
    uint32_t textureIndex;
    int32_t offset[2];
    int32_t size[2];
};
static_assert(sizeof(PostPassBlock) == kPostPassConstantBytes);

// The brightness curve's exponent, as the render thread's post pass takes it.
inline float BrightnessExponent(float brightness) {
    return ::BrightnessExponent(brightness);
}

// Records the post pass into `framebuffer` (its target in colour-target
// layout) from the source and placement `block` names.
inline void RecordPostPass(plume::RenderCommandList* list, const plume::RenderFramebuffer* framebuffer,
                           uint32_t targetWidth, uint32_t targetHeight, const plume::RenderBuffer* block) {
    GraphicsDevice& gpu = *HostDevice;
    list->setFramebuffer(framebuffer);
    list->setViewports(plume::RenderViewport {0, 0, float(targetWidth), float(targetHeight), 0, 1});
    list->setScissors(plume::RenderRect {0, 0, int32_t(targetWidth), int32_t(targetHeight)});
    list->setGraphicsPipelineLayout(gpu.pipelineLayout.get());
    list->setPipeline(gpu.postPassPipeline.get());
    for (uint32_t set = 0; set < 3; ++set) list->setGraphicsDescriptorSet(gpu.textureSet.get(), set);
    list->setGraphicsDescriptorSet(gpu.samplerSet.get(), 3);
    list->setGraphicsRootDescriptor(block, kSharedConstantsRoot);
    list->drawInstanced(6, 1, 0, 0);
}

// A post-pass block in an upload buffer of its own.
inline std::unique_ptr<plume::RenderBuffer> MakePostPassBlock(float exponent, uint32_t sourceIndex, int32_t offsetX,
                                                              int32_t offsetY, uint32_t width, uint32_t height) {
    auto buffer =
        HostDevice->device->createBuffer(plume::RenderBufferDesc::UploadBuffer(256, plume::RenderBufferFlag::CONSTANT));
    PostPassBlock block {
        {exponent, exponent, exponent}, sourceIndex, {offsetX, offsetY}, {int32_t(width), int32_t(height)}};
    std::memcpy(buffer->map(), &block, sizeof block);
    return buffer;
}

// Plays one frame whose picture is `clear`. Objects the frame used are kept
// by the player until the caller is done with the device.
struct Player {
    std::vector<std::unique_ptr<plume::RenderFramebuffer>> framebuffers;
    std::vector<std::unique_ptr<plume::RenderBuffer>> blocks;

    void PlayFrame(plume::RenderColor clear) {
        using namespace plume;
        GraphicsDevice& gpu = *HostDevice;
        const uint32_t slot = gpu.frameSlot;
        RenderCommandList* list = gpu.frameCommandLists[slot].get();
        GuestImage& backBuffer = gpu.backBuffer->image;
        const bool valid = gpu.swapChainValid;
        list->barriers(RenderBarrierStage::GRAPHICS, {backBuffer.texture, RenderTextureLayout::COLOR_WRITE});
        framebuffers.push_back(Framebuffer(backBuffer.texture));
        list->setFramebuffer(framebuffers.back().get());
        list->clearColor(0, clear);
        list->setFramebuffer(nullptr);
        if (valid) {
            RenderTexture* image = gpu.swapChain->getTexture(gpu.acquiredImage);
            if (backBuffer.texture == gpu.intermediateTexture.get()) {
                list->barriers(RenderBarrierStage::GRAPHICS, {backBuffer.texture, RenderTextureLayout::SHADER_READ});
                list->barriers(RenderBarrierStage::GRAPHICS, {image, RenderTextureLayout::COLOR_WRITE});
                const uint32_t width = gpu.swapChain->getWidth(), height = gpu.swapChain->getHeight();
                blocks.push_back(MakePostPassBlock(
                    BrightnessExponent(Config::Brightness.ReadValue()), gpu.intermediateDescriptorIndex,
                    (int32_t(width) - int32_t(backBuffer.width)) / 2,
                    (int32_t(height) - int32_t(backBuffer.height)) / 2, backBuffer.width, backBuffer.height));
                framebuffers.push_back(Framebuffer(image));
                RecordPostPass(list, framebuffers.back().get(), width, height, blocks.back().get());
                list->setFramebuffer(nullptr);
            }
            list->barriers(RenderBarrierStage::GRAPHICS, {image, RenderTextureLayout::PRESENT});
        }
        list->writeTimestamp(gpu.timestampPools[slot].get(), 1);
        list->end();
        RenderCommandSemaphore* acquire = gpu.acquireSemaphores[slot].get();
        RenderCommandSemaphore* rendered = gpu.renderCompleteSemaphores[slot].get();
        gpu.graphicsQueue->executeCommandLists(&list, 1, valid ? &acquire : nullptr, valid ? 1 : 0,
                                               valid ? &rendered : nullptr, valid ? 1 : 0, gpu.frameFences[slot].get());
        gpu.frameFencePending[slot] = 1;
        CommandListOpen = 0;
        if (valid) gpu.swapChainValid = gpu.swapChain->present(gpu.acquiredImage, &rendered, 1);
        gpu.frameSlot = 1 - slot;
        if (gpu.frameFencePending[gpu.frameSlot]) {
            gpu.graphicsQueue->waitForCommandFence(gpu.frameFences[gpu.frameSlot].get());
            gpu.frameFencePending[gpu.frameSlot] = 0;
        }
        RefreshSwapChain(true);
        BeginFrameCommandList(true);
    }

    // Ends the open frame without presenting and waits for the GPU.
    void Finish() {
        GraphicsDevice& gpu = *HostDevice;
        gpu.frameCommandLists[gpu.frameSlot]->end();
        gpu.device->waitIdle();
    }

    static std::unique_ptr<plume::RenderFramebuffer> Framebuffer(const plume::RenderTexture* texture) {
        plume::RenderFramebufferDesc desc;
        desc.colorAttachments = &texture;
        desc.colorAttachmentsCount = 1;
        return HostDevice->device->createFramebuffer(desc);
    }
};

} // namespace frame_player
