// Textures of the host's own (the UI's font texture, and later the images
// the texture loader decodes): GuestTexture records on the host heap, owned
// by their holder, with a slot in the texture descriptor set.
#pragma once

#include <cstdint>

#include "gpu/guest_resource.h"

// A two-dimensional texture of `format` with one level, its texels (rows of
// `rowPitch` bytes) copied in through the copy queue and left in shader-read
// layout at a new descriptor slot. Null when the texture or its upload
// buffer cannot be made: logged, or, when `error` is given, handed to the
// caller there to tell. Any thread, with the device up.
GuestTexture* CreateHostTexture(uint32_t width, uint32_t height, plume::RenderFormat format, const void* texels,
                                uint32_t rowPitch, Error* error = nullptr);

// Frees the texture (DestroyGuestTexture), its record and its descriptor
// slot. The GPU must no longer use it. Null does nothing.
void DestroyHostTexture(GuestTexture* texture);
