// The fixed-function pixel combiner's key: what of the shared constants
// selects a fixed-function pixel-shader variant, packed and hashed.
#pragma once

#include <cstdint>
#include <type_traits>

#include "gpu/shared_constants.h"

// Stages the fixed-function combiner runs.
constexpr uint32_t kFixedFunctionStages = 4;

#pragma pack(push, 1)
struct FixedFunctionStateKey {
    uint32_t textureTypeMinus1[kFixedFunctionStages];
    uint32_t combinerWords[kFixedFunctionStages][shared_register::kCombinerWordCount];
    uint32_t textureTransformFlags[kFixedFunctionStages];
    uint32_t alphaKill[kFixedFunctionStages];
    uint32_t specularEnable;
    uint32_t fogEnable;
    uint32_t fogTableMode;
    uint32_t alphaTestEnable;
    uint32_t alphaCompare;
};
#pragma pack(pop)
static_assert(std::has_unique_object_representations_v<FixedFunctionStateKey>);
static_assert(sizeof(FixedFunctionStateKey) == 4 * (4 + 36 + 4 + 4 + 5));

// The key of the current shared constants (stages 0-3).
FixedFunctionStateKey MakeFixedFunctionStateKey(const SharedConstants& shared);

// XXH3-64 of the packed key: the u64 that selects the variant and goes into
// the runtime pipeline state. Never 0 (a zero hash is taken as 1, so 0 keeps
// meaning "no key"). Any thread.
uint64_t ComputeFixedFunctionPixelKey(const SharedConstants& shared);
