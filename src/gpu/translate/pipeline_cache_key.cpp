#include "gpu/translate/pipeline_cache_key.h"

#include <cstring>

#include <xxhash.h>

namespace {

// The vertex stage's content hash; 0 when it has none yet.
uint64_t VertexStageHash(const RuntimePipelineState& state) {
    switch (state.programmable) {
    case kVertexPathFixedFunction: return state.fixedFunctionVertexHash;
    case kVertexPathPreTransformed: return 0;
    default: return state.vertexShader ? state.vertexShader->hash : 0;
    }
}

} // namespace

bool BuildPipelineCacheKey(const RuntimePipelineState& state, PipelineCacheKey& key) {
    std::memset(&key, 0, sizeof key);
    key.version = kPipelineCacheKeyVersion;
    key.vertexShaderHash = VertexStageHash(state);
    if (state.programmable != kVertexPathPreTransformed && key.vertexShaderHash == 0) return false;
    if (state.noPixelShader) {
        key.pixelShaderHash = state.fixedFunctionPixelKey;
    } else {
        key.pixelShaderHash = state.pixelShader ? state.pixelShader->hash : 0;
        if (key.pixelShaderHash == 0) return false;
    }
    if (const VertexDeclaration* declaration = state.vertexDeclaration) {
        // The declaration's elements, without its end element.
        const uint32_t count = declaration->elementCount > 0 ? declaration->elementCount - 1 : 0;
        if (declaration->hash == 0 || count > kMaxKeyedVertexElements) return false;
        key.declarationHash = declaration->hash;
        key.elementCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            const VertexElement& element = declaration->elements[i];
            PipelineCacheKeyElement& keyed = key.elements[i];
            keyed.stream = static_cast<uint8_t>(element.stream);
            keyed.usage = element.usage;
            keyed.usageIndex = element.usageIndex;
            keyed.format = element.type;
            keyed.offset = element.offset;
        }
    }
    key.programmable = state.programmable;
    key.noPixelShader = state.noPixelShader;
    std::memcpy(key.renderState, reinterpret_cast<const uint8_t*>(&state) + kKeyedStateOffset, kKeyedStateBytes);
    return true;
}

uint64_t HashPipelineCacheKey(const PipelineCacheKey& key) {
    return XXH3_64bits(reinterpret_cast<const uint8_t*>(&key) + kPipelineCacheKeyHashedOffset,
                       kPipelineCacheKeyHashedBytes);
}
