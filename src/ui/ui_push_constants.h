// The UI shaders' 84-byte push-constant block and how DrawImGui changes it:
// the start values, the draw effects' blocks (imgui_effect_ids.h), each draw
// command's texture, and the pending byte range that is pushed before the
// next draw. DrawImGui and the tests that draw through the UI pipelines use
// these, so both apply the effects the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include <imgui.h>

#include "gpu/device_pipelines.h"
#include "ui/imgui_effect_ids.h"

namespace plume {
class RenderCommandList;
}

// The block as the UI shaders declare it (src/gpu/shaders/ui_layout.hlsli).
// Gradient colours are packed as ImGui packs them: red in bits 0-7, green
// 8-15, blue 16-23, alpha 24-31.
struct UiPushConstants {
    float BoundsMin[2];
    float BoundsMax[2];
    uint32_t GradientTopLeft;
    uint32_t GradientTopRight;
    uint32_t GradientBottomRight;
    uint32_t GradientBottomLeft;
    uint32_t ShaderModifier;
    uint32_t Texture2DDescriptorIndex; // bit 31: the texture is the font texture
    float DisplaySize[2];
    float InverseDisplaySize[2];
    float Origin[2];
    float Scale[2];
    float ProceduralOrigin[2];
    float Outline;
};
static_assert(sizeof(UiPushConstants) == kUiPushConstantBytes);
static_assert(offsetof(UiPushConstants, GradientTopLeft) == 16);
static_assert(offsetof(UiPushConstants, ShaderModifier) == 32);
static_assert(offsetof(UiPushConstants, Texture2DDescriptorIndex) == kUiTextureIndexOffset);
static_assert(offsetof(UiPushConstants, DisplaySize) == 40);
static_assert(offsetof(UiPushConstants, InverseDisplaySize) == 48);
static_assert(offsetof(UiPushConstants, Origin) == 56);
static_assert(offsetof(UiPushConstants, Scale) == 64);
static_assert(offsetof(UiPushConstants, ProceduralOrigin) == 72);
static_assert(offsetof(UiPushConstants, Outline) == 80);

// The bit of Texture2DDescriptorIndex that marks the font texture, whose
// texels the pixel shader reads as a distance field.
constexpr uint32_t kUiFontTextureBit = 0x80000000u;

// The UI shader modifiers (ShaderModifier).
enum class UiShaderModifier : uint32_t {
    None = 0,
    PatternRowsTransparent = 1, // every other pattern row transparent
    PatternGrid = 2,            // nine-cell grid with transparent lines, every other row at half brightness
    PatternRowsHalfAlpha = 3,   // every other pattern row at half alpha
    SlantAndLitText = 4,        // slanted top, lit distance-field text
    FadeHorizontal = 5,         // fade in and out at the horizontal bounds
    FadeVertical = 6,           // fade in and out at the vertical bounds
    Greyscale = 7,
    GoldBevelText = 8, // gold bevel on distance-field text
    EmbossText = 9,    // light emboss on distance-field text
    GoldEdges = 10,    // gold edges inside the bounds
};

// What DrawImGui carries from one draw command to the next.
struct UiDrawState {
    UiPushConstants constants {};
    // The additive UI pipeline (the second) is wanted for the next draws.
    bool additive = false;
    // Bytes [pendingBegin, pendingEnd) changed since the last push.
    uint32_t pendingBegin = 0;
    uint32_t pendingEnd = 0;
};

// The state at the start of DrawImGui: every member 0 but DisplaySize, its
// inverse (0 for a side of 0) and Scale (1, 1); the normal pipeline; the
// whole block pending.
UiDrawState StartUiDrawState(float displayWidth, float displayHeight);

// Applies an effect's block (as AddImGuiEffectCallback handed it out) to the
// state: −1 bytes 0-31, −5 bytes 0-15, −2 bytes 32-35, −3 bytes 56-63, −4
// bytes 64-71, −7 bytes 72-79, −6 bytes 80-83, −9 the pipeline (first byte
// non-zero: additive). Bytes whose value changes become pending; the UI
// library's own reset (−8) changes nothing. `block` may be null only for −8.
void ApplyImGuiEffect(ImGuiEffect effect, const void* block, UiDrawState& state);

// Applies a draw command's callback when it stands for an effect (the block
// is its user data; an effect without one is ignored) or is ImGui's reset
// render state (ignored). False for a callback of real code, which the
// caller may run itself (DrawImGui does not: nothing it draws reads them).
bool ApplyImGuiDrawCallback(const ImDrawCmd& command, UiDrawState& state);

// The draw's texture: its descriptor index, with kUiFontTextureBit when it is
// the font texture (pending when it changed).
void SetUiDrawTexture(uint32_t descriptorIndex, bool fontTexture, UiDrawState& state);

// Records the pending bytes on `list` (UI pipeline layout bound, push range
// 0) and clears them; nothing when nothing is pending. Render thread.
void PushPendingUiConstants(plume::RenderCommandList* list, UiDrawState& state);
