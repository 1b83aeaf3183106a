/*
 * Appends the overlays' shared drawing pieces to ImGui draw lists: effect text, the bevelled
 * panel, the scroll arrows and the version label. Outline and modifier values travel through the
 * same stream of commands as the text, so a helper sets a value, draws, then sets it back, and
 * that order decides which text is affected. The arrows take their picture from the shared texture
 * that Init loads, while their fade state lives in the caller's struct and advances by one step
 * per call. Pixel amounts are worked out from the UI scale at the moment of drawing.
 */
#include "ui/imgui_utils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "config/config.h"
#include "res/ui_images.h"
#include "ui/imgui_effect_blocks.h"

HostTexturePtr ArrowTexture;

namespace {

// UiScale is written by other threads on a resize.
float CurrentUiScale() {
    // Relaxed is enough because the scale is a lone value that publishes no other data. A resize
    // can change it between two calls, so a helper that needs one consistent scale keeps it in a
    // local.
    return std::atomic_ref<float>(UiScale).load(std::memory_order_relaxed);
}

// The UI shader's text outline width for the following draws.
void SetOutline(float width) {
    // The call takes no list, and both text helpers that set an outline draw on the background
    // list rather than on one passed in.
    float* block = AddImGuiEffectCallback(ImGuiEffect::Outline);
    std::memcpy(block, &width, sizeof width);
}

void SetShaderModifier(UiShaderModifier modifier) {
    float* block = AddImGuiEffectCallback(ImGuiEffect::ShaderModifier);
    // The enum goes into the float block as raw integer bits. Assigning it as a float would change
    // them: 1 would be stored as 0x3F800000.
    const auto value = static_cast<uint32_t>(modifier);
    std::memcpy(block, &value, sizeof value);
}

// ImDrawList::AddText with ImGui's own skips (transparent colour, empty
// text, null font or size 0 meaning the list's current one) and a null text
// drawing nothing.
void AddText(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 colour, const char* text) {
    if (!text) return;
    list->AddText(font, size, pos, colour, text);
}

// The panel's colours (RGBA).
constexpr ImU32 kFrameColour = IM_COL32(16, 16, 128, 220);
constexpr ImU32 kDarkBevelColour = IM_COL32(0, 0, 16, 220);
constexpr ImU32 kLightBevelColour = IM_COL32(48, 48, 200, 220);
constexpr ImU32 kFillColour = IM_COL32(0, 0, 80, 220);
// Frame and bevel widths in design units.
constexpr float kFrameWidth = 4.0f;
constexpr float kBevelWidth = 1.0f;

// Scroll arrows: a fade runs 8 frames, a bounce 15 frames (at 60 Hz) and
// rises 9 design units.
constexpr double kFramesPerSecond = 60.0;
constexpr float kFadeStepPerFrame = 0.125f;
constexpr double kBounceFrames = 15.0;
constexpr float kBounceHeight = 9.0f;

// The version label.
constexpr const char* kVersionText = "v1.0.0";
constexpr float kVersionFontSize = 12.0f;
constexpr float kVersionMargin = 2.0f;

} // namespace

float ImGuiUtils::Init() {
    // The buffer is sized by the frame's own content size; an image that
    // does not unpack or load leaves no texture, as the loader's failure does.
    std::optional<std::vector<uint8_t>> png = UnpackEmbeddedBlob(ArrowImage);
    HostTexturePtr texture = png ? LoadTextureFromMemory(png->data(), png->size()) : nullptr;
    ArrowTexture = std::move(texture); // releases an earlier texture
    // The font size is updated even when the image failed to load, since the two do not depend on
    // each other.
    return UpdateUiFontSize();
}

void ImGuiUtils::Shutdown() {
    ArrowTexture.reset();
}

void DrawTextWithUnderlay(ImFont* font, float size, const ImVec2& pos, ImU32 colour, const char* text,
                          float underlayOffset, float outline, ImU32 underlayColour) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    // The same offset goes right and down: 3 units at a scale of 1.5 put the underlay 4.5 pixels
    // away on both axes.
    const float d = underlayOffset * CurrentUiScale();
    SetOutline(outline);
    AddText(list, font, size, ImVec2(pos.x + d, pos.y + d), underlayColour, text);
    // An outline width stays in force until the next callback, so this reset keeps the top text
    // plain and also leaves 0 behind for whatever is drawn next.
    SetOutline(0.0f);
    AddText(list, font, size, pos, colour, text);
}

