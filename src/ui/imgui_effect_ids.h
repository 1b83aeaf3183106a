// The UI's draw effects as they travel through ImGui's draw lists. UI code
// inserts an effect as a draw callback whose block of parameters is the
// callback's user data; the render thread's DrawImGui recognises the callback
// value and applies the block to the UI shaders' push constants instead of
// calling it.
//
// The effects are numbered −1 … −9 (−8 being the UI library's own reset of
// the render state). ImGui 1.86 stores its reset as the callback value −1,
// the same number as the gradient effect, so the numbers themselves cannot be
// the callback values: each effect gets a sentinel value of its own, and
// DrawImGui maps sentinels back to effect ids and ignores ImGui's reset.
#pragma once

#include <cstdint>
#include <optional>

#include <imgui.h>

enum class ImGuiEffect : int32_t {
    Gradient = -1,         // 32 bytes: BoundsMin, BoundsMax, four gradient colours
    ShaderModifier = -2,   // u32
    Origin = -3,           // float2
    Scale = -4,            // float2
    Bounds = -5,           // 16 bytes: BoundsMin, BoundsMax
    Outline = -6,          // float
    ProceduralOrigin = -7, // float2
    ResetRenderState = -8, // the UI library's own value; the renderer ignores it
    Pipeline = -9,         // first byte: 0 normal UI pipeline, non-zero additive
};

// Callback values live well away from any code address and from ImGui's
// reset value (ImDrawCallback_ResetRenderState, −1): kEffectCallbackBase − id.
inline constexpr uintptr_t kEffectCallbackBase = 0xE0FF0000u;

// The callback value that stands for `effect` in a draw list.
inline ImDrawCallback ImGuiEffectCallback(ImGuiEffect effect) {
    return reinterpret_cast<ImDrawCallback>(kEffectCallbackBase - static_cast<intptr_t>(effect));
}

// The effect a draw command's callback stands for; empty for a real callback
// or ImGui's reset. Any thread.
inline std::optional<ImGuiEffect> ImGuiEffectFromCallback(ImDrawCallback callback) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(callback);
    if (value <= kEffectCallbackBase || value > kEffectCallbackBase + 9) return std::nullopt;
    const auto id = static_cast<int32_t>(kEffectCallbackBase - value);
    if (id == static_cast<int32_t>(ImGuiEffect::ResetRenderState)) return std::nullopt;
    return static_cast<ImGuiEffect>(id);
}
