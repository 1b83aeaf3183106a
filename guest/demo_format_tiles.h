// The demo's format tiles: a block of quads at the frame's right, drawn
// last every frame through the game library's entries, each reaching the
// host through a path whose inputs come from the device state rather than
// from the program or pixel shader alone:
// - six tiles of a cube texture bound with SetTexture under a register-
//   combiner shader whose stage 0 is PROJECT2D (a cube texture makes it a
//   cube lookup), one per face, each quad with a constant direction;
// - a linear A8R8G8B8 texture addressed in texels by a vertex program (the
//   host's texture-coordinate scale of stage 0 turns them into 0-1);
// - positions as two shorts and colours as four normalised bytes;
// - a skinned program whose bone indices are normalised shorts (the
//   template reads them as integers);
// - colours on vertex stream 15 with a program input the declaration lacks
//   (its default must still read as 0);
// - a P8 texture filled through a lock and changed after its creation: its
//   palette colour;
// - a near quad hiding a far one drawn after it, depth-tested against a
//   swizzled D24S8 depth surface.
// The inputs are given here so tests can work out each tile's colour.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {

enum class FormatTile : uint32_t {
    CubePositiveX,
    CubeNegativeX,
    CubePositiveY,
    CubeNegativeY,
    CubePositiveZ,
    CubeNegativeZ,
    LinearTexel,
    ShortPosition,
    NormalisedBones,
    StreamFifteen,
    PalettedUpdate,
    DepthTested,
    Count
};
constexpr auto kFormatTileCount = static_cast<uint32_t>(FormatTile::Count);
constexpr uint32_t kCubeFaceCount = 6;

// Three rows of four 28 x 40-pixel tiles from (460, 60), 36 pixels apart
// in a row and rows 48 pixels apart, in FormatTile order.
constexpr uint32_t kFormatTileLeft = 460, kFormatTileStep = 36, kFormatTileWidth = 28;
constexpr uint32_t kFormatTileTop = 60, kFormatTileRowStep = 48, kFormatTileHeight = 40;
constexpr uint32_t kFormatTileColumns = 4;
constexpr uint32_t FormatTileLeft(uint32_t tile) {
    return kFormatTileLeft + tile % kFormatTileColumns * kFormatTileStep;
}
constexpr uint32_t FormatTileTop(uint32_t tile) {
    return kFormatTileTop + tile / kFormatTileColumns * kFormatTileRowStep;
}

// The cube texture: 4 x 4 texels a face, every face one colour (0xAARRGGBB),
// in the console's face order (+x, -x, +y, -y, +z, -z).
constexpr uint32_t kCubeSide = 4;
constexpr std::array<uint32_t, kCubeFaceCount> kCubeFaceColours = {0xFFE04020, 0xFF20E040, 0xFF4020E0,
                                                                   0xFFE0E020, 0xFF20E0E0, 0xFFE020E0};
// Each cube tile's direction: its face's axis, leaning a little off it.
constexpr std::array<float, 3> CubeDirection(uint32_t face) {
    std::array<float, 3> d = {0.25f, 0.125f, 0.25f};
    d[face / 2] = face % 2 ? -1.0f : 1.0f;
    return d;
}

// The linear texture: 4 x 4 texels (LIN_A8R8G8B8), each its own colour;
// the tile's texture coordinates are texel units (x 2.5, y 1.5: texel 2, 1).
constexpr uint32_t kLinearSide = 4;
constexpr uint32_t LinearTexel(uint32_t x, uint32_t y) {
    return 0xFF000000u | (40 + 60 * x) << 16 | (40 + 60 * y) << 8 | 0x80;
}
constexpr float kLinearTexelU = 2.5f, kLinearTexelV = 1.5f;

// The short-position tile's colour as four normalised bytes (R, G, B, A in
// memory order).
constexpr std::array<uint8_t, 4> kShortTileColour = {0x30, 0xC0, 0x90, 0xFF};

// The normalised-bones tile: blend weights and the bone indices, stored as
// normalised shorts, which the skinned template reads as the integers.
constexpr std::array<float, 2> kBoneTileWeights = {0.5f, 0.5f};
constexpr std::array<int16_t, 2> kBoneTileBones = {0, 2};
// The bones' colours (program constants c24-c27).
constexpr int kBoneColourConstant = 24;
constexpr std::array<std::array<float, 4>, 4> kBoneColours = {{
    {1.0f, 0.0f, 0.0f, 1.0f},
    {0.0f, 1.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
}};

// The stream-15 tile's colour (D3DCOLOR on stream 15); its program
// (kDefaultedInputProgram) writes the colour to oD1 and the defaulted input
// v4 to oD0, and its pixel shader adds the two.
constexpr uint32_t kStreamFifteenStream = 15;
constexpr uint32_t kStreamFifteenColour = 0xFFA0D030;

// The P8 texture: 16 x 16, every texel index kPalettedFirstIndex when
// created, kPalettedIndex after the first frame's change; palette entry i
// is PalettedColour(i).
constexpr uint32_t kPalettedSide = 16;
constexpr uint8_t kPalettedFirstIndex = 10, kPalettedIndex = 200;
constexpr uint32_t PalettedColour(uint32_t index) {
    return 0xFF000000u | index << 16 | (255 - index) << 8 | ((index * 37) & 0xFF);
}

// The depth tile: the near quad (drawn first) and the far one, as fractions
// of the depth range.
constexpr uint32_t kNearColour = 0xFF30E060, kFarColour = 0xFFE03030;
constexpr float kNearDepth = 0.25f, kFarDepth = 0.75f;
// The depth surface's format code (swizzled D24S8).
constexpr uint32_t kDepthTileFormat = 0x2A;

} // namespace demo

// Makes the tiles' textures (the P8 one through a lock, after naming its
// palette through the game's locked-raster routine), depth surface, vertex
// data, programs and pixel shaders. Game-loop thread, once, after the device
// exists; nothing is drawn later when something cannot be made (logged).
void SetUpFormatTiles(X86Context& ctx, uint8_t* base);

// Draws the tiles (the first time after changing the P8 texture's texels
// through a lock) and logs "[Demo] Format tiles drawn: 12" once. Leaves the
// back buffer as the target without depth, no texture on stage 0, no pixel
// shader. Game-loop thread, last thing before the frame's present.
void DrawFormatTiles(X86Context& ctx, uint8_t* base);

// Releases the tiles' textures, depth surface and vertex buffers and frees
// their memory. Game-loop thread, after the frames.
void StopFormatTiles(X86Context& ctx, uint8_t* base);
