// UI scene flags and the 2D quad transform. The game lays its interface out
// on a 640x480 design screen; on a wider or narrower image each element is
// squeezed back to its proportions (by horizontalFactor and verticalFactor)
// toward a point its UiSceneFlags choose: HUD pieces stay at their edge or
// corner, centred menus stay centred, full-screen backgrounds stay full
// screen. UiSceneFlagTable maps the path hash of a scene or cast
// (ui_scene_registry.h) to its flags.
//
// Everything here runs on the game-loop thread, where the game draws its
// interface: the flag slots are plain globals (SavedHudDisplayWord, which the
// F8 key's listener reads on the main thread, is a relaxed atomic). The
// transform is undone after each draw, so the game's vertex data keeps design
// coordinates; nothing is allocated per quad.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/x86_context.h"
#include "ui/game_patch_state.h"

// ---------------------------------------------------------------- flags

using UiSceneFlags = uint64_t;
namespace ui_scene_flag {
constexpr UiSceneFlags kTransform = 0x1;     // about the screen centre unless an anchor bit says otherwise
constexpr UiSceneFlags kAnchorLeft = 0x2;    // horizontal: left edge of the HUD area
constexpr UiSceneFlags kAnchorCentreX = 0x4; // horizontal: screen centre
constexpr UiSceneFlags kAnchorRight = 0x8;   // horizontal: right edge of the HUD area
constexpr UiSceneFlags kAnchorTop = 0x10;
constexpr UiSceneFlags kAnchorCentreY = 0x20;
constexpr UiSceneFlags kAnchorBottom = 0x40;
constexpr UiSceneFlags kAnchorXByThird = 0x80;  // left, middle or right third of the element's centre
constexpr UiSceneFlags kAnchorYByThird = 0x100; // top, middle or bottom third
constexpr UiSceneFlags kFullWidthToo = 0x200;   // transform full-width elements, no collapse rule
constexpr UiSceneFlags kPauseList = 0x400;      // never drawn; publishes the pause-scene values
constexpr UiSceneFlags kOnlyWiderThan16By9 = 0x800;
constexpr UiSceneFlags kOnlyNarrowerThan16By9 = 0x1000;
constexpr UiSceneFlags kPauseRelated = 0x2000; // hidden while the options menu is open, else moved down
constexpr UiSceneFlags kTallLayout = 0x4000;   // with 0x8000: a move of 15 instead of 30
constexpr UiSceneFlags kMoveSecondAndFourth = 0x8000;
constexpr UiSceneFlags kMoveAll = 0x10000;
constexpr UiSceneFlags kAnchorOwnCentre = 0x20000;
constexpr UiSceneFlags kPinScreenEdges = 0x40000; // vertices at x <= 1 or >= 639 keep their x
constexpr UiSceneFlags kFullHudWidth = 0x80000;   // ignore MaxHUDWidth
constexpr UiSceneFlags kRecordAlpha = 0x100000;   // the first vertex's alpha into MessageAlphaReference
// An element is transformed only with one of these.
constexpr UiSceneFlags kTransformBits = 0x203FF;
} // namespace ui_scene_flag

// The flags of the scene being drawn (SelectSceneDrawFlags) and of the cast
// being drawn and its runtime record (the lookups compiled into the game's
// cast loop 0x38B550). Overwritten, never cleared. Game-loop thread.
extern std::optional<UiSceneFlags> SceneDrawFlags;
extern std::optional<UiSceneFlags> CastDrawFlags;
extern std::optional<UiSceneFlags> CastInstanceDrawFlags;

// The game's HUD display word as last seen non-zero by the scene draw
// (SavedHudDisplayWord) lives with the values the options menu shares
// (ui/game_patch_state.h): the display toggle and the options menu restore
// the HUD from it.
// Set when the scene draw skipped the boss gauge in three- or four-player
// mode; the extended-multiplayer HUD reads and clears it once per frame.
extern bool MpBossGaugeVisible;

// The number of rows and of distinct paths of UiSceneFlagTable.
size_t UiSceneFlagTableSize();

