/*
 * Sends the ids -1 to -9 through ImGuiEffectCallback and back through ImGuiEffectFromCallback,
 * then tries values that are no effect: ImGui's own reset, the address of a real function, and
 * null.
 */
#include "ui/imgui_effect_ids.h"

#include <gtest/gtest.h>

namespace {
void RealCallback(const ImDrawList*, const ImDrawCmd*) {
}
} // namespace

TEST(ImGuiEffectIds, EveryEffectComesBackAndNothingElseIsTakenForOne) {
    for (int id = -1; id >= -9; --id) {
        const auto effect = static_cast<ImGuiEffect>(id);
        const std::optional<ImGuiEffect> back = ImGuiEffectFromCallback(ImGuiEffectCallback(effect));
        // ResetRenderState is the one id in this range whose callback value gives nothing back.
        if (effect == ImGuiEffect::ResetRenderState) {
            EXPECT_FALSE(back.has_value());
        } else {
            ASSERT_TRUE(back.has_value()) << id;
            EXPECT_EQ(*back, effect);
        }
    }
    // ImGui's own reset (-1 as a callback value) is not the gradient effect.
    EXPECT_FALSE(ImGuiEffectFromCallback(ImDrawCallback_ResetRenderState).has_value());
    EXPECT_NE(ImGuiEffectCallback(ImGuiEffect::Gradient), ImDrawCallback_ResetRenderState);
    EXPECT_FALSE(ImGuiEffectFromCallback(&RealCallback).has_value());
    EXPECT_FALSE(ImGuiEffectFromCallback(nullptr).has_value());
}
