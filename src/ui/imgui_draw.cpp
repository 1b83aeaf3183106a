// DrawImGui on the render thread: the UI frame's draw data drawn over the
// main render target with the UI pipelines, its 84-byte push-constant block
// changed between draws by the UI's effect callbacks.
#include <algorithm>
#include <cstring>

#include <imgui.h>

#include "gpu/device_pipelines.h"
#include "gpu/draw_state.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/render_thread_state.h"
#include "ui/imgui_video.h"
#include "ui/ui_push_constants.h"

using namespace plume;

namespace {

constexpr uint32_t kUiIndexAlignment = 2;
constexpr uint32_t kUiVertexAlignment = 4;
static_assert(sizeof(ImDrawVert) == kUiVertexStride && sizeof(ImDrawIdx) == 2);

// The push block, the pipeline and scissor bound for the UI.
struct UiBindings {
    UiDrawState state;
    bool additive = false;
    ImVec4 scissor {-1.0f, -1.0f, -1.0f, -1.0f};
};

// The draw command's texture in the push block: its descriptor index, with
// bit 31 for the font texture; none (0) draws the vertex colour alone.
void SetTexture(ImTextureID id, UiDrawState& state) {
    auto* texture = static_cast<GuestTexture*>(id);
    if (!texture) return SetUiDrawTexture(0, false, state);
    if (texture->image.layout != kLayoutShaderRead) {
        TrackTextureLayout(&texture->image, kLayoutShaderRead);
        FlushTextureBarriers();
    }
    SetUiDrawTexture(texture->image.descriptorIndex, id == ImGui::GetIO().Fonts->TexID, state);
}

void DrawCommand(const ImDrawCmd& command, const ImDrawData& data, UiBindings& ui, RenderCommandList* list) {
    const ImVec4 clip {command.ClipRect.x - data.DisplayPos.x, command.ClipRect.y - data.DisplayPos.y,
                       command.ClipRect.z - data.DisplayPos.x, command.ClipRect.w - data.DisplayPos.y};
    if (clip.x >= clip.z || clip.y >= clip.w) return;
    SetTexture(command.TextureId, ui.state);
    if (ui.state.additive != ui.additive) {
        ui.additive = ui.state.additive;
        list->setPipeline(HostDevice->uiPipelines[ui.additive ? 1 : 0].get());
    }
    PushPendingUiConstants(list, ui.state);
    if (clip.x != ui.scissor.x || clip.y != ui.scissor.y || clip.z != ui.scissor.z || clip.w != ui.scissor.w) {
        ui.scissor = clip;
        list->setScissors(
            RenderRect {std::max(0, static_cast<int32_t>(clip.x)), std::max(0, static_cast<int32_t>(clip.y)),
                        std::max(0, static_cast<int32_t>(clip.z)), std::max(0, static_cast<int32_t>(clip.w))});
    }
    list->drawIndexedInstanced(command.ElemCount, 1, command.IdxOffset, static_cast<int32_t>(command.VtxOffset), 0);
}

// A draw list's vertices and indices into the slot's upload pool, bound;
// false when no memory could be had.
bool BindDrawList(const ImDrawList& drawList, RenderCommandList* list) {
    const auto vertexBytes = static_cast<uint32_t>(drawList.VtxBuffer.Size * sizeof(ImDrawVert));
    const auto indexBytes = static_cast<uint32_t>(drawList.IdxBuffer.Size * sizeof(ImDrawIdx));
    UploadAllocator& pool = CurrentUploadPool();
    UploadAllocation vertices = pool.Allocate(std::max(vertexBytes, 1u), kUiVertexAlignment);
    UploadAllocation indices = pool.Allocate(std::max(indexBytes, 1u), kUiIndexAlignment);
    if (!vertices || !indices) return false;
    std::memcpy(vertices.cpu, drawList.VtxBuffer.Data, vertexBytes);
    std::memcpy(indices.cpu, drawList.IdxBuffer.Data, indexBytes);
    const RenderVertexBufferView vertexView {vertices.reference(), vertexBytes};
    RenderInputSlot slot = VertexStreamInputSlots[0];
    slot.stride = kUiVertexStride;
    list->setVertexBuffers(0, &vertexView, 1, &slot);
    const RenderIndexBufferView indexView {indices.reference(), indexBytes, RenderFormat::R16_UINT};
    list->setIndexBuffer(&indexView);
    return true;
}

// The game's layout and tables again, and every piece of game state to be
// bound anew at the next draw.
void RestoreGameBindings(RenderCommandList* list) {
    GraphicsDevice& gpu = *HostDevice;
    list->setGraphicsPipelineLayout(gpu.pipelineLayout.get());
    for (uint32_t set : {kTexture2DSet, kTexture3DSet, kTextureCubeSet})
        list->setGraphicsDescriptorSet(gpu.textureSet.get(), set);
    list->setGraphicsDescriptorSet(gpu.samplerSet.get(), kSamplerSet);
    MarkAllDirty(RenderState());
}

} // namespace

void HandleDrawImGui() {
    if (!ImGui::GetCurrentContext()) return;
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data || !data->Valid) return;
    GraphicsDevice& gpu = *HostDevice;
    RenderCommandList* list = gpu.frameCommandLists[gpu.frameSlot].get();
    TrackTextureLayout(&gpu.backBuffer->image, kLayoutColorTarget);
    FlushTextureBarriers();
    BindFramebuffer(gpu.backBuffer, nullptr, true);
    list->setGraphicsPipelineLayout(gpu.uiPipelineLayout.get());
    list->setPipeline(gpu.uiPipelines[0].get());
    list->setGraphicsDescriptorSet(gpu.textureSet.get(), kUiTextureSet);
    list->setGraphicsDescriptorSet(gpu.samplerSet.get(), kUiSamplerSet);
    list->setViewports(
        RenderViewport {data->DisplayPos.x, data->DisplayPos.y, data->DisplaySize.x, data->DisplaySize.y, 0.0f, 1.0f});
    UiBindings ui {StartUiDrawState(data->DisplaySize.x, data->DisplaySize.y)};
    PushPendingUiConstants(list, ui.state);
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList& drawList = *data->CmdLists[n];
        if (!BindDrawList(drawList, list)) continue;
        for (const ImDrawCmd& command : drawList.CmdBuffer) {
            if (command.UserCallback) {
                // Effects carry their block as user data and change the state
                // of the following draws; ImGui's reset and real callbacks
                // change nothing the UI pipelines read.
                ApplyImGuiDrawCallback(command, ui.state);
                continue;
            }
            DrawCommand(command, *data, ui, list);
        }
    }
    RestoreGameBindings(list);
}
