// Decoding pixel-shader definitions: input bytes, stage outputs, the header
// words, the final-combiner remap and the stage-count bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "gpu/translate/combiner_decoder.h"

namespace {

// Compares raw memory, so a field added to CombinerStageHalf is covered without editing this
// helper. Padding counts as well: a half that was not cleared as a whole could fail here although
// its fields are all zero.
bool IsZero(const CombinerStageHalf& half) {
    static const CombinerStageHalf kZero {};
    return std::memcmp(&half, &kZero, sizeof(half)) == 0;
}

// The mapping is expected in place, as the top three bits of the input byte (0x20 for 1, 0xE0 for
// 7), not shifted down. The channel likewise stays 0 or 0x10.
void ExpectInput(const CombinerInput& input, uint32_t reg, uint32_t channel, uint32_t mapping) {
    EXPECT_EQ(input.reg, reg);
    EXPECT_EQ(input.channel, channel);
    EXPECT_EQ(input.mapping, mapping);
}

// A definition whose every stage word is non-zero, so that a stage decoded
// past the count would show.
PixelShaderDefinition BusyDefinition(uint32_t combinerCount) {
    PixelShaderDefinition definition {};
    // Fills all the stages whatever the count says. The final-combiner words stay zero, which
    // UndefinedFinalCombinerStaysZero depends on.
    for (uint32_t i = 0; i < kCombinerStageCount; ++i) {
        definition.rgbInputs[i] = 0x08090A0B;
        // Sum to register 12, AB to 13, CD to 0, and both blue-to-alpha bits (0xC0000) set.
        definition.rgbOutputs[i] = 0x000C0CD0;
        definition.alphaInputs[i] = 0x18191A1B;
        definition.alphaOutputs[i] = 0x00000C00;
    }
    definition.combinerCount = combinerCount;
    return definition;
}

} // namespace

TEST(CombinerDecoder, CombinerCountWord) {
    PixelShaderDefinition definition {};
    // The low digit is the count, 2; bit 8 is the mux choice, bit 12 unique C0 and bit 16 unique
    // C1.
    definition.combinerCount = 0x00011102;
    DecodedPixelShader decoded = DecodePixelShader(definition);
    EXPECT_EQ(decoded.stageCount, 2u);
    EXPECT_TRUE(decoded.muxMsb);
    EXPECT_TRUE(decoded.uniqueC0);
    EXPECT_TRUE(decoded.uniqueC1);

    definition.combinerCount = 0x00000001;
    decoded = DecodePixelShader(definition);
    EXPECT_FALSE(decoded.muxMsb || decoded.uniqueC0 || decoded.uniqueC1);
}

TEST(CombinerDecoder, InputBytes) {
    // 0xE9 splits into register 9 (low four bits), channel bit 0x10 clear, and mapping 0xE0 (top
    // three bits).
    ExpectInput(DecodeCombinerInput(0xE9), 9, kCombinerChannelColor, 0xE0);  // t1, signed negate
    ExpectInput(DecodeCombinerInput(0x1C), 12, kCombinerChannelAlpha, 0x00); // r0.a
    ExpectInput(DecodeCombinerInput(0x35), 5, kCombinerChannelAlpha, 0x20);  // v1.a inverted
}

TEST(CombinerDecoder, StageOutputsWord) {
    CombinerStageHalf half {};
    // Input A is the top byte and D the lowest. In the output word the low digits A, D, C are the
    // CD, AB and sum registers; 0x8000 shifted down by 12 gives mapping 0x08, and 0xC0000 holds
    // the two blue-to-alpha bits.
    DecodeCombinerStage(&half, 0xE91C0408, 0x000C8CDA, 0);
    EXPECT_EQ(half.cdOutput, 10u);
    EXPECT_EQ(half.abOutput, 13u);
    EXPECT_EQ(half.sumOutput, 12u);
    EXPECT_FALSE(half.cdDotProduct);
    EXPECT_FALSE(half.abDotProduct);
    EXPECT_FALSE(half.mux);
    EXPECT_EQ(half.outputMapping, 0x08u);
    EXPECT_EQ(half.cdBlueToAlpha, 1u);
    EXPECT_EQ(half.abBlueToAlpha, 1u);
    ExpectInput(half.inputA, 9, 0, 0xE0);
    ExpectInput(half.inputB, 12, 0x10, 0x00);
    ExpectInput(half.inputC, 4, 0, 0x00);
    ExpectInput(half.inputD, 8, 0, 0x00);

    // Dot products, mux and the other output mappings.
    DecodeCombinerStage(&half, 0, 0x00007000, 0);
    EXPECT_TRUE(half.cdDotProduct && half.abDotProduct && half.mux);
    EXPECT_EQ(half.outputMapping, 0x00u);
    DecodeCombinerStage(&half, 0, 0x00038000, 0);
    EXPECT_EQ(half.outputMapping, 0x38u);
    EXPECT_FALSE(half.cdDotProduct || half.abDotProduct || half.mux);
    EXPECT_EQ(half.cdBlueToAlpha + half.abBlueToAlpha, 0u);
}

