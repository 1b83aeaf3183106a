// Creation and release of the host resource records the game sees. The
// creation functions are called by translated code (and by the texture and
// device hooks) with exactly these signatures, on game threads; the records
// are returned as host pointers into the physical guest heap.
#pragma once

#include <cstdint>

#include "gpu/guest_resource.h"
#include "runtime/x86_context.h"

// Xbox resource types the texture creation is given.
constexpr uint32_t kXboxResourceTexture = 3;
constexpr uint32_t kXboxResourceVolumeTexture = 4;
constexpr uint32_t kXboxResourceCubeTexture = 5;
// `usage` of a render target.
constexpr uint32_t kXboxUsageRenderTarget = 1;

// The texture behind the game's texture creation: a 200-byte physical-heap
// block with the record, its plume texture (two-dimensional; volume textures
// three-dimensional; cube textures six square layers with a cube view), its
// view, a texture descriptor slot holding it in shader-read layout, and for a
// render target (usage 1) its size scaled to the render size, defined
// contents and a place in RenderTargetTextureSet. `format` is the Xbox
// format code. A texture the device refuses leaves the record without one
// (its slot binds blank; logged). Null only when the heap has no memory
// (logged). Any thread; render targets are made under ResourceMapLock.
GuestTexture* CreateTextureResource(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                    uint32_t format, uint32_t resourceType);

// The surface of a texture level: the game's surface routine has run and
// left its new object's guest address in ctx.eax. The record shares the
// parent's texture, joins its surface list, takes the six header words of
// the game's object, which is then freed, and its guest address replaces
// eax. With eax 0 (the game made no object) nothing is made and eax stays 0.
// Null also when the heap has no memory (eax then keeps the game's object).
GuestSurface* CreateTextureObject(X86Context& ctx, uint32_t xboxFormat, GuestTexture* parent);

// A colour or depth surface with a texture of its own at the guest size w x h
// scaled to the render size; `format` is the Xbox format code (the depth
// format gives a depth surface). Joins SurfaceSet. A texture the device
// refuses leaves the record without one (logged); null only when the heap
// has no memory. Any thread, under ResourceMapLock.
GuestSurface* CreateSurface(uint32_t width, uint32_t height, uint32_t format);

// A vertex-buffer record with a plume buffer of `size` bytes (GPU-upload
// heap where the device has one); the caller fills the data copy and hash.
// Null only when the heap has no memory. Any thread.
GuestBuffer* CreateGuestBuffer(uint32_t size);

// Called by the game's resource-destroy routine with the resource's guest
// address in esi: textures and surfaces leave their sets and are queued for
// the render thread's release (true); a null address and every other kind
// give false, and the game frees the object itself.
bool ReleaseResourceRecord(X86Context& ctx);
