// A headless ImGui context on the program's real UI font atlas, for the
// overlay helpers' draw-list and layout tests: one atlas for the whole test
// binary, a fixed display size, frames advanced on io.DeltaTime, and the
// background draw list read back as a list of quads and effect callbacks.
#pragma once

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "gpu/aspect_ratio.h"
#include "ui/imgui_effect_blocks.h"
#include "ui/ui_font_atlas.h"

namespace overlay_test {

// The atlas is built once (a fraction of a second) and kept to the end.
inline ImFontAtlas* SharedAtlas() {
    static ImFontAtlas* atlas = LoadEmbeddedFontAtlas();
    return atlas;
}

inline ImFont* UiFont() {
    return FindUiFont(SharedAtlas(), kUiFontFile);
}

inline ImFont* PauseOverlayFont() {
    return FindUiFont(SharedAtlas(), kPauseOverlayFontFile);
}

// One thing the background draw list holds, in order: an effect callback
// with the first word of its block, or one quad (4 vertices, 6 indices).
struct ListItem {
    std::optional<ImGuiEffect> effect;
    float value = 0.0f;    // the block's first word as a float
    uint32_t bits = 0;     // ... and as an integer
    ImVec2 min {}, max {}; // the quad's corners (min and max of its vertices)
    ImVec2 uvMin {}, uvMax {};
    ImU32 colour = 0;       // its first vertex's colour
    ImTextureID texture {}; // the command's texture
};

inline std::vector<ListItem> ReadList(const ImDrawList& list) {
    std::vector<ListItem> items;
    for (const ImDrawCmd& command : list.CmdBuffer) {
        if (command.UserCallback) {
            ListItem item;
            item.effect = ImGuiEffectFromCallback(command.UserCallback);
            if (command.UserCallbackData) {
                std::memcpy(&item.value, command.UserCallbackData, 4);
                std::memcpy(&item.bits, command.UserCallbackData, 4);
            }
            items.push_back(item);
            continue;
        }
        for (unsigned int q = 0; q + 6 <= command.ElemCount; q += 6) {
            ListItem item;
            item.texture = command.TextureId;
            item.min = ImVec2(1e30f, 1e30f);
            item.max = ImVec2(-1e30f, -1e30f);
            item.uvMin = ImVec2(1e30f, 1e30f);
            item.uvMax = ImVec2(-1e30f, -1e30f);
            for (unsigned int k = 0; k < 6; ++k) {
                const ImDrawVert& v = list.VtxBuffer[command.VtxOffset + list.IdxBuffer[command.IdxOffset + q + k]];
                item.min = ImVec2(std::min(item.min.x, v.pos.x), std::min(item.min.y, v.pos.y));
                item.max = ImVec2(std::max(item.max.x, v.pos.x), std::max(item.max.y, v.pos.y));
                item.uvMin = ImVec2(std::min(item.uvMin.x, v.uv.x), std::min(item.uvMin.y, v.uv.y));
                item.uvMax = ImVec2(std::max(item.uvMax.x, v.uv.x), std::max(item.uvMax.y, v.uv.y));
                if (k == 0) item.colour = v.col;
            }
            items.push_back(item);
        }
    }
    return items;
}

// UiScale for one scope.
class ScopedUiScale {
public:
    explicit ScopedUiScale(float scale) : old_(UiScale) { UiScale = scale; }
    ~ScopedUiScale() { UiScale = old_; }
    ScopedUiScale(const ScopedUiScale&) = delete;
    ScopedUiScale& operator=(const ScopedUiScale&) = delete;

private:
    float old_;
};

// A test with its own ImGui context over the shared atlas. Frame() ends the
// frame running and starts the next; the background list is then empty.
class OverlayTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(SharedAtlas(), nullptr);
        context_ = ImGui::CreateContext(SharedAtlas());
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60;
        Frame();
    }

    void TearDown() override {
        ImGui::EndFrame();
        ImGui::DestroyContext(context_);
    }

    void Frame(float deltaTime = 1.0f / 60) {
        if (running_) ImGui::EndFrame();
        ImGui::GetIO().DeltaTime = deltaTime;
        ImGui::NewFrame();
        ResetImGuiEffectBlocks();
        running_ = true;
    }

    static std::vector<ListItem> Items() { return ReadList(*ImGui::GetBackgroundDrawList()); }

private:
    ImGuiContext* context_ = nullptr;
    bool running_ = false;
};

} // namespace overlay_test
