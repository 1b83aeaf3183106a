#include "gpu/translate/fixed_function_pixel_key.h"

#include <cstring>

#include <xxhash.h>

namespace {

// Indices of the seven further stage words this key reads.
constexpr uint32_t kTextureTransformFlagsWord = 0;
constexpr uint32_t kAlphaKillWord = 1;

} // namespace

FixedFunctionStateKey MakeFixedFunctionStateKey(const SharedConstants& shared) {
    using namespace shared_register;
    FixedFunctionStateKey key;
    std::memset(&key, 0, sizeof key);
    for (uint32_t stage = 0; stage < kFixedFunctionStages; ++stage) {
        key.textureTypeMinus1[stage] = shared.Stage(kTextureTypeMinus1, stage);
        for (uint32_t word = 0; word < kCombinerWordCount; ++word)
            key.combinerWords[stage][word] = shared.Stage(kCombinerWords + word * kArrayRegisters, stage);
        key.textureTransformFlags[stage] =
            shared.Stage(kStageWords + kTextureTransformFlagsWord * kArrayRegisters, stage);
        key.alphaKill[stage] = shared.Stage(kStageWords + kAlphaKillWord * kArrayRegisters, stage);
    }
    key.specularEnable = shared.Word(kSpecularFog, 0);
    key.fogEnable = shared.Word(kSpecularFog, 1);
    key.fogTableMode = shared.Word(kSpecularFog, 2);
    key.alphaTestEnable = shared.Word(kFogAlphaTest, 1);
    key.alphaCompare = shared.Word(kFogAlphaTest, 2);
    return key;
}

uint64_t ComputeFixedFunctionPixelKey(const SharedConstants& shared) {
    const FixedFunctionStateKey key = MakeFixedFunctionStateKey(shared);
    const uint64_t hash = XXH3_64bits(&key, sizeof key);
    return hash ? hash : 1;
}
