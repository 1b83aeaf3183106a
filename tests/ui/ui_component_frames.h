// A headless UI library for the tests of the UI components: the program's
// own font atlas (the Debian fonts, built once per process), a display of
// the test's size, and UI frames stepped on a clock the test sets, so every
// animation is checked frame by frame. The draw lists are read after each
// frame.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "gpu/aspect_ratio.h"
#include "gpu/render_targets.h"
#include "ui/imgui_effect_blocks.h"
#include "ui/ui_font_atlas.h"

class UiComponentFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!atlas_) atlas_ = LoadEmbeddedFontAtlas();
    }

    void SetUp() override {
        ImGui::CreateContext(atlas_);
        ImGui::GetIO().IniFilename = nullptr;
        SetDisplay(1280, 720);
    }

    void TearDown() override { ImGui::DestroyContext(); }

    // The display (ImGui's display size) and the values the program derives
    // from a render size of that size (UiScale, the offsets, UiFontSize).
    void SetDisplay(float width, float height) {
        display_ = ImVec2(width, height);
        PublishRenderSize({static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
        UpdateAspectRatioParams();
    }

    // Sets the UI clock (seconds) the next frame starts from.
    static void SetClock(double seconds) { ImGui::GetCurrentContext()->Time = seconds; }
    static double Clock() { return ImGui::GetTime(); }

    // One UI frame of `dt` seconds: the clock advances by dt, then `draw`
    // runs between ImGui's NewFrame and Render.
    void Frame(float dt, const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display_;
        io.DeltaTime = dt;
        ImGui::NewFrame();
        ResetImGuiEffectBlocks();
        draw();
        ImGui::Render();
    }

    static ImDrawList& Background() { return *ImGui::GetBackgroundDrawList(); }

    // The draw commands of the background list that draw something.
    static std::vector<const ImDrawCmd*> Draws() {
        std::vector<const ImDrawCmd*> out;
        for (const ImDrawCmd& c : Background().CmdBuffer)
            if (!c.UserCallback && c.ElemCount > 0) out.push_back(&c);
        return out;
    }

    // The effects on the background list in order, with their first two
    // floats.
    struct EffectCall {
        ImGuiEffect effect;
        float x, y;
    };
    static std::vector<EffectCall> Effects() {
        std::vector<EffectCall> out;
        for (const ImDrawCmd& c : Background().CmdBuffer) {
            if (!c.UserCallback) continue;
            auto effect = ImGuiEffectFromCallback(c.UserCallback);
            if (!effect) continue;
            const auto* block = static_cast<const float*>(c.UserCallbackData);
            out.push_back({*effect, block[0], block[1]});
        }
        return out;
    }

    // The vertices of the background list from `first` on.
    static std::vector<ImDrawVert> Vertices(int first = 0) {
        const ImDrawList& list = Background();
        return std::vector<ImDrawVert>(list.VtxBuffer.begin() + first, list.VtxBuffer.end());
    }

    static uint8_t Alpha(ImU32 colour) { return uint8_t(colour >> IM_COL32_A_SHIFT); }

    static inline ImFontAtlas* atlas_ = nullptr;
    ImVec2 display_;
};
