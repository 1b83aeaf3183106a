/*
 * Copies the built-in key bytes into typed records on the first call and returns a view of that
 * one static vector afterwards.
 */
#include "d3d/static_pipeline_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d/static_pipeline_cache_data.h"

// Keeps the memcpy below within the vector.
static_assert(sizeof(g_staticPipelineCacheData) == g_staticPipelineCacheCount * sizeof(PipelineCacheKey));

std::span<const PipelineCacheKey> StaticPipelineKeys() {
    static const std::vector<PipelineCacheKey> keys = [] {
        std::vector<PipelineCacheKey> out(g_staticPipelineCacheCount);
        std::memcpy(out.data(), g_staticPipelineCacheData, sizeof g_staticPipelineCacheData);
        return out;
    }();
    return keys;
}
