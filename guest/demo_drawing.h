// The demo game's frames on the graphics device: it creates its device
// through the game library (demo_device.h), makes and fills its swizzled and
// DXT1 textures once the game's two ways (demo_texture_loading.h),
// shows its loading frames, and every frame sets the back buffer as the
// render target with its viewport and view transform, clears it, draws both
// textures as a quad list with point sampling at whole-texel scales and ends
// the frame through the library's Present.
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

} // namespace demo

// Creates the device, reads the demo's textures, queues their upload and
// shows the loading frames. Without a graphics device it does nothing. Game-loop thread, once before the frames.
void StartDemoDrawing(X86Context& ctx, uint8_t* base);

// Draws one frame and presents it (Video::Present through the library's
// Present, which waits for the frame while VSync is on). Without a device or textures it does nothing. Game-loop thread.
void DrawDemoFrame(X86Context& ctx, uint8_t* base);

// Releases the textures through the game's resource-destroy path.
void StopDemoDrawing(X86Context& ctx, uint8_t* base);
