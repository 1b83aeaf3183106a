// The demo game's frames on the graphics device: it creates its device
// through the game library (demo_device.h), makes and fills its swizzled and
// DXT1 textures once the game's two ways (demo_texture_loading.h),
// shows its loading frames, and every frame sets the back buffer as the
// render target with its viewport and view transform, clears it and draws
// through the game library's draw routines, as the game does:
// - the swizzled texture as a quad list of vertices passed by pointer;
// - a solid quad from two vertex streams, drawn from start vertex 10 (the
//   vertices before it lie elsewhere on the screen);
// - the swizzled and the DXT1 texture again as indexed triangle lists over
//   vertices 4-7 of their vertex buffers, both with equal index lists; the
//   DXT1 quad's positions are homogeneous two-component floats (w = 2), a
//   type the host rewrites;
// after them the shader tiles (demo_shader_tiles.h) and a row of
// fixed-function tiles (texture factor, two stages, vertex colour, table fog,
// alpha test) and the push-buffer squares (demo_push_buffer.h); then it ends
// the frame through the library's Present. Point sampling at
// whole-texel scales, so every pixel of the picture is known (see
// kDemoFrameQuads).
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
// The indexed draw of the swizzled texture.
constexpr DrawnTexture kIndexedArgbPlace = {64, 288, 2};

// The two-stream solid quad: its pixels and colour (0xAARRGGBB), and where
// its first ten vertices (never drawn) lie.
struct SolidQuad {
    uint32_t left, top, right, bottom;
    uint32_t colour;
};
constexpr SolidQuad kTwoStreamQuad = {160, 340, 256, 420, 0xFFC8285A};
constexpr SolidQuad kSkippedVertices = {400, 300, 600, 420, 0xFF10E010};
constexpr uint32_t kTwoStreamStartVertex = 10;

// Every quad of a frame in drawing order: a texture (kNoTexture for the
// solid quad) over the rectangle [left, right) x [top, bottom).
constexpr uint32_t kNoTexture = 0xFFFFFFFF;
struct FrameQuad {
    uint32_t texture; // a DemoTexture, or kNoTexture
    uint32_t left, top, right, bottom;
    uint32_t colour; // the solid quad's colour
};
constexpr FrameQuad kDemoFrameQuads[] = {
    {0, 64, 64, 64 + 32 * 4, 64 + 16 * 4, 0},
    {kNoTexture, kTwoStreamQuad.left, kTwoStreamQuad.top, kTwoStreamQuad.right, kTwoStreamQuad.bottom,
     kTwoStreamQuad.colour},
    {0, 64, 288, 64 + 32 * 2, 288 + 16 * 2, 0},
    {1, 320, 96, 320 + 64 * 2, 96 + 64 * 2, 0},
};

// The fixed-function tiles: untextured squares drawn last, each through its
// own texture-stage and render states (the fixed-function pixel shaders),
// side by side from (kTileLeft, kTileTop), below everything else.
constexpr uint32_t kTileLeft = 40, kTileTop = 428, kTileSide = 48, kTileStep = 64;
enum FixedFunctionTile : uint32_t {
    kTileTextureFactor, // stage 0 selects the texture factor
    kTileTwoStages,     // stage 0 the texture factor, stage 1 modulates it with the vertex colour
    kTileDiffuse,       // stage 0 selects the vertex colour
    kTileTableFog,      // the vertex colour half fogged by linear table fog (depth 0.5, start 0, end 1)
    kTileAlphaTest,     // the vertex colour's alpha fails the alpha test: the clear colour shows
    kTileCount
};
constexpr uint32_t kTileTextureFactorColour = 0xFF40C080;
constexpr uint32_t kTileVertexColour = 0x400000FF; // blue, alpha 0x40
constexpr uint32_t kTileGreyColour = 0xFF808080;   // the two-stage tile's vertex colour
constexpr uint32_t kTileFogColour = 0x00FF0000;    // red

// The most solid rectangles DrawDemoSolidRects draws in one frame.
constexpr uint32_t kMaxSolidRects = 8;

// Clip-space x and y of a pixel position on the 640x480 back buffer for the
// fixed-function draws (whose viewport starts half a pixel in).
constexpr float kBackBufferWidth = 640.0f, kBackBufferHeight = 480.0f;
constexpr float kViewportOffset = 0.5f;
constexpr float FixedFunctionClipX(float pixel) {
    return (pixel - kViewportOffset) / (kBackBufferWidth / 2.0f) - 1.0f;
}
constexpr float FixedFunctionClipY(float pixel) {
    return 1.0f - (pixel - kViewportOffset) / (kBackBufferHeight / 2.0f);
}

} // namespace demo

// Creates the device, reads the demo's textures, queues their upload, makes
// its vertex buffers and vertex-shader descriptions and shows the loading
// frames. Without a graphics device it does nothing. Game-loop thread, once
// before the frames.
void StartDemoDrawing(X86Context& ctx, uint8_t* base);

// Draws one frame and presents it (Video::Present through the library's
// Present, which waits for the frame while VSync is on). Without a device or textures it does nothing. Game-loop
// thread.
void DrawDemoFrame(X86Context& ctx, uint8_t* base);

// Draws up to kMaxSolidRects rectangles in their colours (SolidQuad, pixels
// of the 640x480 back buffer) through the game's draw routine with vertices
// passed by pointer, untextured, after the frame's state. Without a device
// it does nothing.
void DrawDemoSolidRects(X86Context& ctx, uint8_t* base, const demo::SolidQuad* rects, uint32_t count);

// Releases the textures through the game's resource-destroy path and
// destroys the vertex buffers through the game's destroy routine (whose hook
// drops their cached host buffers).
void StopDemoDrawing(X86Context& ctx, uint8_t* base);
