// The pixel variants' side of the fixed-function shader sets: whether a key
// has a variant, and its host shader.
#include "gpu/translate/fixed_function_pixel_key.h"
#include "gpu/translate/fixed_function_shader_sets.h"

uint64_t HashFixedFunctionStateKey(const FixedFunctionStateKey& key) {
    const uint64_t hash = ComputeFixedFunctionStateHash(key);
    return FindFixedFunctionShaderRow(FixedFunctionShaderTable(FixedFunctionShaderSet::Pixel), hash) ? hash : 0;
}

plume::RenderShader* GetFixedFunctionPixelShader(uint64_t hash) {
    return GetFixedFunctionSetShader(FixedFunctionShaderSet::Pixel, hash);
}
