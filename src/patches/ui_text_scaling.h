// The game's other 2D drawing on images that are not 4:3: its numeric texts
// (digits, ":" and "/"), glyph sizes, points inside split-screen viewports,
// the split screen's HUD quad, sprites about their centres and a fixed quad. Each is squeezed by horizontalFactor /
// verticalFactor (gpu/aspect_ratio.h) with TransformUiQuad and ComputeHudAnchor (ui_scene_flags.h) where an anchor is
// needed. Everything here runs on the game's drawing thread; the text state is plain globals without locks.
#pragma once

#include <cstdint>
#include <optional>

#include "patches/split_screen.h"
#include "patches/ui_scene_flags.h"
#include "runtime/x86_context.h"

// A known numeric text: drawn at exactly (x, y) with `alignment` it takes
// `flags`.
struct UiTextPosition {
    float x;
    float y;
    uint64_t alignment; // 0 left, 1 centre, 2 right
    UiSceneFlags flags;
};
constexpr uint32_t kUiTextPositionCount = 12;
extern const UiTextPosition UiTextPositionTable[kUiTextPositionCount];
// The flags of any other text: transform, horizontal anchor by position,
// vertical centre.
constexpr UiSceneFlags kUiTextDefaultFlags = 0x81;

// The flags of a text at (x, y) with `alignment` (exact comparison).
UiSceneFlags UiTextFlagsAt(float x, float y, uint32_t alignment);

// The glyph transform's state: set only while the numeric text routine runs.
extern UiSceneFlags TextDrawFlags;
extern std::optional<UiAnchor> TextAnchorX;
extern std::optional<UiAnchor> TextAnchorY;

namespace ui_text {
// Text object (ecx of the text routine).
constexpr uint32_t kScaleX = 8;
constexpr uint32_t kScaleY = 12;
constexpr uint32_t kSpacing = 20;
constexpr uint32_t kGlyphWidth = 0x598;
constexpr uint32_t kGlyphHeight = 0x59C;
// Glyph record (esi in 0x285930): width and height.
constexpr uint32_t kGlyphRecordWidth = 56;
constexpr uint32_t kGlyphRecordHeight = 60;
// The fixed quad's object: its quad of four 28-byte vertices.
constexpr uint32_t kFixedQuad = 1156;
constexpr UiSceneFlags kFixedQuadFlags = 0x80049; // transform, right, bottom, MaxHUDWidth ignored
// Split-screen viewport records (split_screen.h).
constexpr uint32_t kViewportRecords = split_screen::kViewportRecords;
constexpr uint32_t kViewportRecordSize = split_screen::kViewportRecordSize;
// The split screen's HUD quad: about its own centre when it was moved into a
// player's viewport, else about the horizontal centre and the bottom edge.
constexpr UiSceneFlags kSplitScreenQuadInViewportFlags = 0x20001;
constexpr UiSceneFlags kSplitScreenQuadFlags = 0x45;
// The sprite's size shrinks with the player's viewport by this much more
// than the heights' ratio says.
constexpr float kSpriteViewportAspect = 1.25f;
} // namespace ui_text

// 0x281550, wrapper (ecx text object; [esp+4] f32 x, [esp+8] f32 y, [esp+12]
// text address, [esp+16] alignment): sets TextDrawFlags and the anchors for
// the glyph transform around the game routine; cleared before and after.
void AnchorUiTextDraw(X86Context& ctx, uint8_t* base);

// The glyph transform compiled into the text routine, after it wrote a
// glyph's four vertices at `quad`: TransformUiQuad with the text state,
// outside game modes 7 and -1 or inside the exempt routine A; the restore
// record is discarded.
void TransformTextGlyph(uint8_t* quad);

// Compiled into 0x285930: squeezes the glyph record at esi (width +56,
// height +60) by the factors below 1.
void ScaleGlyphSize(X86Context& ctx, uint8_t* base);

// Compiled into 0x285930, 0x288CF0 and 0x288E60: moves (x, y) toward the
// centre of viewport record `viewport` by the factors below 1.
void ScalePointInViewport(uint8_t* base, uint32_t viewport, float* x, float* y);

// Compiled into 0x288CF0 and 0x288E60: scales the f32 pair at [esp] by the
// factors below 1.
void ScaleStackPoint2D(X86Context& ctx, uint8_t* base);

// Compiled into 0x289970: moves the quad at split_screen::kHudQuad into the
// drawing player's viewport (MpScaleHudForViewport), then squeezes it, about
// its own centre when it was moved, else about the horizontal centre and the
// bottom edge. Not undone: the game writes the quad again before its next
// use.
void TransformSplitScreenQuad(X86Context& ctx, uint8_t* base);

// 0x268FD0, wrapper ([esp+4] quad of four 28-byte vertices, [esp+8] address
// of its centre {f32 x, f32 y}, [esp+12] f32 size): with three or four
// players the size shrinks by the current viewport's factor
// (MpViewportFactor); after the game routine the quad is squeezed about the
// centre by the factors below 1 so the sprite keeps its shape.
void ScaleSpriteAroundCentre(X86Context& ctx, uint8_t* base);

// 0x19730, wrapper (ecx object): the fixed quad at +1156 squeezed toward the
// bottom-right for the game routine, put back after.
void DrawFixedQuadScaled(X86Context& ctx, uint8_t* base);
