/*
 * Condenses the shared constants into a small key and hashes that key for finding shader variants.
 * BuildFixedFunctionStateKey copies the values as bytes; ComputeFixedFunctionStateHash then leaves
 * out what has no effect, such as stages above the last enabled one, so equivalent states share a
 * hash.
 */
#include "gpu/translate/fixed_function_pixel_key.h"

#include <cstring>

#include <xxhash.h>

namespace {

constexpr uint32_t kXboxCompareFirst = 0x200; // D3DCMP_NEVER
constexpr uint32_t kXboxCompareLast = 0x207;  // D3DCMP_ALWAYS
constexpr uint32_t kXboxCompareBias = 0x1FF;

// Most ints the hash covers: the count, ten per stage, five render states.
constexpr uint32_t kRenderStateValues = 5;
constexpr uint32_t kMaxHashedValues = 1 + kFixedFunctionStageValues * kFixedFunctionStages + kRenderStateValues;

} // namespace

// Maps 0x200 to 1 and 0x207 to 8; a value outside that range gives 1, the code of NEVER.
uint8_t FixedFunctionAlphaFunctionCode(uint32_t xboxValue) {
    if (xboxValue < kXboxCompareFirst || xboxValue > kXboxCompareLast) return 1;
    return static_cast<uint8_t>(xboxValue - kXboxCompareBias);
}

void BuildFixedFunctionStateKey(FixedFunctionStateKey& key, const SharedConstants& shared) {
    using namespace shared_register;
    // Clears any padding too, so keys built from equal values are equal byte for byte.
    std::memset(&key, 0, sizeof key);
    for (uint32_t stage = 0; stage < kFixedFunctionStages; ++stage) {
        for (uint32_t word = 0; word < kCombinerWordCount; ++word)
            key.Value(word, stage) = static_cast<uint8_t>(shared.Stage(kCombinerWords + word * kArrayRegisters, stage));
        // The render thread keeps the view dimension minus one: none 0, 2D 1, volume 2, cube 3.
        key.Value(kFixedFunctionDimensionValue, stage) = static_cast<uint8_t>(shared.Stage(kTextureTypeMinus1, stage));
    }
    key.specularEnable = static_cast<uint8_t>(shared.Word(kSpecularFog, 0));
    key.fogEnable = static_cast<uint8_t>(shared.Word(kSpecularFog, 1));
    key.fogTableMode = static_cast<uint8_t>(shared.Word(kSpecularFog, 2));
    key.alphaTestEnable = shared.Word(kFogAlphaTest, 1) != 0 ? 1 : 0;
    // Already the comparison code 1-8 (the render-state row converts it).
    const uint32_t compare = shared.Word(kFogAlphaTest, 2);
    // A value outside 1 to 8 falls back to 1, as in FixedFunctionAlphaFunctionCode.
    key.alphaFunction = compare >= 1 && compare <= 8 ? static_cast<uint8_t>(compare) : 1;
}

uint64_t ComputeFixedFunctionStateHash(const FixedFunctionStateKey& key) {
    uint32_t stages = 0;
    for (uint32_t stage = kFixedFunctionStages; stage > 0; --stage) {
        if (key.Value(0, stage - 1) != kStageOperationDisable) {
            stages = stage;
            break;
        }
    }
    // Sized for the case of all stages in use; only the first count values are filled and hashed.
    // Two stages give 1 + 2 x 10 + 5 = 26 values, or 104 bytes.
    int32_t values[kMaxHashedValues];
    uint32_t count = 0;
    values[count++] = static_cast<int32_t>(stages);
    for (uint32_t stage = 0; stage < stages; ++stage) {
        for (uint32_t v = 0; v < kFixedFunctionStageValues; ++v) values[count++] = key.Value(v, stage);
    }
    values[count++] = key.specularEnable != 0;
    values[count++] = key.fogEnable != 0;
    // The table mode counts only with fog on, so a leftover mode does not split equal states; the
    // alpha function is treated alike.
    values[count++] = key.fogEnable != 0 ? key.fogTableMode : 0;
    values[count++] = key.alphaTestEnable != 0;
    values[count++] = key.alphaTestEnable != 0 ? key.alphaFunction : 0;
    const uint64_t hash = XXH3_64bits(values, count * sizeof(int32_t));
    // A hash of 0 is returned as 1, so no state has the hash 0.
    return hash ? hash : 1;
}
