/*
 * Corrects the game's 2D drawing for image shapes other than 4:3 by squeezing positions and sizes
 * in guest memory about a centre or an anchor. Numeric text takes two stages: AnchorUiTextDraw
 * works out flags and anchors for the whole string and leaves them in globals, then
 * TransformTextGlyph applies them to each glyph while the game routine runs. The remaining
 * functions keep no state between calls; they either adjust values in place or wrap a game routine
 * and change its input or its resulting quad. An axis whose factor is 1 or more is left alone by
 * the direct squeezes.
 */
#include "patches/ui_text_scaling.h"

#include <algorithm>
#include <cstring>

#include "base/process_state.h"
#include "gpu/aspect_ratio.h"
#include "patches/world_stretch.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

using namespace ui_text;

// Rows are matched with ==, which works because these whole numbers are exact as floats; a
// position that is even slightly off gets kUiTextDefaultFlags.
const UiTextPosition UiTextPositionTable[kUiTextPositionCount] = {
    {120, 397, 1, 0x43}, {520, 397, 1, 0x49}, {84, 68, 1, 0x13},  {560, 68, 1, 0x19},
    {78, 395, 1, 0x43},  {78, 332, 1, 0x43},  {78, 266, 1, 0x43}, {320, 41, 1, 0x15},
    {320, 61, 1, 0x15},  {477, 61, 0, 0x15},  {54, 61, 0, 0x15},  {320, 100, 1, 0x15},
};

UiSceneFlags TextDrawFlags = 0;
std::optional<UiAnchor> TextAnchorX;
std::optional<UiAnchor> TextAnchorY;

namespace {

constexpr float kDesignCentreX = 320.0f;
constexpr float kDesignCentreY = 240.0f;
constexpr uint32_t kQuadVertexStride = 28;

void ClearTextState() {
    TextDrawFlags = 0;
    TextAnchorX.reset();
    TextAnchorY.reset();
}

// Moves value toward centre: with centre 320, value 120 and factor 0.75 the result is 320 - 200 *
// 0.75 = 170.
float Squeezed(float centre, float value, float factor) {
    return factor < 1.0f ? centre + (value - centre) * factor : value;
}

} // namespace

UiSceneFlags UiTextFlagsAt(float x, float y, uint32_t alignment) {
    for (const UiTextPosition& row : UiTextPositionTable)
        if (row.alignment == alignment && row.y == y && row.x == x) return row.flags;
    return kUiTextDefaultFlags;
}

void AnchorUiTextDraw(X86Context& ctx, uint8_t* base) {
    ClearTextState();
    const uint32_t text = ctx.ecx;
    const float x = GuestLoad<float>(base, ctx.esp + 4);
    const float y = GuestLoad<float>(base, ctx.esp + 8);
    const uint32_t string = GuestLoad<uint32_t>(base, ctx.esp + 12);
    const uint32_t alignment = GuestLoad<uint32_t>(base, ctx.esp + 16);
    const float hf = AspectParams::horizontalFactor, vf = AspectParams::verticalFactor;
    // A null object or string gives length 0, so the game routine then runs with flags 0 and no
    // anchors.
    const size_t n = (text != 0 && string != 0) ? std::strlen(reinterpret_cast<const char*>(base + string)) : 0;
    if (text != 0 && string != 0 && (hf < 1.0f || vf < 1.0f) && n != 0) {
        const UiSceneFlags flags = UiTextFlagsAt(x, y, alignment);
        const float spacing = GuestLoad<float>(base, text + kSpacing);
        const float glyphWidth = GuestLoad<float>(base, text + kGlyphWidth);
        const float scaleX = GuestLoad<float>(base, text + kScaleX);
        const float count = static_cast<float>(n);
        // n glyphs have n - 1 gaps, and scaleX applies to the glyphs but not to the gaps: 3 glyphs
        // of width 16 at scale 1 with spacing 2 give 4 + 48 = 52.
        const float w = (count - 1.0f) * spacing + glyphWidth * scaleX * count;
        // Offset from x to the string's left edge: for a width of 52, -26 when centred, -52 when
        // right-aligned, otherwise 0.
        const float h = alignment == 1 ? -w / 2.0f : alignment == 2 ? -w : 0.0f;
        TextDrawFlags = flags;
        if (AspectExemptA) {
            // Each anchor pairs a coordinate with its squeezed position; the vertical one uses the
            // glyphs' bottom edge, y plus the scaled height.
            TextAnchorX = UiAnchor {x, Squeezed(kDesignCentreX, x, hf)};
            const float y2 = y + GuestLoad<float>(base, text + kGlyphHeight) * GuestLoad<float>(base, text + kScaleY);
            TextAnchorY = UiAnchor {y2, Squeezed(kDesignCentreY, y2, vf)};
        } else {
            // One anchor from the whole string's extent serves all its glyphs, so they move
            // together. TextAnchorY stays empty here.
            TextAnchorX = ComputeHudAnchor(flags, x + h, x + h + w);
        }
    }
    sub_0x00281550(ctx, base);
    ClearTextState();
}

void TransformTextGlyph(uint8_t* quad) {
    const int32_t mode = GuestFrameGameMode.load(std::memory_order_relaxed);
    if ((mode == 7 || mode == -1) && !AspectExemptA) return;
    UiQuadRestore discarded;
    TransformUiQuad(quad, TextDrawFlags, &discarded, TextAnchorX.value_or(UiAnchor {}), TextAnchorX.has_value(),
                    TextAnchorY.value_or(UiAnchor {}), TextAnchorY.has_value());
}

