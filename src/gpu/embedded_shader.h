// A shader the program carries: SPIR-V compiled from HLSL at build time
// (tools/embed_shaders.cpp) and stored zstd-compressed.
#pragma once

#include <cstdint>
#include <vector>

struct EmbeddedShader {
    const char* name;
    const uint8_t* compressed;
    uint32_t compressedSize;
    uint32_t size; // of the SPIR-V module
};

// The SPIR-V module, unpacked into a buffer of exactly its size; empty (and
// logged) when the data does not unpack to that size. Any thread.
std::vector<uint8_t> UnpackEmbeddedShader(const EmbeddedShader& shader);
