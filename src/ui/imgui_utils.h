// The drawing helpers every host overlay uses for its look: text with a drop
// underlay or an outline, the framed translucent panel that opens from its
// centre, rectangles placed in design units, the pair of scroll arrows and
// the version label. The text layout half is ui/annotated_text.h.
//
// Overlays are authored in a 640x480 design space; UiScale turns design
// units into pixels. The helpers take positions, rectangles and font sizes
// in pixels and scale only the amounts their comments name. They draw on
// ImGui's background draw list ("##Background") or the list passed (that
// same list at every call site), on the thread that builds the UI frame,
// between ImGui's NewFrame and Render; they take no locks.
#pragma once

#include <atomic>

#include <imgui.h>

#include "gpu/aspect_ratio.h"
#include "gpu/texture_loader.h"
#include "locale/language.h"
#include "ui/annotated_text.h"
#include "ui/ui_push_constants.h"

// One scrolling list's pair of scroll arrows. The caller writes the times
// (ImGui::GetTime) when its list moves; DrawScrollArrows keeps the alphas.
// A time 0.25 s or more in the past means no bounce runs.
struct ScrollArrowState {
    double upTime = 0.0;   // last move up
    double downTime = 0.0; // last move down
    float upAlpha = 0.0f;  // 0 to 1
    float downAlpha = 0.0f;
};

// The arrow image (res/ui_images.h: left, right, up, down cells); null until
// ImGuiUtils::Init loads it or when it could not be loaded. The scroll arrows
// sample its bottom cells, the options menu's value arrows its top cells.
extern HostTexturePtr ArrowTexture;

namespace ImGuiUtils {
// Loads the arrow image into ArrowTexture (releasing an earlier one) and
// sets UiFontSize; returns the new UiFontSize. An image that cannot be
// loaded leaves ArrowTexture null, silently. UI start-up, on the graphics
// device, after the ImGui context and font atlas exist.
float Init();

// Releases ArrowTexture. Called by the UI's shutdown while the device is
// still up (the program itself ends without running exit actions). Main
// thread, no UI frame running.
void Shutdown();
} // namespace ImGuiUtils

// Draws `text` at pos + offset x UiScale in `underlayColour` with the UI
// shader's Outline set to `outline`, then Outline 0 and the text at pos in
// `colour`. Both Outline callbacks are added even when nothing is drawn.
void DrawTextWithUnderlay(ImFont* font, float size, const ImVec2& pos, ImU32 colour, const char* text,
                          float underlayOffset, float outline, ImU32 underlayColour);

// Draws `text` in `outlineColour` with Outline = `outlineWidth` (not
// scaled), then Outline 0 and the text in `colour`; a non-zero `modifier`
// is the shader modifier of that fill draw and is set back to none after it.
void DrawTextWithOutline(ImFont* font, float size, const ImVec2& pos, ImU32 colour, const char* text,
                         float outlineWidth, ImU32 outlineColour, UiShaderModifier modifier = UiShaderModifier::None);

// An outline made of copies of the text, without the shader: w = width x
// UiScale, max(ceil(w), 1) rings of eight copies in `outlineColour` at
// distances w x i / rings, each shifted by (dx, dy) x UiScale, then the text
// at pos in `colour`. Draws on `list`.
void DrawTextWithOffsetOutline(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                               ImU32 outlineColour, const char* text, float outlineWidth, float dx, float dy);

// Fills the rectangle at origin + (dx, dy) + scale x (left, top) of size
// scale x (width, height) on `list`; dx and dy are pixels.
void DrawScaledRectFilled(ImDrawList* list, ImVec2 origin, float scale, float dx, float dy, float left, float top,
                          float width, float height, ImU32 colour);

// The framed translucent panel over min to max on `list`: a frame of
// 4 x scale, a bevel of 1 x scale and the fill; its width opens from the
// centre by `openFactor` (0 closed, 1 open; not clamped).
void DrawContainer(ImDrawList* list, ImVec2 min, ImVec2 max, float scale, float openFactor);

// Draws the up arrow (top edge at up.y) and the down arrow (bottom edge at
// down.y), both at up.x and `size` pixels square, fading them in while
// shown and out once hidden, and bouncing one that moved in the last
// 0.25 s by up to 9 x UiScale. Call once per frame per list. Nothing is
// drawn while ArrowTexture is null.
void DrawScrollArrows(ImVec2 upPos, ImVec2 downPos, float size, ScrollArrowState& state, bool upShown, bool downShown);

// Fades what was drawn on `list` since `firstVertex`: the alpha byte of
// each of those vertices times `factor` (taken as at least 0), truncated.
void ScaleVertexAlpha(ImDrawList* list, int firstVertex, float factor);

// Draws "v1.0.0" at 12 x UiScale, 2 x UiScale from the display's bottom
// right corner, unless `colour` is transparent. A null font is ImGui's
// default font.
void DrawVersionString(ImFont* font, ImU32 colour);
