/*
 * Unpacks zstd blobs in memory and, for images, passes the unpacked PNG bytes on to stb_image to
 * get RGBA pixels.
 */
#include "res/embedded_image.h"

#include <stb_image.h>
#include <zstd.h>

#include <cstring>

#include "base/error.h"

std::optional<std::vector<uint8_t>> UnpackEmbeddedBlob(const EmbeddedBlob& blob, Error* error) {
    std::vector<uint8_t> bytes(blob.size);
    size_t unpacked = ZSTD_decompress(bytes.data(), bytes.size(), blob.data, blob.compressedSize);
    if (ZSTD_isError(unpacked)) {
        Error::SetFmt(error, "zstd: {}", ZSTD_getErrorName(unpacked));
        return std::nullopt;
    }
    // A frame shorter than declared raises no zstd error, so it is caught here; a longer one has
    // already failed above for lack of room.
    if (unpacked != blob.size) {
        Error::SetFmt(error, "unpacked to {} bytes instead of {}", unpacked, blob.size);
        return std::nullopt;
    }
    return bytes;
}

std::optional<RgbaImage> DecodeEmbeddedImage(const EmbeddedBlob& blob, Error* error) {
    std::optional<std::vector<uint8_t>> png = UnpackEmbeddedBlob(blob, error);
    if (!png) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(png->data(), static_cast<int>(png->size()), &width, &height, &channels, STBI_rgb_alpha);
    if (!pixels) {
        Error::SetFmt(error, "PNG: {}", stbi_failure_reason());
        return std::nullopt;
    }
    RgbaImage image;
    image.width = width;
    image.height = height;
    // The cast makes the whole product size_t: 128 x 128 gives 65536 bytes.
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    std::memcpy(image.pixels.data(), pixels, image.pixels.size());
    // The buffer is stb_image's own allocation, so it is released through the library once copied.
    stbi_image_free(pixels);
    return image;
}
