// The demo game's Direct3D device as the game drives it: its own CreateDevice
// routine lays out the device object the host reads (the Z scale, the two
// default surfaces) and has the library replace the default surfaces; its
// loading-screen routine presents a few frames of changing clear colours
// inside the host's present-mode scope; and the calls a frame makes through
// the game library's entries (render target, viewport, transform, clear,
// present, frame wait).
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {

// The device object's size (regular heap) and what its CreateDevice stores.
constexpr uint32_t kDeviceObjectSize = 0x1B00;
constexpr float kDeviceZScale = 16777215.0f;
// The game's default surface objects: 24 bytes of resource header words
// (physical heap), colour A8R8G8B8 and depth D24S8 at 640x480.
constexpr uint32_t kSurfaceObjectSize = 24;
constexpr uint32_t kColourSurfaceFormatWord = 0x06 << 8;
constexpr uint32_t kDepthSurfaceFormatWord = 0x2E << 8;
constexpr uint32_t kSurfaceSizeWord = (640 - 1) | (480 - 1) << 12;
constexpr uint32_t kSurfaceCommonWord = 0x00050001; // one reference, surface type

// The loading frames: their count and the clear colour of each (0xAARRGGBB).
constexpr uint32_t kLoadingFrameCount = 4;
constexpr uint32_t LoadingClearColour(uint32_t frame) {
    return 0xFF000000u | (0x40u * (frame + 1)) << 16 | 0x20u << 8 | (0xC0u - 0x30u * frame);
}

} // namespace demo

// Clears the whole target to `argb` through the library's Clear.
void DemoClear(X86Context& ctx, uint8_t* base, uint32_t argb);
// The back buffer as the render target (the device's default colour
// surface), no depth, through the library's SetRenderTarget.
void DemoSetBackBufferTarget(X86Context& ctx, uint8_t* base);
// Ends the frame through the library's Present.
void DemoPresent(X86Context& ctx, uint8_t* base);
// Creates the device through the library (CreateDevice at its game address).
// Returns the device object's guest address (0 when it could not be made).
uint32_t DemoCreateDevice(X86Context& ctx, uint8_t* base);
// Runs the loading frames through the game's loading-screen routine with
// present mode 0 (each frame waits for the render thread and is paced).
void DemoRunLoadingFrames(X86Context& ctx, uint8_t* base);
