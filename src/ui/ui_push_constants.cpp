/*
 * Keeps a CPU copy of the UI push-constant block and pushes only a byte range that covers what
 * changed. StartUiDrawState marks the whole block pending; effects and textures then go through
 * Write, which widens the range when bytes differ, and PushPendingUiConstants records that range
 * and empties it. The push has to follow a draw's changes and precede the draw itself, or that
 * draw uses the earlier values.
 */
#include "ui/ui_push_constants.h"

#include <algorithm>
#include <cstring>

#include "plume/render_interface.h"

namespace {

// Byte runs of the block each effect replaces.
constexpr uint32_t kGradientBytes = 32;
constexpr uint32_t kBoundsBytes = 16;

uint8_t* Bytes(UiDrawState& state) {
    return reinterpret_cast<uint8_t*>(&state.constants);
}

// Writes `size` bytes at `offset`; those that change become pending.
void Write(UiDrawState& state, uint32_t offset, const void* source, uint32_t size) {
    uint8_t* target = Bytes(state) + offset;
    // The comparison is bytewise, so setting the same effect or texture again adds nothing to the
    // next push.
    if (std::memcmp(target, source, size) == 0) return;
    std::memcpy(target, source, size);
    if (state.pendingBegin == state.pendingEnd) {
        state.pendingBegin = offset;
        state.pendingEnd = offset + size;
    } else {
        // One range covers all changes, gaps included: writes to bytes 0-15 and 56-63 leave [0,
        // 64) pending, and the unchanged bytes between are pushed again with the values they
        // already had.
        state.pendingBegin = std::min(state.pendingBegin, offset);
        state.pendingEnd = std::max(state.pendingEnd, offset + size);
    }
}

} // namespace

UiDrawState StartUiDrawState(float displayWidth, float displayHeight) {
    UiDrawState state;
    state.constants.DisplaySize[0] = displayWidth;
    state.constants.DisplaySize[1] = displayHeight;
    // A display of no size (a minimised window) draws nothing: no infinities.
    state.constants.InverseDisplaySize[0] = displayWidth != 0 ? 1.0f / displayWidth : 0.0f;
    state.constants.InverseDisplaySize[1] = displayHeight != 0 ? 1.0f / displayHeight : 0.0f;
    state.constants.Scale[0] = state.constants.Scale[1] = 1.0f;
    state.pendingBegin = 0;
    state.pendingEnd = kUiPushConstantBytes;
    return state;
}

void ApplyImGuiEffect(ImGuiEffect effect, const void* block, UiDrawState& state) {
    switch (effect) {
    // The run crosses member borders: 16 bytes of bounds, then four 4-byte colours. Bounds stops
    // after the first 16, so the colours of an earlier gradient stay.
    case ImGuiEffect::Gradient: Write(state, offsetof(UiPushConstants, BoundsMin), block, kGradientBytes); return;
    case ImGuiEffect::Bounds: Write(state, offsetof(UiPushConstants, BoundsMin), block, kBoundsBytes); return;
    case ImGuiEffect::ShaderModifier:
        Write(state, offsetof(UiPushConstants, ShaderModifier), block, sizeof(uint32_t));
        return;
    case ImGuiEffect::Origin:
        Write(state, offsetof(UiPushConstants, Origin), block, sizeof(UiPushConstants::Origin));
        return;
    case ImGuiEffect::Scale:
        Write(state, offsetof(UiPushConstants, Scale), block, sizeof(UiPushConstants::Scale));
        return;
    case ImGuiEffect::ProceduralOrigin:
        Write(state, offsetof(UiPushConstants, ProceduralOrigin), block, sizeof(UiPushConstants::ProceduralOrigin));
        return;
    case ImGuiEffect::Outline: Write(state, offsetof(UiPushConstants, Outline), block, sizeof(float)); return;
    // The flag lies outside the constants, so a pipeline change leaves the pending range alone.
    case ImGuiEffect::Pipeline: state.additive = *static_cast<const uint8_t*>(block) != 0; return;
    case ImGuiEffect::ResetRenderState: return;
    }
}

bool ApplyImGuiDrawCallback(const ImDrawCmd& command, UiDrawState& state) {
    if (command.UserCallback == ImDrawCallback_ResetRenderState) return true;
    const std::optional<ImGuiEffect> effect = ImGuiEffectFromCallback(command.UserCallback);
    if (!effect) return false;
    // An effect without its block (not made by AddImGuiEffectCallback) has
    // nothing to apply.
    if (command.UserCallbackData) ApplyImGuiEffect(*effect, command.UserCallbackData, state);
    return true;
}

void SetUiDrawTexture(uint32_t descriptorIndex, bool fontTexture, UiDrawState& state) {
    // Index 5 becomes 0x80000005 for the font texture; an index must stay below 2^31 to keep the
    // flag bit distinct.
    const uint32_t value = descriptorIndex | (fontTexture ? kUiFontTextureBit : 0u);
    Write(state, offsetof(UiPushConstants, Texture2DDescriptorIndex), &value, sizeof value);
}

void PushPendingUiConstants(plume::RenderCommandList* list, UiDrawState& state) {
    if (state.pendingBegin == state.pendingEnd) return;
    list->setGraphicsPushConstants(0, Bytes(state) + state.pendingBegin, state.pendingBegin,
                                   state.pendingEnd - state.pendingBegin);
    // Equal ends mean empty, so the next Write starts a new range instead of stretching one from
    // byte 0.
    state.pendingBegin = state.pendingEnd = 0;
}