void DrawTextWithOutline(ImFont* font, float size, const ImVec2& pos, ImU32 colour, const char* text,
                         float outlineWidth, ImU32 outlineColour, UiShaderModifier modifier) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    SetOutline(outlineWidth);
    AddText(list, font, size, pos, outlineColour, text);
    SetOutline(0.0f);
    // Set only after the outline copy, so that copy is drawn without the modifier; the reset below
    // keeps it from reaching later draws.
    if (modifier != UiShaderModifier::None) SetShaderModifier(modifier);
    AddText(list, font, size, pos, colour, text);
    if (modifier != UiShaderModifier::None) SetShaderModifier(UiShaderModifier::None);
}

void DrawTextWithOffsetOutline(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                               ImU32 outlineColour, const char* text, float outlineWidth, float dx, float dy) {
    const float scale = CurrentUiScale();
    const float w = outlineWidth * scale;
    // A width of 2 at scale 1.5 gives w = 3 and three rings at distances 1, 2 and 3, so 24 copies.
    // The minimum of one ring keeps the division below away from zero when the width is 0.
    const int rings = std::max(static_cast<int>(std::ceil(w)), 1);
    const float sx = dx * scale, sy = dy * scale;
    // clang-format off
    static constexpr float kDirections[8][2] = {
        {-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1},
    };
    // clang-format on
    for (int i = 1; i <= rings; ++i) {
        const float d = w * static_cast<float>(i) / static_cast<float>(rings);
        for (const auto& direction : kDirections) {
            // Diagonal steps are not normalised, so a ring is a square whose corner copies lie
            // about 1.41 times d away.
            AddText(list, font, size, ImVec2(pos.x + direction[0] * d + sx, pos.y + direction[1] * d + sy),
                    outlineColour, text);
        }
    }
    // Drawn last so that it covers the copies, and without the (dx, dy) shift.
    AddText(list, font, size, pos, colour, text);
}

void DrawScaledRectFilled(ImDrawList* list, ImVec2 origin, float scale, float dx, float dy, float left, float top,
                          float width, float height, ImU32 colour) {
    const ImVec2 min(origin.x + dx + scale * left, origin.y + dy + scale * top);
    list->AddRectFilled(min, ImVec2(min.x + scale * width, min.y + scale * height), colour);
}

void DrawContainer(ImDrawList* list, ImVec2 min, ImVec2 max, float scale, float openFactor) {
    const float x0 = min.x, y0 = min.y, x1 = max.x, y1 = max.y;
    const float cx = (x0 + x1) / 2.0f;
    // Only the width opens. A panel from x = 100 to 500 at factor 0.5 has cx = 300 and h = 100, so
    // it spans 200 to 400 at full height.
    const float h = (x1 - x0) / 2.0f * openFactor;
    const float l = cx - h, r = cx + h;

    const float frame = kFrameWidth * scale, bevel = kBevelWidth * scale;
    const float iL = l + frame;
    // While the panel is narrower than its two frame sides, the inner right edge would fall left
    // of the inner left edge. The maximum collapses the inside to zero width instead; the three
    // below do the same for the other edges.
    const float iR = std::max(iL, r - frame);
    const float iT = y0 + frame;
    const float iB = std::max(iT, y1 - frame);
    const float jL = iL + bevel;
    const float jT = iT + bevel;
    const float jR = std::max(jL, iR - bevel);
    const float jB = std::max(jT, iB - bevel);

    // The pieces meet at shared edges. The colours are translucent, so overlapping pieces would
    // blend twice and show as a denser strip.
    list->AddRectFilled(ImVec2(l, y0), ImVec2(iL, y1), kFrameColour);
    list->AddRectFilled(ImVec2(iR, y0), ImVec2(r, y1), kFrameColour);
    list->AddRectFilled(ImVec2(iL, y0), ImVec2(iR, iT), kFrameColour);
    list->AddRectFilled(ImVec2(iL, iB), ImVec2(iR, y1), kFrameColour);
    list->AddRectFilled(ImVec2(iL, iT), ImVec2(jL, jB), kDarkBevelColour);
    list->AddRectFilled(ImVec2(jL, iT), ImVec2(jR, jT), kDarkBevelColour);
    list->AddRectFilled(ImVec2(iL, jB), ImVec2(jR, iB), kLightBevelColour);
    list->AddRectFilled(ImVec2(jR, iT), ImVec2(iR, jB), kLightBevelColour);
    list->AddRectFilled(ImVec2(jL, jT), ImVec2(jR, jB), kFillColour);
}

