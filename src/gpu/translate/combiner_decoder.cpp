/*
 * Unpacks the packed words of a pixel shader definition into separate fields. DecodePixelShader
 * reads the texture settings and the combiner count first, since that count decides how many
 * stages go through DecodeCombinerStage, once for colour and once for alpha. Stage input bytes go
 * straight to DecodeCombinerInput; those of the final combiner reach it by way of
 * DecodeFinalInput, which renumbers two registers. The name lookups stand apart from this path.
 */
#include "gpu/translate/combiner_decoder.h"

#include <algorithm>
#include <array>

namespace {

// clang-format off
constexpr std::array<std::string_view, static_cast<size_t>(PixelTextureMode::Count)> kTextureModeNames = {
    "PS_TEXTUREMODES_NONE", "PS_TEXTUREMODES_PROJECT2D", "PS_TEXTUREMODES_PROJECT3D", "PS_TEXTUREMODES_CUBEMAP",
    "PS_TEXTUREMODES_PASSTHRU", "PS_TEXTUREMODES_CLIPPLANE", "PS_TEXTUREMODES_BUMPENVMAP",
    "PS_TEXTUREMODES_BUMPENVMAP_LUM", "PS_TEXTUREMODES_BRDF", "PS_TEXTUREMODES_DOT_ST", "PS_TEXTUREMODES_DOT_ZW",
    "PS_TEXTUREMODES_DOT_RFLCT_DIFF", "PS_TEXTUREMODES_DOT_RFLCT_SPEC", "PS_TEXTUREMODES_DOT_STR_3D",
    "PS_TEXTUREMODES_DOT_STR_CUBE", "PS_TEXTUREMODES_DPNDNT_AR", "PS_TEXTUREMODES_DPNDNT_GB",
    "PS_TEXTUREMODES_DOTPRODUCT", "PS_TEXTUREMODES_DOT_RFLCT_SPEC_CONST"};

constexpr std::array<std::string_view, static_cast<size_t>(PixelDotMapping::Count)> kDotMappingNames = {
    "PS_DOTMAPPING_ZERO_TO_ONE", "PS_DOTMAPPING_MINUS1_TO_1_D3D", "PS_DOTMAPPING_MINUS1_TO_1_GL",
    "PS_DOTMAPPING_MINUS1_TO_1", "PS_DOTMAPPING_HILO_1", "PS_DOTMAPPING_HILO_HEMISPHERE_D3D",
    "PS_DOTMAPPING_HILO_HEMISPHERE_GL", "PS_DOTMAPPING_HILO_HEMISPHERE"};
// clang-format on

// Bit fields of an input byte.
constexpr uint32_t kInputRegisterMask = 0x0F;
constexpr uint32_t kInputChannelMask = 0x10;
constexpr uint32_t kInputMappingMask = 0xE0;

// Bit fields of a stage's outputs word.
constexpr uint32_t kCdOutputShift = 0, kAbOutputShift = 4, kSumOutputShift = 8;
constexpr uint32_t kCdDotProductBit = 12, kAbDotProductBit = 13, kMuxBit = 14;
constexpr uint32_t kCdBlueToAlphaBit = 18, kAbBlueToAlphaBit = 19;
// The mapping occupies bits 15-17. Shifting by 12 leaves it at bits 3-5, and the mask drops the
// dot-product and mux flags below it: 0x18000 gives 0x18.
constexpr uint32_t kOutputMappingShift = 12, kOutputMappingMask = 0x38;

// Word 53 (D3DRS_PSCOMBINERCOUNT).
constexpr uint32_t kStageCountMask = 0x0F;
constexpr uint32_t kMuxMsbBit = 8, kUniqueC0Bit = 12, kUniqueC1Bit = 16;

// Word 9's final-combiner settings.
constexpr uint32_t kComplementR0Bit = 5, kComplementV1Bit = 6, kClampSumBit = 7;

// Texture-mode fields of word 54 and dot-mapping fields of word 55.
constexpr uint32_t kTextureModeBits = 5, kTextureModeMask = 0x1F;
constexpr uint32_t kDotMappingBits = 4, kDotMappingMask = 0x7;

// Word 56: source texture of stage 2 (one bit) and stage 3 (two bits).
constexpr uint32_t kStage2InputShift = 16, kStage3InputShift = 20;

// The final combiner reads C0 and C1 as its own constants.
constexpr uint32_t kFinalRegisterOffset =
    static_cast<uint32_t>(CombinerRegister::FC0) - static_cast<uint32_t>(CombinerRegister::C0);

bool Bit(uint32_t word, uint32_t bit) {
    return (word >> bit) & 1;
}

uint32_t Byte(uint32_t word, uint32_t shift) {
    return (word >> shift) & 0xFF;
}

CombinerInput DecodeFinalInput(uint32_t inputByte) {
    CombinerInput input = DecodeCombinerInput(inputByte);
    if (input.reg == static_cast<uint32_t>(CombinerRegister::C0) ||
        input.reg == static_cast<uint32_t>(CombinerRegister::C1)) {
        input.reg += kFinalRegisterOffset;
    }
    return input;
}

} // namespace

// An unnamed mode gives an empty view. The check is needed because the five-bit mode field holds
// numbers up to 31, more than the table names.
std::string_view PixelTextureModeName(uint32_t mode) {
    return mode < kTextureModeNames.size() ? kTextureModeNames[mode] : std::string_view();
}