TEST(CombinerDecoder, StagesComeFromTheirWords) {
    PixelShaderDefinition definition {};
    definition.combinerCount = 2;
    // Only stage 1 gets words, with different registers for colour and alpha, so a mix-up of stage
    // or portion shows. Stage 0 lies within the count but has zero words, and must decode to all
    // zero.
    definition.rgbInputs[1] = 0x08040000;
    definition.rgbOutputs[1] = 0x00000C00;
    definition.alphaInputs[1] = 0x1C000000;
    definition.alphaOutputs[1] = 0x000000D0;
    DecodedPixelShader decoded = DecodePixelShader(definition);
    ExpectInput(decoded.stages[1].rgb.inputA, 8, 0, 0);
    ExpectInput(decoded.stages[1].rgb.inputB, 4, 0, 0);
    EXPECT_EQ(decoded.stages[1].rgb.sumOutput, 12u);
    ExpectInput(decoded.stages[1].alpha.inputA, 12, 0x10, 0);
    EXPECT_EQ(decoded.stages[1].alpha.abOutput, 13u);
    EXPECT_TRUE(IsZero(decoded.stages[0].rgb) && IsZero(decoded.stages[0].alpha));
}

TEST(CombinerDecoder, TextureStageWords) {
    PixelShaderDefinition definition {};
    // Five bits per stage, stage 0 lowest.
    definition.textureModes = 1 | 3 << 5 | 17 << 10 | 9 << 15;
    // Stage 0 has no dot mapping and reads 0; stages 1, 2 and 3 take the hex digits 1, 3 and 5
    // from the lowest up.
    definition.dotMapping = 0x00000531;
    definition.compareMode = 0x0000A05F;
    definition.inputTexture = 0x00310000;
    DecodedPixelShader decoded = DecodePixelShader(definition);
    EXPECT_EQ(decoded.textureMode[0], 1u);
    EXPECT_EQ(decoded.textureMode[1], 3u);
    EXPECT_EQ(decoded.textureMode[2], 17u);
    EXPECT_EQ(decoded.textureMode[3], 9u);
    EXPECT_EQ(decoded.dotMapping[0], 0u);
    EXPECT_EQ(decoded.dotMapping[1], 1u);
    EXPECT_EQ(decoded.dotMapping[2], 3u);
    EXPECT_EQ(decoded.dotMapping[3], 5u);
    // One hex digit per stage, lowest bit first: F gives 1111, 5 gives 1010, 0 gives 0000 and A
    // gives 0101.
    const bool compare[4][4] = {{1, 1, 1, 1}, {1, 0, 1, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}};
    for (int s = 0; s < 4; ++s) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(decoded.compareMode[s][c], compare[s][c]) << s << " " << c;
    }
    // Stage 0 has no earlier stage to read, hence -1. Stage 1 can only read stage 0; stages 2 and
    // 3 take theirs from the digits at bits 16 and 20.
    EXPECT_EQ(decoded.inputTexture[0], -1);
    EXPECT_EQ(decoded.inputTexture[1], 0);
    EXPECT_EQ(decoded.inputTexture[2], 1);
    EXPECT_EQ(decoded.inputTexture[3], 3);
}

