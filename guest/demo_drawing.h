// The demo game's frames on the graphics device: it uploads its swizzled and
// DXT1 textures once (filling their CPU copies as the texture-lock hook
// will), and every frame clears the back buffer, draws both textures as a
// quad list with point sampling at whole-texel scales, queues the frame's
// Present (wait flag 1) and waits for the render thread to complete it.
// Where each texture lands is given here, so tests can find its texels.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {

// The frame's clear colour (bytes of R, G, B; alpha 255).
constexpr uint8_t kClearRed = 32, kClearGreen = 96, kClearBlue = 160;

// Where a demo texture is drawn on a 640x480 back buffer: its top-left
// pixel and how many pixels one texel covers. Texture 0 is the swizzled
// A8R8G8B8 texture (level 0), texture 1 the DXT1 texture.
struct DrawnTexture {
    uint32_t left, top, scale;
};
constexpr DrawnTexture kDrawnTextures[2] = {{64, 64, 4}, {320, 96, 2}};

} // namespace demo

// Reads the demo's textures and queues their upload. Without a graphics
// device it does nothing. Game-loop thread, once before the frames.
void StartDemoDrawing(X86Context& ctx, uint8_t* base);

// Draws one frame, queues its Present and waits until the render thread has
// completed it. Without a device or textures it does nothing. Game-loop thread.
void DrawDemoFrame(X86Context& ctx, uint8_t* base);

// Releases the textures through the game's resource-destroy path.
void StopDemoDrawing(X86Context& ctx, uint8_t* base);