std::string_view PixelDotMappingName(uint32_t mapping) {
    return mapping < kDotMappingNames.size() ? kDotMappingNames[mapping] : std::string_view();
}

// For 0xD4 this gives register 4, channel 0x10 and mapping 0xC0; the last two are masked in place
// and not shifted down.
CombinerInput DecodeCombinerInput(uint32_t inputByte) {
    return {inputByte & kInputRegisterMask, inputByte & kInputChannelMask, inputByte & kInputMappingMask};
}

// Colour and alpha halves share one layout. The inputs word holds A in its top byte, then B, C and
// D; the outputs word starts with CD in its lowest four bits, so 0xC80 means CD to register 0, AB
// to 8 and the sum to 12.
void DecodeCombinerStage(CombinerStageHalf* half, uint32_t inputs, uint32_t outputs, uint32_t /*stageIndex*/) {
    half->cdOutput = (outputs >> kCdOutputShift) & kInputRegisterMask;
    half->inputC = DecodeCombinerInput(Byte(inputs, 8));
    half->inputD = DecodeCombinerInput(Byte(inputs, 0));
    half->cdDotProduct = Bit(outputs, kCdDotProductBit);
    half->cdBlueToAlpha = Bit(outputs, kCdBlueToAlphaBit);
    half->abOutput = (outputs >> kAbOutputShift) & kInputRegisterMask;
    half->inputA = DecodeCombinerInput(Byte(inputs, 24));
    half->inputB = DecodeCombinerInput(Byte(inputs, 16));
    half->abDotProduct = Bit(outputs, kAbDotProductBit);
    half->abBlueToAlpha = Bit(outputs, kAbBlueToAlphaBit);
    half->sumOutput = (outputs >> kSumOutputShift) & kInputRegisterMask;
    half->mux = Bit(outputs, kMuxBit);
    half->outputMapping = (outputs >> kOutputMappingShift) & kOutputMappingMask;
}

DecodedPixelShader DecodePixelShader(const PixelShaderDefinition& definition) {
    // Value-initialised because stages past the count, the dot mapping of stage 0 and the final
    // inputs may not be written below.
    DecodedPixelShader decoded {};
    for (uint32_t stage = 0; stage < kPixelTextureStageCount; ++stage) {
        decoded.textureMode[stage] = (definition.textureModes >> (kTextureModeBits * stage)) & kTextureModeMask;
        // Stage 0 has no mapping field, so the fields start with stage 1 at bit 0; stage 3 is at
        // bit 8.
        if (stage > 0) {
            decoded.dotMapping[stage] = (definition.dotMapping >> (kDotMappingBits * (stage - 1))) & kDotMappingMask;
        }
        for (uint32_t component = 0; component < 4; ++component) {
            // Four bits a stage: stage 2, component 1 is bit 9.
            decoded.compareMode[stage][component] = Bit(definition.compareMode, 4 * stage + component);
        }
    }
    // Stage 0 has no earlier stage to read from, hence -1, and stage 1 can only use stage 0; the
    // word supplies a choice for stages 2 and 3.
    decoded.inputTexture[0] = -1;
    decoded.inputTexture[1] = 0;
    decoded.inputTexture[2] = static_cast<int32_t>((definition.inputTexture >> kStage2InputShift) & 1);
    decoded.inputTexture[3] = static_cast<int32_t>((definition.inputTexture >> kStage3InputShift) & 3);

    const uint32_t count = definition.combinerCount;
    decoded.muxMsb = Bit(count, kMuxMsbBit);
    decoded.uniqueC0 = Bit(count, kUniqueC0Bit);
    decoded.uniqueC1 = Bit(count, kUniqueC1Bit);
    // The four-bit field can hold up to 15; the cap bounds the index into the stage arrays in the
    // loop below.
    decoded.stageCount = std::min(count & kStageCountMask, kCombinerStageCount);

    const uint32_t efg = definition.finalCombinerInputsEFG;
    decoded.finalCombinerDefined = definition.finalCombinerInputsABCD != 0 || efg != 0;
    decoded.complementV1 = Bit(efg, kComplementV1Bit);
    decoded.complementR0 = Bit(efg, kComplementR0Bit);
    decoded.clampSum = Bit(efg, kClampSumBit);

    for (uint32_t i = 0; i < decoded.stageCount; ++i) {
        DecodeCombinerStage(&decoded.stages[i].rgb, definition.rgbInputs[i], definition.rgbOutputs[i], i);
        DecodeCombinerStage(&decoded.stages[i].alpha, definition.alphaInputs[i], definition.alphaOutputs[i], i);
    }

    if (decoded.finalCombinerDefined) {
        const uint32_t abcd = definition.finalCombinerInputsABCD;
        for (uint32_t i = 0; i < 4; ++i) decoded.finalInputs[i] = DecodeFinalInput(Byte(abcd, 24 - 8 * i));
        // Only three bytes are read, from bits 24, 16 and 8, because the low byte of this word
        // holds the complement and clamp flags.
        for (uint32_t i = 0; i < 3; ++i) decoded.finalInputs[4 + i] = DecodeFinalInput(Byte(efg, 24 - 8 * i));
    }
    return decoded;
}
