// Textures of the images the program carries inside itself (res/ui_images.h).
#pragma once

#include "gpu/texture_loader.h"
#include "res/embedded_image.h"

class Error;

// Unpacks the embedded image and loads it into a texture of its own
// (LoadTextureFromMemory, default component mapping). Null, with the reason
// in `error`, when it does not unpack or the loader refuses it. Any thread
// allowed to use the device, with the device up.
HostTexturePtr LoadEmbeddedTexture(const EmbeddedBlob& blob, Error* error = nullptr);
