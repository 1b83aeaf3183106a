// ImGui's draw data drawn through the device's UI pipelines the way the
// render thread's DrawImGui draws it (the effects through
// ApplyImGuiDrawCallback, each draw's texture and the pending push bytes),
// into a target of the test's own: for the tests of the UI shaders, and as
// what the render thread's DrawImGui is held against.
#pragma once

#include <imgui.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "gpu/device_pipelines.h"
#include "gpu/host_device.h"
#include "ui/imgui_effect_blocks.h"
#include "ui/imgui_video.h"
#include "ui/ui_push_constants.h"

namespace ui_draw_harness {

// Records `data` onto `l`, whose bound framebuffer is the target: the UI
// layout, pipelines and tables, every draw list's vertices and indices in
// upload buffers kept in `buffers`. The font texture and `fieldTextures`
// are drawn with bit 31 (read as distance fields).
inline void Record(plume::RenderCommandList* l, const ImDrawData& data,
                   const std::set<const GuestTexture*>& fieldTextures,
                   std::vector<std::unique_ptr<plume::RenderBuffer>>& buffers) {
    using namespace plume;
    GraphicsDevice& gpu = *HostDevice;
    l->setViewports(
        RenderViewport {data.DisplayPos.x, data.DisplayPos.y, data.DisplaySize.x, data.DisplaySize.y, 0, 1});
    l->setGraphicsPipelineLayout(gpu.uiPipelineLayout.get());
    bool additive = false;
    l->setPipeline(gpu.uiPipelines[0].get());
    l->setGraphicsDescriptorSet(gpu.textureSet.get(), kUiTextureSet);
    l->setGraphicsDescriptorSet(gpu.samplerSet.get(), kUiSamplerSet);
    UiDrawState state = StartUiDrawState(data.DisplaySize.x, data.DisplaySize.y);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& drawList = *data.CmdLists[n];
        const uint32_t vertexBytes = uint32_t(drawList.VtxBuffer.size_in_bytes());
        const uint32_t indexBytes = uint32_t(drawList.IdxBuffer.size_in_bytes());
        buffers.push_back(gpu.device->createBuffer(RenderBufferDesc::UploadBuffer(
            vertexBytes + indexBytes, RenderBufferFlag::VERTEX | RenderBufferFlag::INDEX)));
        auto* bytes = static_cast<uint8_t*>(buffers.back()->map());
        std::memcpy(bytes, drawList.VtxBuffer.Data, vertexBytes);
        std::memcpy(bytes + vertexBytes, drawList.IdxBuffer.Data, indexBytes);
        const RenderVertexBufferView vertices {buffers.back()->at(0), vertexBytes};
        const RenderInputSlot slot {0, kUiVertexStride, RenderInputSlotClassification::PER_VERTEX_DATA};
        l->setVertexBuffers(0, &vertices, 1, &slot);
        const RenderIndexBufferView indices {buffers.back()->at(vertexBytes), indexBytes, RenderFormat::R16_UINT};
        l->setIndexBuffer(&indices);
        for (const ImDrawCmd& command : drawList.CmdBuffer) {
            if (command.UserCallback) {
                if (!ApplyImGuiDrawCallback(command, state)) command.UserCallback(&drawList, &command);
                continue;
            }
            const ImVec4 clip = command.ClipRect;
            if (clip.x >= clip.z || clip.y >= clip.w) continue;
            const auto* texture = static_cast<const GuestTexture*>(command.TextureId);
            const bool field = texture && (texture == UiFontTexture || fieldTextures.count(texture));
            SetUiDrawTexture(texture ? texture->image.descriptorIndex : 0, field, state);
            if (state.additive != additive) {
                additive = state.additive;
                l->setPipeline(gpu.uiPipelines[additive ? 1 : 0].get());
            }
            PushPendingUiConstants(l, state);
            l->setScissors(RenderRect {int32_t(clip.x - data.DisplayPos.x), int32_t(clip.y - data.DisplayPos.y),
                                       int32_t(clip.z - data.DisplayPos.x), int32_t(clip.w - data.DisplayPos.y)});
            l->drawIndexedInstanced(command.ElemCount, 1, command.IdxOffset, int32_t(command.VtxOffset), 0);
        }
    }
}

// Adds to a device fixture (Run, ReadBack, Framebuffer) the drawing of UI
// draw data into a target of its own.
template <typename Fixture>
class Harness : public Fixture {
protected:
    // Draws `data` into a new B8G8R8A8 target of the display's size cleared
    // to `clear`, and reads it back.
    std::vector<uint32_t> DrawUi(const ImDrawData& data, plume::RenderColor clear,
                                 const std::set<const GuestTexture*>& fieldTextures = {}) {
        using namespace plume;
        auto target = HostDevice->device->createTexture(RenderTextureDesc::ColorTarget(
            uint32_t(data.DisplaySize.x), uint32_t(data.DisplaySize.y), RenderFormat::B8G8R8A8_UNORM));
        auto framebuffer = this->Framebuffer(target.get());
        std::vector<std::unique_ptr<RenderBuffer>> buffers;
        this->Run([&](RenderCommandList* l) {
            l->barriers(RenderBarrierStage::GRAPHICS, {target.get(), RenderTextureLayout::COLOR_WRITE});
            l->setFramebuffer(framebuffer.get());
            l->clearColor(0, clear);
            Record(l, data, fieldTextures, buffers);
        });
        return this->ReadBack(target.get());
    }

    // Starts a UI frame on a display of `width` x `height`, with the effect
    // blocks from the first again.
    static void BeginUiFrame(uint32_t width, uint32_t height) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(float(width), float(height));
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        ResetImGuiEffectBlocks();
    }
};

} // namespace ui_draw_harness
