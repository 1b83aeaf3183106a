// Texture loading for the host's own images (UI pictures, button icons, the
// replacement controller icons): an encoded file in memory becomes a GPU
// texture held by a GuestTexture record, so the UI and the renderer use it
// like any guest texture. DDS files are parsed here and uploaded level by
// level; other images (PNG) are decoded with stb_image to 8-bit RGBA.
#pragma once

#include <cstdint>
#include <memory>

#include "gpu/guest_resource.h"
#include "plume/render_types.h"

// Deleter of the host-heap records LoadTextureFromMemory makes: frees what
// the record owns (DestroyGuestTexture: texture, view, a replacement), gives
// its descriptor slot back and frees the record. The GPU must no longer use
// the texture. Calling DestroyGuestTexture on the record first is harmless.
struct HostTextureDeleter {
    void operator()(GuestTexture* texture) const;
};

// An owning pointer to a host-heap GuestTexture.
using HostTexturePtr = std::unique_ptr<GuestTexture, HostTextureDeleter>;

// Makes a texture of the image file `data` (`size` bytes, only read) and
// stores it in `texture`: the owned and bound texture (a texture held before
// is released) with a new serial, for a DDS file its view with `mapping` (a
// view held before is released), width and height of level 0, the view
// dimension, the layout COPY_DEST (the renderer moves it to shader-read
// before first use) and a descriptor slot bound to it (the record's own slot
// is kept when it has one). The upload is complete on the GPU when the call
// returns. False, with the record unchanged and nothing logged, when the
// file is neither a DDS file this loader accepts nor an image stb_image
// decodes, when there is no device, or when the device refuses the texture
// or its upload buffer (that is logged). Never reads past `size` bytes. Any
// thread allowed to use the device.
bool LoadTexture(GuestTexture& texture, const uint8_t* data, uint64_t size, plume::RenderComponentMapping mapping = {});

// LoadTexture into a fresh host-heap record (reference count 1, kind
// texture, every other field and the Xbox header words zero). Null when
// LoadTexture fails. Any thread allowed to use the device.
HostTexturePtr LoadTextureFromMemory(const uint8_t* data, uint64_t size, plume::RenderComponentMapping mapping = {});

// Hands a host texture still drawn by frames in flight (a queued UI frame
// may name it) to the render thread: it is released, and its record deleted,
// once the frame the release is submitted in has passed its fence. Null does
// nothing. Any thread.
void ReleaseHostTextureAfterFrame(HostTexturePtr texture);
