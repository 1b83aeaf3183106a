#include "ui/imgui_effect_blocks.h"

#include <array>
#include <deque>

#include <imgui.h>

namespace {

using EffectBlock = std::array<float, kImGuiEffectBlockBytes / sizeof(float)>;
static_assert(sizeof(EffectBlock) == kImGuiEffectBlockBytes);

// A deque never moves its elements when it grows at the back.
std::deque<EffectBlock> gBlocks;
size_t gNextBlock = 0;

} // namespace

float* AddImGuiEffectCallback(ImGuiEffect effect) {
    if (gNextBlock == gBlocks.size()) gBlocks.emplace_back();
    float* block = gBlocks[gNextBlock++].data();
    ImGui::GetBackgroundDrawList()->AddCallback(ImGuiEffectCallback(effect), block);
    return block;
}

void ResetImGuiEffectBlocks() {
    gNextBlock = 0;
}
