// The demo game's frames on the graphics device: it creates its device
// through the game library (demo_device.h), uploads its swizzled and DXT1
// textures once (filling their CPU copies as the texture-lock hook will),
// shows its loading frames, and every frame sets the back buffer as the
// render target with its viewport and view transform, clears it, draws both
// textures as a quad list with point sampling at whole-texel scales and ends
// the frame through the library's Present, after a row of fixed-function
// tiles (texture factor, two stages, vertex colour, table fog, alpha test).
// Where each texture lands is given here, so tests can find its texels.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {

// The frame's clear colour (bytes of R, G, B; alpha 255), and as the clear
// entry takes it (0xAARRGGBB).
constexpr uint8_t kClearRed = 32, kClearGreen = 96, kClearBlue = 160;
constexpr uint32_t kClearColour = 0xFF000000u | uint32_t(kClearRed) << 16 | uint32_t(kClearGreen) << 8 | kClearBlue;

// Where a demo texture is drawn on a 640x480 back buffer: its top-left
// pixel and how many pixels one texel covers. Texture 0 is the swizzled
// A8R8G8B8 texture (level 0), texture 1 the DXT1 texture.
struct DrawnTexture {
    uint32_t left, top, scale;
};
constexpr DrawnTexture kDrawnTextures[2] = {{64, 64, 4}, {320, 96, 2}};

// The fixed-function tiles: untextured squares drawn after the textures,
// each through its own texture-stage and render states (the fixed-function
// pixel shaders), side by side from (kTileLeft, kTileTop).
constexpr uint32_t kTileLeft = 40, kTileTop = 320, kTileSide = 48, kTileStep = 64;
enum FixedFunctionTile : uint32_t {
    kTileTextureFactor, // stage 0 selects the texture factor
    kTileTwoStages,     // stage 0 the texture factor, stage 1 modulates it with the vertex colour
    kTileDiffuse,       // stage 0 selects the vertex colour
    kTileTableFog,      // the vertex colour half fogged by linear table fog (fog coordinate 1, start 0, end 2)
    kTileAlphaTest,     // the vertex colour's alpha fails the alpha test: the clear colour shows
    kTileCount
};
constexpr uint32_t kTileTextureFactorColour = 0xFF40C080;
constexpr uint32_t kTileVertexColour = 0x400000FF; // blue, alpha 0x40
constexpr uint32_t kTileGreyColour = 0xFF808080;   // the two-stage tile's vertex colour
constexpr uint32_t kTileFogColour = 0x00FF0000;    // red

} // namespace demo

// Creates the device, reads the demo's textures, queues their upload and
// shows the loading frames. Without a graphics device it does nothing. Game-loop thread, once before the frames.
void StartDemoDrawing(X86Context& ctx, uint8_t* base);

// Draws one frame and presents it (Video::Present through the library's
// Present, which waits for the frame while VSync is on). Without a device or textures it does nothing. Game-loop thread.
void DrawDemoFrame(X86Context& ctx, uint8_t* base);

// Releases the textures through the game's resource-destroy path.
void StopDemoDrawing(X86Context& ctx, uint8_t* base);
