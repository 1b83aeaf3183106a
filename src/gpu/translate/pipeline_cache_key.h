// The pipeline's identity as the persistent pipeline cache keeps it: the
// normalised runtime state with the shaders' and the vertex declaration's
// content hashes in place of their pointers. A plain 414-byte value; bytes
// 8-413 are hashed (XXH3-64) and are what the pipeline cache file stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gpu/runtime_pipeline_state.h"
#include "gpu/translate/guest_shader.h"
#include "gpu/translate/vertex_declaration.h"

// The bytes of the runtime state a key copies: everything from the depth
// enable byte (offset 45) to the end.
constexpr size_t kKeyedStateOffset = 45;
constexpr size_t kKeyedStateBytes = sizeof(RuntimePipelineState) - kKeyedStateOffset;

// Elements a pipeline key holds.
constexpr uint32_t kMaxKeyedVertexElements = 32;

#pragma pack(push, 1)
struct PipelineCacheKeyElement {
    uint8_t stream;
    uint8_t usage;
    uint8_t usageIndex;
    uint8_t format; // the element type (Xbox vertex format code)
    uint16_t offset;
    uint16_t reserved;
};

struct PipelineCacheKey {
    uint32_t version; // kPipelineCacheKeyVersion; not hashed
    uint32_t reserved4;
    uint64_t vertexShaderHash; // programmable shader's hash, or the fixed-function row's key; 0 pre-transformed
    uint64_t pixelShaderHash;  // the pixel shader's hash, or the fixed-function pixel key without one
    uint64_t declarationHash;  // 0 without a declaration
    uint32_t elementCount;
    PipelineCacheKeyElement elements[kMaxKeyedVertexElements];
    uint32_t programmable;
    uint8_t noPixelShader;
    uint8_t renderState[kKeyedStateBytes];
};
#pragma pack(pop)

static_assert(sizeof(PipelineCacheKeyElement) == 8);
static_assert(sizeof(PipelineCacheKey) == 414);
static_assert(offsetof(PipelineCacheKey, vertexShaderHash) == 8);
static_assert(offsetof(PipelineCacheKey, renderState) == 297);
static_assert(std::has_unique_object_representations_v<PipelineCacheKey>);

constexpr uint32_t kPipelineCacheKeyVersion = 1;
// The hashed part: bytes 8-413.
constexpr size_t kPipelineCacheKeyHashedOffset = 8;
constexpr size_t kPipelineCacheKeyHashedBytes = sizeof(PipelineCacheKey) - kPipelineCacheKeyHashedOffset;
static_assert(kPipelineCacheKeyHashedBytes == 406);

// Fills `key` (zeroed first) from a normalised state. False when a shader
// taking part has no content hash yet (a programmable vertex or pixel shader
// with hash 0, a fixed-function path without a row key), when the
// declaration has none, or when it has more than 32 elements. Any thread.
bool BuildPipelineCacheKey(const RuntimePipelineState& state, PipelineCacheKey& key);

// XXH3-64 of the key's 406 hashed bytes.
uint64_t HashPipelineCacheKey(const PipelineCacheKey& key);