// Multiplies in place, so it must run once per freshly written record: a second pass at 0.75 would
// leave 0.5625 of the size.
void ScaleGlyphSize(X86Context& ctx, uint8_t* base) {
    const float hf = AspectParams::horizontalFactor, vf = AspectParams::verticalFactor;
    if (hf < 1.0f)
        GuestStore<float>(base, ctx.esi + kGlyphRecordWidth, GuestLoad<float>(base, ctx.esi + kGlyphRecordWidth) * hf);
    if (vf < 1.0f)
        GuestStore<float>(base, ctx.esi + kGlyphRecordHeight,
                          GuestLoad<float>(base, ctx.esi + kGlyphRecordHeight) * vf);
}

// The record holds integer x, y, width and height. With x 320 and width 320 the centre is 480, so
// a point at 400 with factor 0.75 moves to 420.
void ScalePointInViewport(uint8_t* base, uint32_t viewport, float* x, float* y) {
    const uint32_t record = kViewportRecords + kViewportRecordSize * viewport;
    const float vx = static_cast<float>(GuestLoad<int32_t>(base, record));
    const float vy = static_cast<float>(GuestLoad<int32_t>(base, record + 4));
    const float vw = static_cast<float>(GuestLoad<int32_t>(base, record + 8));
    const float vh = static_cast<float>(GuestLoad<int32_t>(base, record + 12));
    *x = Squeezed(vx + vw * 0.5f, *x, AspectParams::horizontalFactor);
    *y = Squeezed(vy + vh * 0.5f, *y, AspectParams::verticalFactor);
}

// Scales about zero rather than a centre, unlike ScalePointInViewport.
void ScaleStackPoint2D(X86Context& ctx, uint8_t* base) {
    const float hf = AspectParams::horizontalFactor, vf = AspectParams::verticalFactor;
    if (hf < 1.0f) GuestStore<float>(base, ctx.esp, GuestLoad<float>(base, ctx.esp) * hf);
    if (vf < 1.0f) GuestStore<float>(base, ctx.esp + 4, GuestLoad<float>(base, ctx.esp + 4) * vf);
}

void TransformSplitScreenQuad(X86Context& ctx, uint8_t* base) {
    using namespace split_screen;
    uint8_t* quad = base + kHudQuad;
    UiQuadRestore discarded;
    if (MpScaleHudForViewport(ctx, base)) {
        float minY = GuestLoad<float>(base, kHudQuad + 4), maxY = minY;
        for (uint32_t i = 1; i < 4; ++i) {
            const float y = GuestLoad<float>(base, kHudQuad + kHudQuadStride * i + 4);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        const float cy = (minY + maxY) / 2.0f;
        // Source and target are the same cy, so the quad's vertical middle stays where
        // MpScaleHudForViewport put it.
        TransformUiQuad(quad, kSplitScreenQuadInViewportFlags, &discarded, {}, false, UiAnchor {cy, cy}, true);
    } else {
        TransformUiQuad(quad, kSplitScreenQuadFlags, &discarded, {}, false, {}, false);
    }
}

void ScaleSpriteAroundCentre(X86Context& ctx, uint8_t* base) {
    // Both addresses are taken before the game routine runs, since it may change esp and its
    // argument slots.
    const uint32_t quad = GuestArg(ctx, base, 0);
    const uint32_t centre = GuestArg(ctx, base, 1);
    if (const float s = MpViewportFactor(base); s != 1.0f) {
        const uint32_t size = ctx.esp + 12;
        // Overwrites the stack argument itself, so the game routine reads the reduced size.
        GuestStore<float>(base, size, GuestLoad<float>(base, size) * s);
    }
    sub_0x00268FD0(ctx, base);
    if (quad == 0 || centre == 0) return;
    const float hf = AspectParams::horizontalFactor, vf = AspectParams::verticalFactor;
    const float cx = GuestLoad<float>(base, centre), cy = GuestLoad<float>(base, centre + 4);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t vertex = quad + kQuadVertexStride * i;
        if (hf < 1.0f) GuestStore<float>(base, vertex, Squeezed(cx, GuestLoad<float>(base, vertex), hf));
        if (vf < 1.0f) GuestStore<float>(base, vertex + 4, Squeezed(cy, GuestLoad<float>(base, vertex + 4), vf));
    }
}

void DrawFixedQuadScaled(X86Context& ctx, uint8_t* base) {
    // Resolved before the call because the game routine may change ecx.
    uint8_t* quad = base + ctx.ecx + kFixedQuad;
    UiQuadRestore restore;
    TransformUiQuad(quad, kFixedQuadFlags, &restore, {}, false, {}, false);
    sub_0x00019730(ctx, base);
    // Puts back only x and y of each 28-byte vertex; without this, a quad the game does not
    // rewrite would shrink further on each draw.
    if (restore.valid) {
        for (int i = 0; i < 4; ++i) {
            std::memcpy(quad + i * kQuadVertexStride, &restore.x[i], 4);
            std::memcpy(quad + i * kQuadVertexStride + 4, &restore.y[i], 4);
        }
    }
}

TW_GUEST_FUNCTION(0x00281550, AnchorUiTextDraw)
TW_GUEST_FUNCTION(0x00019730, DrawFixedQuadScaled)
TW_GUEST_FUNCTION(0x00268FD0, ScaleSpriteAroundCentre)
