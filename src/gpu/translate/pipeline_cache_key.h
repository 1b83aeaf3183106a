// PipelineCacheKey: a pipeline's identity as it outlives the run. The
// normalised pipeline state with every pointer replaced by a content hash and
// the vertex declaration by its elements; a plain 414-byte little-endian
// value, the record format of the pipeline cache file and of the built-in
// keys. Bytes 8-413 are hashed (XXH3-64) into bytes 0-7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gpu/pipeline_state.h"
#include "gpu/vertex_element.h"

// Elements a key holds, the end element included.
constexpr uint32_t kMaxKeyedVertexElements = 32;

// The state's bytes a key copies: everything from depthEnable (offset 45) on.
constexpr size_t kKeyedStateOffset = 45;
constexpr size_t kKeyedStateBytes = sizeof(PipelineState) - kKeyedStateOffset;

#pragma pack(push, 1)
struct PipelineCacheKey {
    uint64_t hash;             // XXH3-64 of bytes 8-413
    uint64_t vertexShaderHash; // mode 2: the program's content hash; mode 0: the fixed-function variant's; mode 1: 0
    uint64_t pixelShaderHash;  // fixed-function pixel-key hash, or the pixel shader's content hash (0: none)
    uint64_t declarationHash;  // the vertex declaration's hash
    uint32_t elementCount;     // elements below, the end element included
    uint32_t vertexShaderMode; // 0, 1 or 2
    VertexElement elements[kMaxKeyedVertexElements]; // unused slots zero
    uint8_t fixedFunctionPixel;
    uint8_t state[kKeyedStateBytes]; // the state's bytes 45-161, one to one
};
#pragma pack(pop)

static_assert(sizeof(PipelineCacheKey) == 414);
static_assert(offsetof(PipelineCacheKey, vertexShaderHash) == 8);
static_assert(offsetof(PipelineCacheKey, pixelShaderHash) == 16);
static_assert(offsetof(PipelineCacheKey, declarationHash) == 24);
static_assert(offsetof(PipelineCacheKey, elementCount) == 32);
static_assert(offsetof(PipelineCacheKey, vertexShaderMode) == 36);
static_assert(offsetof(PipelineCacheKey, elements) == 40);
static_assert(offsetof(PipelineCacheKey, fixedFunctionPixel) == 296);
static_assert(offsetof(PipelineCacheKey, state) == 297);
static_assert(std::has_unique_object_representations_v<PipelineCacheKey>);
static_assert(std::is_trivially_copyable_v<PipelineCacheKey>);

// The key's offset of a state field at state offset `stateOffset` (>= 45).
constexpr size_t KeyOffsetOfStateField(size_t stateOffset) {
    return offsetof(PipelineCacheKey, state) + (stateOffset - kKeyedStateOffset);
}

// The hashed part: bytes 8-413.
constexpr size_t kPipelineCacheKeyHashedOffset = 8;
constexpr size_t kPipelineCacheKeyHashedBytes = sizeof(PipelineCacheKey) - kPipelineCacheKeyHashedOffset;
static_assert(kPipelineCacheKeyHashedBytes == 406);

// Fills `key` from a normalised state: zeroes all 414 bytes (the hash field
// stays 0; the caller computes it), sets the shader identities (a shader's
// content hash is its prebuilt row's hash when it has one, else its own),
// the declaration's hash and elements (end element included) and copies the
// state's bytes from offset 45 on. False, with the key unusable, when the
// state cannot be described by content: a vertex program without a record
// or content hash, a pixel shader without a content hash, no declaration,
// or a declaration of more than 32 elements. Any thread.
bool BuildPipelineCacheKey(const PipelineState& state, PipelineCacheKey& key);

// XXH3-64 of the key's 406 hashed bytes.
uint64_t HashPipelineCacheKey(const PipelineCacheKey& key);

// The lookup hash of a normalised state: the key's hash when a key can be
// built (then `key` holds it with its hash field set and `*keyed` is true),
// else XXH3-64 of the 162 state bytes, valid for this run only. Any thread.
uint64_t PipelineLookupHash(const PipelineState& state, PipelineCacheKey& key, bool* keyed);

// Range checks of a key read from a file: element count 1-32 with the end
// element last and every element before it on a stream below 16 with a type
// below 17 that has a host format (not UDEC3 or DEC3N) at an offset of at most
// 2047, the slots after the end element zero; vertexShaderMode <= 2; blend factors <= 17; cull mode <= 3;
// comparisons, stencil operations and the reserved word at 344 <= 8; blend
// operations <= 5; topology 1-6; sample count 1, 2, 4 or 8; colour and
// depth formats <= 75, the colour format one that can be rendered to as
// colour by a floating-point pixel stage (no integer format) and the depth format a depth format (or 0). The stored
// hash is not checked. Any thread.
bool IsValidPipelineCacheKey(const PipelineCacheKey& key);
