/*
 * Turns an embedded image into a texture in two steps, unpacking then loading, with a reason set
 * for failure of the second.
 */
#include "ui/embedded_texture.h"

#include "base/error.h"

HostTexturePtr LoadEmbeddedTexture(const EmbeddedBlob& blob, Error* error) {
    std::optional<std::vector<uint8_t>> bytes = UnpackEmbeddedBlob(blob, error);
    if (!bytes) return nullptr;
    HostTexturePtr texture = LoadTextureFromMemory(bytes->data(), bytes->size());
    if (!texture) Error::Set(error, "the image cannot be made into a texture");
    return texture;
}
