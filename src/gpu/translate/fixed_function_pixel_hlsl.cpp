/*
 * Builds the text of the fixed-function pixel shader and compiles it. A null key gives the
 * embedded source as it is; otherwise defines made from the key go in front of it. Values that do
 * not matter are written as 0, so keys that differ only in those give the same text.
 */
#include "gpu/translate/fixed_function_pixel_hlsl.h"

#include <fmt/format.h>

#include "gpu/translate/combiner_hlsl.h"

namespace {

#include "fixed_function_ps.hlsl.inc"

// Stage words the variant fixes per stage (12-20 of the Xbox array).
constexpr uint32_t kStageWords = 9;

} // namespace

std::string FixedFunctionPixelHlsl(const FixedFunctionStateKey* key) {
    if (!key) return kFixedFunctionPixelHlsl;
    // The scan runs from the top, so a disabled stage below an enabled one still counts.
    uint32_t stages = 0;
    for (uint32_t stage = kFixedFunctionStages; stage > 0; --stage) {
        if (key->Value(0, stage - 1) != kStageOperationDisable) {
            stages = stage;
            break;
        }
    }
    std::string words, dimensions;
    // Written word by word, with all stages of one word next to each other. With two stages in
    // use, stage 2 gets the disable operation in word 0 and zeros elsewhere; with all stages in
    // use no such mark is needed.
    for (uint32_t word = 0; word < kStageWords; ++word) {
        for (uint32_t stage = 0; stage < kFixedFunctionStages; ++stage) {
            uint32_t value = stage < stages ? key->Value(word, stage) : 0;
            if (stage == stages && word == 0) value = kStageOperationDisable;
            words += fmt::format("{}{}", words.empty() ? "" : ",", value);
        }
    }
    for (uint32_t stage = 0; stage < kFixedFunctionStages; ++stage) {
        const uint32_t value = stage < stages ? key->Value(kFixedFunctionDimensionValue, stage) : 0;
        dimensions += fmt::format("{}{}", stage ? "," : "", value);
    }
    const bool alphaTest = key->alphaTestEnable != 0;
    return fmt::format("#define FF_VARIANT\n"
                       "#define FF_STAGE_WORDS {{{}}}\n"
                       "#define FF_DIMENSIONS {{{}}}\n"
                       "#define FF_SPECULAR {}\n"
                       "#define FF_ALPHA_TEST {}\n"
                       "#define FF_ALPHA_FUNC {}\n",
                       words, dimensions, key->specularEnable != 0 ? 1 : 0, alphaTest ? 1 : 0,
                       alphaTest ? key->alphaFunction : 0) +
           kFixedFunctionPixelHlsl;
}

std::shared_ptr<HlslBlob> CompileFixedFunctionPixelShader(const FixedFunctionStateKey* key, Error* error) {
    return CompilePixelShaderHlsl(FixedFunctionPixelHlsl(key), true, error);
}
