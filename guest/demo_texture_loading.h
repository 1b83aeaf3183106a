// How the demo makes and fills its textures: the game's two ways, through
// the library's entries and the game routines the texture hooks wrap.
// Creation goes through D3DDevice_CreateTexture2; a swizzled texture's
// texels are placed in its Data block and the texture-fill routine
// (0x2ED0D0) runs, whose hook copies them to the GPU at once; a texture the
// game writes through a lock is locked (the level-lock entry gives its CPU
// copy), named to the lock routine (0x2DF870), and its texels go through the
// locked-upload routine (0x40B363), whose hook copies them into the CPU copy
// and queues the render thread's upload.
#pragma once

#include <cstdint>

#include "gpu/guest_resource.h"
#include "gpu/guest_resource_creation.h"
#include "runtime/x86_context.h"

namespace demo {

// The offset the game keeps at 0x57DD20: where its texture-holding objects
// hold the texture.
constexpr uint32_t kTextureFieldOffset = 0x10;

// Makes a texture of `width` x `height` with `levels` levels of Xbox format
// `formatCode`, its Format and Size header words as given, and fills it with
// `data` (`size` bytes, the console's layout): through the texture-fill
// routine when `swizzledFill`, else through a lock and the locked upload.
// `resourceType` is the library's texture type (a cube texture's `data`
// holds its faces one after another). Null when the library makes no
// texture. Game-loop thread, device up.
GuestTexture* LoadDemoTexture(X86Context& ctx, uint8_t* base, uint32_t width, uint32_t height, uint32_t levels,
                              uint32_t formatCode, uint32_t formatWord, uint32_t sizeWord, const uint8_t* data,
                              uint32_t size, bool swizzledFill, uint32_t resourceType = kXboxResourceTexture);

// Writes `size` bytes of new texels into a texture the way the game changes
// one after its creation: a lock, the lock routine and the locked upload (a
// P8 texture's colours come from the palette last named). Game-loop thread.
void RefillDemoTextureThroughALock(X86Context& ctx, uint8_t* base, GuestTexture* texture, const uint8_t* data,
                                   uint32_t size);

// Makes the demo's button texture (demo_textures.h) through the fill
// routine, binds it to stage 1 with D3DDevice_SetTexture (nothing draws
// stage 1 yet) and logs what the stage shows: "[Demo] The button texture on
// stage 1 shows a WxH replacement icon" when a controller-icon pack replaced
// it, else "[Demo] The button texture on stage 1 shows its own WxH texels".
// Null when the library makes no texture. Game-loop thread, device up.
GuestTexture* LoadDemoButtonTexture(X86Context& ctx, uint8_t* base);

// Frees the Data block a filled texture's texels lie in (none for a locked
// texture). Before the texture's release.
void FreeDemoTextureData(GuestTexture* texture);

} // namespace demo
