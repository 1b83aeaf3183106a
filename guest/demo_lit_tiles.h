// The demo's lit tiles: flat 48 x 48 squares facing the camera, drawn every
// frame without a vertex program through the game library's entries
// (SetLight, LightEnable, SetMaterial, SetTransform, SetVertexShader with a
// vertex description, the draw from vertices passed by pointer) and render
// states written into the device's array, so the host's fixed-function
// vertex state picks a variant for each (or, for one, the general shader).
// View, projection and world 0 are the identity (the frame sets them), so
// the vertices' positions are clip-space and view-space at once; every
// vertex of a tile is lit alike, so each tile is one colour. The inputs are
// given here so tests can work out each tile's colour.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {

constexpr uint32_t kLitTileSide = 48;
constexpr float kLitTileDepth = 0.5f; // clip- and view-space z of every tile

// The lights the tiles use, in the console's record (XboxLight) terms.
struct LitTileLight {
    uint32_t type; // 1 point, 2 spot, 3 directional
    float diffuse[3];
    float position[3], direction[3];
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
// Colours as 0xAARRGGBB unless named otherwise.
struct LitTile {
    uint32_t left, top;
    bool lighting;
    uint32_t lightCount;
    uint32_t lights[2];      // indices into kLitTileLights
    uint32_t diffuseSource;  // D3DRS_DIFFUSEMATERIALSOURCE (with D3DRS_COLORVERTEX on): 0 material, 1 vertex colour
    uint32_t ambientSource;  // D3DRS_AMBIENTMATERIALSOURCE, the same way
    bool twoSided;           // D3DRS_TWOSIDEDLIGHTING
    uint32_t vertexBlend;    // D3DRS_VERTEXBLEND (1: two world matrices, the second weight implicit)
    bool vertexFog;          // fog from the vertex specular alpha (D3DRS_FOGTABLEMODE 0)
    uint32_t vertexColour;   // the vertices' diffuse colour
    uint32_t vertexSpecular; // the vertices' specular colour (its alpha is the fog factor)
    bool variant;            // the state has a vertex variant of its own
};

// The tile centres in clip space, for the lights placed in front of them.
constexpr float LitTileCentreX(uint32_t left) {
    return float(left + kLitTileSide / 2) / 320.0f - 1.0f;
}
constexpr float LitTileCentreY(uint32_t top) {
    return 1.0f - float(top + kLitTileSide / 2) / 240.0f;
}

enum LitTileName : uint32_t {
    kLitTilePoint,       // a point light half a unit in front of the tile's centre, the material's colours
    kLitTileSpot,        // a spot light in front of the centre, the corners between its cones
    kLitTileDirectional, // a directional light, the diffuse from the vertex colour
    kLitTileBlended,     // unlit, two world matrices blended half and half by the vertex weight
    kLitTileVertexFog,   // unlit, fogged by the vertex specular alpha
    kLitTileGeneral,     // two directional lights, two-sided, ambient from the vertex colour: no variant
    kLitTileCount
};
constexpr uint32_t kLitRowTop = 428, kLitRowLeft = 384, kLitRowStep = 64;
constexpr uint32_t kLitBlockTop = 240, kLitBlockLeft = 468, kLitBlockStep = 64;

// clang-format off
constexpr LitTileLight kLitTileLights[] = {
    // 0: the point light, attenuated by 1 / (0.5 + 0.5 d).
    {1, {0.6f, 0.6f, 0.6f}, {LitTileCentreX(kLitRowLeft), LitTileCentreY(kLitRowTop), 0.0f}, {0, 0, 1},
     10.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f},
    // 1: the spot light, pointing at its tile along +z; cones of 20 and 40 degrees, linear falloff.
    {2, {1.0f, 0.9f, 0.8f}, {LitTileCentreX(kLitRowLeft + kLitRowStep), LitTileCentreY(kLitRowTop), 0.0f}, {0, 0, 1},
     10.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.34906585f, 0.69813170f},
    // 2: a directional light slanting into the scene.
    {3, {1.0f, 1.0f, 1.0f}, {0, 0, 0}, {0.6f, 0.0f, 0.8f}, 0, 0, 0, 0, 0, 0, 0},
    // 3: a second directional light, dimmer and from below.
    {3, {0.25f, 0.5f, 0.25f}, {0, 0, 0}, {0.0f, 0.8f, 0.6f}, 0, 0, 0, 0, 0, 0, 0},
};
// The material the lit tiles use (r, g, b, a); specular and power unused.
constexpr float kLitTileMaterialDiffuse[4] = {1.0f, 0.5f, 0.25f, 1.0f};
constexpr float kLitTileMaterialAmbient[4] = {0.5f, 0.5f, 1.0f, 1.0f};
constexpr float kLitTileMaterialEmissive[4] = {0.0f, 0.125f, 0.0f, 0.0f};
// D3DRS_AMBIENT while the lit tiles are drawn.
constexpr uint32_t kLitTileAmbient = 0xFF303030;
// D3DRS_FOGCOLOR of the fogged tile.
constexpr uint32_t kLitTileFogColour = 0x00FF0000;

constexpr LitTile kLitTiles[kLitTileCount] = {
    {kLitRowLeft, kLitRowTop, true, 1, {0, 0}, 0, 0, false, 0, false, 0xFFFFFFFF, 0, true},
    {kLitRowLeft + kLitRowStep, kLitRowTop, true, 1, {1, 0}, 0, 0, false, 0, false, 0xFFFFFFFF, 0, true},
    {kLitRowLeft + 2 * kLitRowStep, kLitRowTop, true, 1, {2, 0}, 1, 0, false, 0, false, 0xFF40C0FF, 0, true},
    {kLitRowLeft + 3 * kLitRowStep, kLitRowTop, false, 0, {0, 0}, 0, 0, false, 1, false, 0xFFE0A020, 0, true},
    {kLitBlockLeft, kLitBlockTop, false, 0, {0, 0}, 0, 0, false, 0, true, 0xFF20FF60, 0x80000000, true},
    {kLitBlockLeft + kLitBlockStep, kLitBlockTop, true, 2, {2, 3}, 0, 1, true, 0, false, 0xFF8040FF, 0, false},
};
// clang-format on

// The blended tile's vertices lie kLitTileBlendShift pixels left of where it
// is drawn; world matrix 1 moves them twice that to the right, and each
// vertex weighs world 0 and world 1 half and half.
constexpr uint32_t kLitTileBlendShift = 16;
constexpr float kLitTileBlendWeight = 0.5f;

// Whether (x, y) lies on a lit tile or within `margin` pixels of one.
constexpr bool OnALitTile(int x, int y, int margin = 0) {
    for (const LitTile& tile : kLitTiles) {
        const int left = int(tile.left) - margin, top = int(tile.top) - margin;
        const int side = int(kLitTileSide) + 2 * margin;
        if (x >= left && x < left + side && y >= top && y < top + side) return true;
    }
    return false;
}

} // namespace demo

// Bytes of guest memory the tiles' state takes.
uint32_t LitTileStateBytes();

// Lays out the tiles' lights, material, world matrix, vertex description and
// vertices in `state` (guest address of LitTileStateBytes() bytes) and sets
// the lights through the library's SetLight. Game-loop thread, once, after
// the device exists.
void SetUpLitTiles(X86Context& ctx, uint8_t* base, uint32_t state);

// Draws the tiles into the current frame, each with its lights enabled, its
// material and render states, then puts back the render states and stage
// words it changed and disables its lights. Game-loop thread, between the
// frame's clear and its present, with view, projection and world 0 the
// identity.
void DrawLitTiles(X86Context& ctx, uint8_t* base, uint32_t state);