TEST(CombinerDecoder, FinalCombinerReadsItsOwnConstants) {
    PixelShaderDefinition definition {};
    definition.combinerCount = 1;
    definition.rgbInputs[0] = 0x01020000; // C0, C1 in the stage
    // Registers 1 and 2 in these words become 16 and 17, so that the final combiner's constants
    // stay distinct from the stages' C0 and C1. The other registers keep their numbers: 0x3C is
    // still register 12, alpha, inverted.
    definition.finalCombinerInputsABCD = 0x01023C04;
    // The lowest byte is not an input: 0xE0 is clamp 0x80, complement v1 0x40 and complement r0
    // 0x20.
    definition.finalCombinerInputsEFG = 0x021C01E0; // settings: clamp, complement v1 and r0
    DecodedPixelShader decoded = DecodePixelShader(definition);
    ASSERT_TRUE(decoded.finalCombinerDefined);
    ExpectInput(decoded.finalInputs[0], 16, 0, 0); // FC0
    ExpectInput(decoded.finalInputs[1], 17, 0, 0); // FC1
    ExpectInput(decoded.finalInputs[2], 12, 0x10, 0x20);
    ExpectInput(decoded.finalInputs[3], 4, 0, 0);
    ExpectInput(decoded.finalInputs[4], 17, 0, 0);
    ExpectInput(decoded.finalInputs[5], 12, 0x10, 0);
    ExpectInput(decoded.finalInputs[6], 16, 0, 0);
    EXPECT_TRUE(decoded.clampSum && decoded.complementV1 && decoded.complementR0);
    ExpectInput(decoded.stages[0].rgb.inputA, 1, 0, 0); // stage inputs keep C0, C1
    ExpectInput(decoded.stages[0].rgb.inputB, 2, 0, 0);

    // Each setting on its own; word 9 alone defines the final combiner.
    definition.finalCombinerInputsABCD = 0;
    definition.finalCombinerInputsEFG = 0x40;
    decoded = DecodePixelShader(definition);
    EXPECT_TRUE(decoded.finalCombinerDefined && decoded.complementV1);
    EXPECT_FALSE(decoded.complementR0 || decoded.clampSum);
    definition.finalCombinerInputsEFG = 0x20;
    EXPECT_TRUE(DecodePixelShader(definition).complementR0);
}

TEST(CombinerDecoder, UndefinedFinalCombinerStaysZero) {
    PixelShaderDefinition definition = BusyDefinition(1);
    DecodedPixelShader decoded = DecodePixelShader(definition);
    EXPECT_FALSE(decoded.finalCombinerDefined);
    // Busy stage words must not make the final combiner count as defined, and its seven inputs
    // must stay cleared.
    for (const CombinerInput& input : decoded.finalInputs) ExpectInput(input, 0, 0, 0);
}

TEST(CombinerDecoder, StageCountBounds) {
    struct Case {
        uint32_t countField;
        uint32_t decodedStages;
    };
    // 0 decodes none; 9-15 decode the console's eight.
    const Case cases[] = {{0, 0}, {1, 1}, {8, 8}, {9, 8}, {12, 8}, {15, 8}};
    for (const Case& c : cases) {
        DecodedPixelShader decoded = DecodePixelShader(BusyDefinition(c.countField));
        EXPECT_EQ(decoded.stageCount, c.decodedStages) << c.countField;
        for (uint32_t i = 0; i < kCombinerStageCount; ++i) {
            const bool zero = IsZero(decoded.stages[i].rgb) && IsZero(decoded.stages[i].alpha);
            // Checks both directions: stages below the bound must hold data and those from it on
            // must be zero. Count 1 leaves stages 1 to 7 zero; count 12 fills all eight.
            EXPECT_EQ(zero, i >= c.decodedStages) << "count " << c.countField << ", stage " << i;
        }
    }
}

TEST(CombinerDecoder, NamesOfModesAndMappings) {
    EXPECT_EQ(PixelTextureModeName(0), "PS_TEXTUREMODES_NONE");
    EXPECT_EQ(PixelTextureModeName(14), "PS_TEXTUREMODES_DOT_STR_CUBE");
    // Looking up late entries catches a name dropped or inserted earlier in the table, as that
    // would shift them.
    EXPECT_EQ(PixelTextureModeName(18), "PS_TEXTUREMODES_DOT_RFLCT_SPEC_CONST");
    EXPECT_EQ(PixelTextureModeName(19), "");
    EXPECT_EQ(PixelDotMappingName(0), "PS_DOTMAPPING_ZERO_TO_ONE");
    EXPECT_EQ(PixelDotMappingName(7), "PS_DOTMAPPING_HILO_HEMISPHERE");
    EXPECT_EQ(PixelDotMappingName(8), "");
}
