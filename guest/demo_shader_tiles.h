// The demo's shader tiles: quads drawn every frame with a vertex program the
// host translates at run time and with register-combiner pixel shaders,
// through the game library's entries (vertex-shader load and select, vertex
// constants, SetPixelShader, SetPixelShaderConstant) and the constant block
// translated code recomputes directly. The inputs are given here so tests can
// work out each tile's colour.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {

// The tiles: 48 x 40 pixels each, in a row centred on the back buffer's
// middle line.
constexpr uint32_t kShaderTileCount = 6;
constexpr uint32_t kShaderTileLeft = 40, kShaderTileStep = 48, kShaderTileWidth = 36;
constexpr uint32_t kShaderTileTop = 220, kShaderTileHeight = 40;

// Every tile's vertices carry this diffuse colour (0xAARRGGBB).
constexpr uint32_t kShaderTileDiffuse = 0xFFC0FF80;

// The two vertex programs, both translated at run time:
// Scale: oPos = v0; oD0 = v3 x c0; oT0 = v9.
// Relative: a0.x = c1.x; oPos = v0; oD0 = v3 x c[a0.x + 1]; oT0 = v9.
enum class ShaderTileProgram : uint32_t { Scale, Relative };
// Constants 0-3 as the tiles set them: c0 the scale, c1.x the address (2.0,
// so the relative read is c3), c2 a register the relative read must miss.
constexpr std::array<std::array<float, 4>, 4> kShaderTileVertexConstants = {{
    {1.0f, 0.75f, 0.5f, 1.0f},
    {2.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
    {0.25f, 1.0f, 0.5f, 1.0f},
}};
// The register each program multiplies the diffuse colour by.
constexpr uint32_t ShaderTileVertexRegister(ShaderTileProgram program) {
    return program == ShaderTileProgram::Scale ? 0 : 3;
}

// The three combiner definitions: stage 0 gives r0 = v0 x C0 (rgb and
// alpha), r0.rgb = v0 x C0 + C1, or r0.rgb = v0 (alpha v0 x C0); the final
// combiner is the default one: r0 with fog off, and with fog on (the third,
// drawn with fog) fog.a x r0 + (1 - fog.a) x the fog colour.
enum class ShaderTileCombiner : uint32_t { Modulate, ModulateAdd, Fogged, Count };

// The fog of the fogged tile: linear (table mode 3) from start to end, over
// the fog coordinate 1 the programs leave (they write no oFog), so the fog
// factor is (end - 1) / (end - start); the colour as 0xAARRGGBB.
constexpr uint32_t kShaderTileFogTableMode = 3;
constexpr float kShaderTileFogStart = 0.0f, kShaderTileFogEnd = 2.0f;
constexpr uint32_t kShaderTileFogColour = 0xFFFF0000;

// Each tile's programs and its pixel constants C0 and C1 as set through
// SetPixelShaderConstant (registers 0 and 8), floats turned into colour
// bytes by the library; one tile's C0 is written straight into its render
// state, and translated code recomputes the block.
struct ShaderTile {
    ShaderTileProgram program;
    ShaderTileCombiner combiner;
    std::array<float, 4> c0;
    std::array<float, 4> c1;
    bool fog = false; // D3DRS_FOGENABLE while the tile is set and drawn
};
constexpr ShaderTile kShaderTiles[kShaderTileCount] = {
    {ShaderTileProgram::Scale, ShaderTileCombiner::Modulate, {1.0f, 0.5f, 0.25f, 1.0f}, {}},
    {ShaderTileProgram::Scale, ShaderTileCombiner::Modulate, {0.25f, 1.0f, 0.75f, 1.0f}, {}},
    {ShaderTileProgram::Scale, ShaderTileCombiner::ModulateAdd, {0.5f, 0.5f, 0.5f, 1.0f}, {0.25f, 0.0f, 0.5f, 1.0f}},
    {ShaderTileProgram::Scale, ShaderTileCombiner::Modulate, {0.0f, 0.25f, 0.75f, 1.0f}, {}},
    {ShaderTileProgram::Relative, ShaderTileCombiner::Modulate, {1.0f, 1.0f, 0.5f, 1.0f}, {}},
    {ShaderTileProgram::Relative, ShaderTileCombiner::Fogged, {1.0f, 1.0f, 1.0f, 1.0f}, {}, true},
};
// The tile whose constant is written as a render state and computed directly.
constexpr uint32_t kDirectConstantTile = 3;

// What the library's SetPixelShaderConstant makes of a float: the colour byte.
constexpr uint32_t ConstantByte(float value) {
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return static_cast<uint32_t>(clamped * 255.0f + 0.5f);
}

} // namespace demo

// Bytes of guest memory the tiles' state takes (part of the drawing block).
uint32_t ShaderTileStateBytes();

// Writes a render state into the game library's array by its row, as the
// library's inline code does (the next draw's render-state sync sends it);
// a row without a slot is not written. Game-loop thread.
void WriteRenderState(uint8_t* base, uint32_t row, uint32_t value);

// Lays out the tiles' vertex-shader object and program, their pixel-shader
// objects and definitions, constants and vertices in `state` (guest address
// of ShaderTileStateBytes() zeroed bytes) and loads the program. Game-loop
// thread, once, after the device exists.
void SetUpShaderTiles(X86Context& ctx, uint8_t* base, uint32_t state);

// Draws the tiles into the current frame: the program selected, its
// constants set and flushed, then per tile its pixel shader and constants
// set and flushed and a quad-list draw. Leaves the fixed-function pixel
// stage set. Game-loop thread, between the frame's clear and its present.
void DrawShaderTiles(X86Context& ctx, uint8_t* base, uint32_t state);
