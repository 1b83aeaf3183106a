// The fixed-function pixel combiner's key: the texture-stage operations of
// stages 0-3 and five render states, as the render thread keeps them in the
// shared constants, packed into 45 bytes; its hash names the pixel-shader
// variant made for that state, and 0 means "no variant" (the general
// fixed-function pixel shader draws).
#pragma once

#include <cstdint>
#include <type_traits>

#include "gpu/shared_constants.h"

namespace plume {
class RenderShader;
}

// Stages the fixed-function combiner runs.
constexpr uint32_t kFixedFunctionStages = 4;
// Values kept per stage: texture-stage words 12-20 (colour operation and
// arguments 0-2, alpha operation and arguments 0-2, result argument), then
// the dimension code of the stage's texture.
constexpr uint32_t kFixedFunctionStageValues = 10;
constexpr uint32_t kFixedFunctionDimensionValue = 9;
// Colour operation of a disabled stage.
constexpr uint8_t kStageOperationDisable = 1;
// Dimension codes of a stage's texture (a cube texture keeps its own code 3).
constexpr uint8_t kStageTextureNone = 0;
constexpr uint8_t kStageTexture2D = 1;
constexpr uint8_t kStageTextureVolume = 2;
constexpr uint8_t kStageTextureCube = 3;

struct FixedFunctionStateKey {
    // Value v of stage s at [4v + s]: the low byte of what the render thread keeps.
    uint8_t stageValues[kFixedFunctionStageValues * kFixedFunctionStages];
    uint8_t specularEnable;  // D3DRS_SPECULARENABLE
    uint8_t fogEnable;       // D3DRS_FOGENABLE
    uint8_t fogTableMode;    // D3DRS_FOGTABLEMODE
    uint8_t alphaTestEnable; // 0 or 1
    uint8_t alphaFunction;   // comparison code 1-8 (Xbox 0x200-0x207 minus 0x1FF; anything else 1)

    uint8_t Value(uint32_t v, uint32_t stage) const { return stageValues[4 * v + stage]; }
    uint8_t& Value(uint32_t v, uint32_t stage) { return stageValues[4 * v + stage]; }
};
static_assert(sizeof(FixedFunctionStateKey) == 45);
static_assert(std::has_unique_object_representations_v<FixedFunctionStateKey>);

// The comparison code of an Xbox alpha function (D3DCMP_NEVER 0x200 ...
// D3DCMP_ALWAYS 0x207 give 1-8; any other value gives 1). Pure.
uint8_t FixedFunctionAlphaFunctionCode(uint32_t xboxValue);

// Fills all 45 bytes of `key` from the render thread's shared constants
// (combiner words and texture types of stages 0-3, specular, fog and
// alpha-test words). Render thread.
void BuildFixedFunctionStateKey(FixedFunctionStateKey& key, const SharedConstants& shared);

// The hash over the key's deciding values: the active stage count n (stages
// up to the last one whose colour operation is not "disable"), the ten
// values of each stage below n, and the five render states with fog table
// mode counted only with fog on and the alpha function only with alpha test
// on; XXH3-64, seed 0, 0 taken as 1. Pure; any thread.
uint64_t ComputeFixedFunctionStateHash(const FixedFunctionStateKey& key);

// The key's hash when the pixel variant table has a row for it, else 0
// (no variant: the general fixed-function pixel shader draws). Any thread.
uint64_t HashFixedFunctionStateKey(const FixedFunctionStateKey& key);

// The host shader of the pixel variant `hash`, created on first use (named
// "FixedFunctionPixelShader_<hash>"); null for 0, before the device is bound
// or when no row has the hash. Render thread and pipeline-cache compiles.
plume::RenderShader* GetFixedFunctionPixelShader(uint64_t hash);
