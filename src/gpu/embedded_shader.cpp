/*
 * Unpacks a zstd-compressed shader in one call, into a buffer sized up front.
 */
#include "gpu/embedded_shader.h"

#include <zstd.h>

#include "base/log.h"

std::vector<uint8_t> UnpackEmbeddedShader(const EmbeddedShader& shader) {
    std::vector<uint8_t> code(shader.size);
    size_t unpacked = ZSTD_decompress(code.data(), code.size(), shader.compressed, shader.compressedSize);
    // A module that unpacks shorter is no zstd error, so the size is compared too.
    if (ZSTD_isError(unpacked) || unpacked != shader.size) {
        LogError("UnpackEmbeddedShader", "The embedded shader {} does not unpack to its {} bytes: {}", shader.name,
                 shader.size, ZSTD_isError(unpacked) ? ZSTD_getErrorName(unpacked) : "wrong size");
        return {};
    }
    return code;
}
