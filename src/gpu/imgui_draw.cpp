// DrawImGui on the render thread: the UI frame's draw data drawn over the
// main render target with the UI pipelines, its 84-byte push-constant block
// changed between draws by the UI's effect callbacks.
#include <algorithm>
#include <array>
#include <cstring>

#include <imgui.h>

#include "gpu/device_pipelines.h"
#include "gpu/draw_state.h"
#include "gpu/guest_resource.h"
#include "gpu/host_device.h"
#include "gpu/imgui_effect_ids.h"
#include "gpu/render_command_handlers.h"
#include "gpu/render_thread_state.h"

using namespace plume;

namespace {

// Push-block bytes each effect replaces, and the bytes set at the start.
struct ByteRange {
    uint32_t offset, size;
};
constexpr ByteRange kGradientBytes {0, 32};
constexpr ByteRange kBoundsBytes {0, 16};
constexpr ByteRange kShaderModifierBytes {32, 4};
constexpr ByteRange kOriginBytes {56, 8};
constexpr ByteRange kScaleBytes {64, 8};
constexpr ByteRange kProceduralOriginBytes {72, 8};
constexpr ByteRange kOutlineBytes {80, 4};
constexpr uint32_t kDisplaySizeOffset = 40;
constexpr uint32_t kInverseDisplaySizeOffset = 48;
constexpr uint32_t kFontTextureBit = 0x80000000u;
constexpr uint32_t kUiIndexAlignment = 2;
constexpr uint32_t kUiVertexAlignment = 4;
static_assert(sizeof(ImDrawVert) == kUiVertexStride && sizeof(ImDrawIdx) == 2);

// The push block and the byte range changed since it was last pushed.
class UiPushBlock {
public:
    UiPushBlock(float width, float height) {
        const float display[4] = {width, height, width ? 1.0f / width : 0.0f, height ? 1.0f / height : 0.0f};
        const float scale[2] = {1.0f, 1.0f};
        std::memcpy(bytes_.data() + kDisplaySizeOffset, display, sizeof display);
        std::memcpy(bytes_.data() + kScaleBytes.offset, scale, sizeof scale);
        MarkChanged(0, kUiPushConstantBytes);
    }

    // Writes `size` bytes at `offset`; only bytes that differ mark a change.
    void Write(uint32_t offset, const void* data, uint32_t size) {
        if (std::memcmp(bytes_.data() + offset, data, size) == 0) return;
        std::memcpy(bytes_.data() + offset, data, size);
        MarkChanged(offset, offset + size);
    }

    void PushChanges(RenderCommandList* list) {
        if (changedBegin_ >= changedEnd_) return;
        list->setGraphicsPushConstants(0, bytes_.data() + changedBegin_, changedBegin_, changedEnd_ - changedBegin_);
        changedBegin_ = kUiPushConstantBytes;
        changedEnd_ = 0;
    }

private:
    void MarkChanged(uint32_t begin, uint32_t end) {
        changedBegin_ = std::min(changedBegin_, begin);
        changedEnd_ = std::max(changedEnd_, end);
    }

    std::array<uint8_t, kUiPushConstantBytes> bytes_ {};
    uint32_t changedBegin_ = kUiPushConstantBytes;
    uint32_t changedEnd_ = 0;
};

struct UiDrawState {
    UiPushBlock block;
    uint32_t pipeline = 0;
    ImVec4 scissor {-1.0f, -1.0f, -1.0f, -1.0f};
};

// Applies an effect's parameter block to the push block or the pipeline choice.
void ApplyEffect(ImGuiEffect effect, const uint8_t* parameters, UiDrawState& ui, RenderCommandList* list) {
    auto write = [&](ByteRange range) { ui.block.Write(range.offset, parameters, range.size); };
    switch (effect) {
    case ImGuiEffect::Gradient: write(kGradientBytes); break;
    case ImGuiEffect::ShaderModifier: write(kShaderModifierBytes); break;
    case ImGuiEffect::Origin: write(kOriginBytes); break;
    case ImGuiEffect::Scale: write(kScaleBytes); break;
    case ImGuiEffect::Bounds: write(kBoundsBytes); break;
    case ImGuiEffect::Outline: write(kOutlineBytes); break;
    case ImGuiEffect::ProceduralOrigin: write(kProceduralOriginBytes); break;
    case ImGuiEffect::ResetRenderState: break;
    case ImGuiEffect::Pipeline: {
        const uint32_t pipeline = parameters[0] ? 1 : 0;
        if (pipeline != ui.pipeline) {
            ui.pipeline = pipeline;
            list->setPipeline(HostDevice->uiPipelines[pipeline].get());
        }
        break;
    }
    }
}

// The texture index a draw command names: its descriptor index, with bit 31
// for the font texture; 0 draws the vertex colour alone.
uint32_t TextureIndexOf(ImTextureID id) {
    auto* texture = static_cast<GuestTexture*>(id);
    if (!texture) return 0;
    if (texture->image.layout != kLayoutShaderRead) {
        TrackTextureLayout(&texture->image, kLayoutShaderRead);
        FlushTextureBarriers();
    }
    const bool font = id == ImGui::GetIO().Fonts->TexID;
    return texture->image.descriptorIndex | (font ? kFontTextureBit : 0);
}

void DrawCommand(const ImDrawCmd& command, const ImDrawData& data, UiDrawState& ui, RenderCommandList* list) {
    const ImVec4 clip {command.ClipRect.x - data.DisplayPos.x, command.ClipRect.y - data.DisplayPos.y,
                       command.ClipRect.z - data.DisplayPos.x, command.ClipRect.w - data.DisplayPos.y};
    if (clip.x >= clip.z || clip.y >= clip.w) return;
    const uint32_t index = TextureIndexOf(command.TextureId);
    ui.block.Write(kUiTextureIndexOffset, &index, sizeof index);
    ui.block.PushChanges(list);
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
    UiDrawState ui {UiPushBlock(data->DisplaySize.x, data->DisplaySize.y)};
    ui.block.PushChanges(list);
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList& drawList = *data->CmdLists[n];
        if (!BindDrawList(drawList, list)) continue;
        for (const ImDrawCmd& command : drawList.CmdBuffer) {
            if (command.UserCallback) {
                // Effects carry their block as user data; ImGui's reset and
                // real callbacks change nothing the UI pipelines read.
                auto effect = ImGuiEffectFromCallback(command.UserCallback);
                if (effect && command.UserCallbackData) {
                    ApplyEffect(*effect, static_cast<const uint8_t*>(command.UserCallbackData), ui, list);
                }
                continue;
            }
            DrawCommand(command, *data, ui, list);
        }
    }
    RestoreGameBindings(list);
}