// ------------------------------------------------------------- the table

// Builds UiSceneFlagTable from its rows and creates the scene registry
// state; registers the release of both at exit. The unit's static
// initialiser; idempotent.
void InitUiSceneFlagTable();

// The flags of the scene object at guest `address`: its path hash under
// SceneRegistryLock, then the table (no lock: it never changes after
// start-up). Not engaged for an unregistered address or a path without a
// row. Called from translated code (the cast loop) and by the scene draw.
std::optional<UiSceneFlags> LookupSceneFlags(uint32_t address);

// -------------------------------------------------------- the transform

// The untransformed x and y of a quad's four vertices, valid once a
// transform changed them.
struct UiQuadRestore {
    uint8_t valid = 0;
    float x[4] = {};
    float y[4] = {};
};

// An anchor: the design coordinate a squeeze is taken about (source) and
// where that point ends up (target).
struct UiAnchor {
    float source = 0;
    float target = 0;
};

// The horizontal anchor of an element spanning [minX, maxX] with `flags`:
// its own centre (0x20000), the screen centre (0x4), the HUD area's left
// (0x2) or right (0x8) edge, by the third its centre lies in (0x80), else the
// screen centre.
UiAnchor ComputeHudAnchor(UiSceneFlags flags, float minX, float maxX);
// The vertical anchor (source = target): centre (0x20), top (0x10), bottom
// (0x40), by third with the limits 160 and 320 (0x100), else 240.
float ComputeVerticalAnchor(UiSceneFlags flags, float minY, float maxY);

// Squeezes the four 28-byte screen vertices at `quad` (x at +0, y at +4, in
// design units) in place by horizontalFactor and verticalFactor about the
// anchors (given, or worked out from the flags), saving their untransformed
// coordinates in `restore`. Leaves the quad (and `restore` not valid) without
// a transform bit, with both factors 1, for a full-width element without
// 0x200, and for an off-screen element the squeeze would bring into view;
// collapses to a point an element beyond an edge that the squeeze would pull
// in. Called directly from translated code (the game's text routine) with
// exactly these seven arguments. Game-loop thread.
void TransformUiQuad(uint8_t* quad, UiSceneFlags flags, UiQuadRestore* restore, UiAnchor anchorX, bool anchorXGiven,
                     UiAnchor anchorY, bool anchorYGiven);

// The draw routine DrawUiQuadScaled runs: the translated body of the game's
// immediate quad draw.
using UiQuadDrawRoutine = void (*)(X86Context& ctx, uint8_t* base);

// Called by translated code (guest 0x2B2A60 and 0x2B2C60) in place of their
// call of the game's immediate quad draw, with that draw's arguments already
// pushed: takes the flags of the element (cast record, cast, scene), publishes
// or hides the pause scenes, moves pause-related quads down, transforms the
// quad at `quad`, lowers esp for the return slot and runs `draw`, then puts
// the quad back as it was. Game-loop thread; allocates nothing. A quad
// without flags (no slot engaged: nearly every quad) goes straight to the
// draw, inline.
void DrawUiQuadScaledWithFlags(X86Context& ctx, uint8_t* base, UiQuadDrawRoutine draw, uint8_t* quad);
inline void DrawUiQuadScaled(X86Context& ctx, uint8_t* base, UiQuadDrawRoutine draw, uint8_t* quad) {
    // One test of the three engaged flags, without a branch per slot.
    if (!(CastInstanceDrawFlags.has_value() | CastDrawFlags.has_value() | SceneDrawFlags.has_value())) {
        ctx.esp -= 4;
        draw(ctx, base);
        return;
    }
    DrawUiQuadScaledWithFlags(ctx, base, draw, quad);
}

// 0x38B5E0 wrapper, the game's scene draw (cdecl, [esp+4] = scene): keeps the
// HUD display word, skips the boss gauge (setting MpBossGaugeVisible) and the
// two-player HUD scenes in three- and four-player mode, and sets
// SceneDrawFlags before the game routine.
void SelectSceneDrawFlags(X86Context& ctx, uint8_t* base);
