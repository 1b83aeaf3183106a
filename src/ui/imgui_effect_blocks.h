// The pool of parameter blocks that UI draw effects carry to the renderer.
// UI code asks for an effect with AddImGuiEffectCallback, which puts the
// effect's callback on the "##Background" draw list with a block of the pool
// as its user data, and fills the block before the frame is rendered; the
// render thread's DrawImGui reads the block through the draw list
// (ui_push_constants.h).
//
// Blocks are owned by the pool, which only grows: a block never moves, so
// the pointer in the draw list stays good while the pool grows during the
// frame. Every UI frame starts again at the first block; blocks are handed
// out again without being cleared (the UI frame begins only after the render
// thread has drawn the previous frame's draw data, when it needs to wait).
#pragma once

#include <cstddef>

#include "ui/imgui_effect_ids.h"

// Bytes of one block.
constexpr size_t kImGuiEffectBlockBytes = 32;

// Takes the next block of the pool (a new zero-filled one when every block
// is in use), adds the callback of `effect` with the block as its user data
// (not copied) to the background draw list, and returns the block for the
// caller to fill: what the effect reads of it is listed in imgui_effect_ids.h.
// UI-frame thread, between ImGui's NewFrame and Render.
float* AddImGuiEffectCallback(ImGuiEffect effect);

// Starts the pool again at its first block. Called at the start of every UI
// frame, after ImGui's NewFrame. UI-frame thread.
void ResetImGuiEffectBlocks();
