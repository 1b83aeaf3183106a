// The demo's vertex-program tiles: a row of quads drawn every frame through
// the game library's entries and draw routines, each with a vertex program
// that reaches the host another way: the prebuilt program (no translation,
// the host shader made lazily from its prebuilt row), the two programs with
// built-in replacement shaders, a skinned program (bone indices select the
// two-bone template), a paired MAC and ILU whose ILU must read the register
// before the MAC writes it, a program loaded from an object's push buffer,
// a program reading c[-38] with shader-constant mode bit 0x10 clear (the
// host's viewport scale) and set (the game's own value), and one
// pre-transformed quad through the pass-through program. One register-
// combiner pixel shader passes the vertex colour on. The inputs are given
// here so tests can work out each tile's colour.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {

// The tiles, in drawing order.
enum class ProgramTile : uint32_t {
    Prebuilt,
    BuiltInScale,
    BuiltInBlend,
    Skinned,
    Hazard,
    PushBuffer,
    HostViewport, // ShaderConstantMode 0: the host writes c[-38]
    GameViewport, // ShaderConstantMode 0x10: c[-38] is the game's
    PreTransformed,
    Count
};
constexpr auto kProgramTileCount = static_cast<uint32_t>(ProgramTile::Count);

// A row of 28 x 48-pixel tiles from (16, 152), 32 pixels apart.
constexpr uint32_t kProgramTileLeft = 16, kProgramTileStep = 32, kProgramTileWidth = 28;
constexpr uint32_t kProgramTileTop = 152, kProgramTileHeight = 48;

// Every tile's vertices carry this diffuse colour (0xAARRGGBB).
constexpr uint32_t kProgramTileDiffuse = 0xFFE0A040;

// Program constants c[20]-c[32] as the tiles set them (one run).
constexpr int kProgramTileFirstConstant = 20;
// clang-format off
constexpr std::array<std::array<float, 4>, 13> kProgramTileConstants = {{
    {0.5f, 1.0f, 0.25f, 1.0f},                       // c20: the scale program's factor
    {0.5f, 0.5f, 0.5f, 1.0f},                        // c21: the blend program's factor
    {0.25f, 0.0f, 0.5f, 0.0f},                       // c22: and its addend
    {0.0f, 0.0f, 0.0f, 0.0f},                        // c23
    {1.0f, 0.0f, 0.0f, 1.0f},                        // c24-c27: the bones' colours
    {0.0f, 1.0f, 0.0f, 1.0f},                        //
    {0.0f, 0.0f, 1.0f, 1.0f},                        //
    {1.0f, 1.0f, 1.0f, 1.0f},                        //
    {0.5f, 0.5f, 0.5f, 2.0f},                        // c28: r2 before the pair (w 2)
    {1.0f, 1.0f, 1.0f, 2.0f},                        // c29: the MAC doubles r2.w
    {1.0f, 0.5f, 0.25f, 1.0f},                       // c30: the colour 1 / r2.w scales
    {0.25f, 0.5f, 1.0f, 1.0f},                       // c31: the push-buffer program's factor
    {1.0f / 640.0f, -1.0f / 960.0f, 0.0f, 1.0f},     // c32: scales c[-38] into a colour
}};
// clang-format on

// The skinned tile's vertices: blend weights (v1.xy) and the two bone
// indices (v2.xy, SHORT2 on stream 1) of every vertex.
constexpr std::array<float, 2> kSkinWeights = {0.75f, 0.25f};
constexpr std::array<int16_t, 2> kSkinBones = {1, 3};

// c[-38] as the game sets it for the tile drawn with mode bit 0x10 set. With
// the bit clear the draw writes the viewport's scale there: half its width,
// minus half its height (the frame's viewport is the 640 x 480 back buffer).
constexpr std::array<float, 4> kGameViewportScale = {160.0f, -720.0f, 0.0f, 1.0f};
constexpr int kViewportScaleConstant = -38;
constexpr uint32_t kNoReservedConstantsMode = 0x10;

// What the built-in replacements change of their programs' results: the
// scale program's replacement reads the diffuse colour with red and blue
// exchanged; the blend program's writes the complement (1 - rgb) of the
// saturated colour.

} // namespace demo

// Lays out the tiles' programs, vertex-shader objects, pixel shader,
// constants and vertices in guest memory and loads the programs (one from
// an object's push buffer). Game-loop thread, once, after the device exists;
// false (nothing drawn later) without memory.
bool SetUpProgramTiles(X86Context& ctx, uint8_t* base);

// Draws the tiles into the current frame through the library's entries
// (program select, constants, shader-constant mode, SetVertexShader for the
// pre-transformed quad, streams and draw routines); leaves no pixel shader
// set and the shader-constant mode 0. Game-loop thread, between the frame's
// clear and its present.
void DrawProgramTiles(X86Context& ctx, uint8_t* base);

// Destroys the skinned tile's vertex buffers through the game's destroy
// routine and frees the tiles' memory. Game-loop thread, after the frames.
void StopProgramTiles(X86Context& ctx, uint8_t* base);
