// The generated fixed-function variant tables, sorted by hash: the pixel
// variants by state-key hash, the vertex variants by shader hash, and the
// vertex key table that maps a normalised vertex key's hash to its shader
// hash. Written together with the variants they name.
#pragma once

#include <span>

#include "gpu/translate/fixed_function_shader_sets.h"

// A row of the vertex key table (64 bytes): the key's hash, the normalised
// 44-byte key, four zero bytes, and the shader hash of its variant.
struct FixedFunctionVertexKeyRow {
    uint64_t keyHash;
    uint8_t key[44];
    uint8_t zero[4];
    uint64_t shaderHash;
};
static_assert(sizeof(FixedFunctionVertexKeyRow) == 64);

std::span<const FixedFunctionShaderRow> GeneratedFixedFunctionPixelShaderRows();
std::span<const FixedFunctionShaderRow> GeneratedFixedFunctionVertexShaderRows();
std::span<const FixedFunctionVertexKeyRow> GeneratedFixedFunctionVertexKeyRows();