namespace {

// How far a bounce that started at `start` has run at `now`, 0 to 1.
float BounceProgress(double now, double start) {
    // 0.1 s after the start gives 0.1 / 15 * 60 = 0.4, and 0.25 s gives 1. The clamp holds a
    // finished bounce at 1, which StepArrowAlpha tests for.
    return static_cast<float>(std::clamp((now - start) / kBounceFrames * kFramesPerSecond, 0.0, 1.0));
}

// Fades in while shown; a hidden arrow fades out only once its bounce ends.
float StepArrowAlpha(float alpha, bool shown, float bounce, float step) {
    if (shown) return std::min(1.0f, alpha + step);
    if (bounce >= 1.0f) return std::max(0.0f, alpha - step);
    return alpha;
}

float BounceHeight(float progress) {
    // Half a sine wave: zero at progress 0, the full height at 0.5 and back to practically zero at
    // 1, so an arrow at rest needs no special case.
    return static_cast<float>(kBounceHeight * CurrentUiScale() *
                              std::sin(std::numbers::pi * static_cast<double>(progress)));
}

ImU32 ArrowTint(float alpha) {
    // StepArrowAlpha keeps a value that starts within 0 to 1 there, so the result fits the alpha
    // byte; 0.5 becomes 127.
    return IM_COL32(255, 255, 255, static_cast<int>(255.0f * alpha));
}

} // namespace

void DrawScrollArrows(ImVec2 upPos, ImVec2 downPos, float size, ScrollArrowState& state, bool upShown, bool downShown) {
    const ImGuiIO& io = ImGui::GetIO();
    // Scaling by the frame time keeps the fade's duration steady: 1/60 s steps by 0.125 and 1/30 s
    // by 0.25.
    const float step = io.DeltaTime * static_cast<float>(kFramesPerSecond) * kFadeStepPerFrame;
    const double now = ImGui::GetTime();
    const float tUp = BounceProgress(now, state.upTime);
    const float tDown = BounceProgress(now, state.downTime);
    // The alphas step before the texture check, so the fade state keeps moving even when there is
    // no image to draw.
    state.upAlpha = StepArrowAlpha(state.upAlpha, upShown, tUp, step);
    state.downAlpha = StepArrowAlpha(state.downAlpha, downShown, tDown, step);

    GuestTexture* texture = ArrowTexture.get();
    if (!texture) return;
    const float bUp = BounceHeight(tUp);
    const float bDown = BounceHeight(tDown);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const auto id = static_cast<ImTextureID>(texture);
    // Screen y grows downward, so the up arrow subtracts its bounce and the down arrow adds its
    // own; each moves in the direction it points.
    list->AddImage(id, ImVec2(upPos.x, upPos.y - bUp), ImVec2(upPos.x + size, upPos.y - bUp + size), ImVec2(0, 0.5f),
                   ImVec2(0.5f, 1), ArrowTint(state.upAlpha));
    list->AddImage(id, ImVec2(upPos.x, downPos.y - size + bDown), ImVec2(upPos.x + size, downPos.y + bDown),
                   ImVec2(0.5f, 0.5f), ImVec2(1, 1), ArrowTint(state.downAlpha));
}

void ScaleVertexAlpha(ImDrawList* list, int firstVertex, float factor) {
    // Converting a negative float to an unsigned integer is undefined, so negative factors become
    // 0 first.
    factor = std::max(factor, 0.0f);
    for (int v = firstVertex; v < list->VtxBuffer.Size; ++v) {
        ImU32& colour = list->VtxBuffer[v].col;
        // Alpha is the top byte, so the shift alone isolates it: 220 at factor 0.5 becomes 110,
        // with the colour bytes unchanged.
        const auto alpha = static_cast<uint32_t>(factor * static_cast<float>(colour >> IM_COL32_A_SHIFT));
        colour = (colour & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
    }
}

void DrawVersionString(ImFont* font, ImU32 colour) {
    // ImGui's default font: the one set as default, else the atlas's first.
    if (!font) font = ImGui::GetIO().FontDefault ? ImGui::GetIO().FontDefault : ImGui::GetFont();
    const float scale = CurrentUiScale();
    const float size = kVersionFontSize * scale;
    // No width limit and a wrap width of 0 measure the label as a single line.
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, kVersionText);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // On a 1280x720 display at scale 1.5, a 40x18 label lands at (1237, 699).
    const ImVec2 pos(display.x - extent.x - kVersionMargin * scale, display.y - extent.y - kVersionMargin * scale);
    if ((colour & IM_COL32_A_MASK) == 0) return;
    ImGui::GetBackgroundDrawList()->AddText(font, size, pos, colour, kVersionText);
}
