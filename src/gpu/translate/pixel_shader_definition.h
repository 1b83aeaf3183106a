// The game's pixel-shader definition: the 57 render-state words that drive the
// console's register combiners. The console's Direct3D library keeps them as
// the first 57 slots of its render-state array, in the order of the render
// states of the same names (D3DRS_PSALPHAINPUTS0 ... D3DRS_PSINPUTTEXTURE).
// A plain value; the bit fields of each word are decoded by
// combiner_decoder.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Combiner stages of the console.
constexpr uint32_t kCombinerStageCount = 8;
// Texture stages the combiners read.
constexpr uint32_t kPixelTextureStageCount = 4;

struct PixelShaderDefinition {
    uint32_t alphaInputs[kCombinerStageCount];  // words 0-7: alpha-portion inputs A, B, C, D (bits 24-31 ... 0-7)
    uint32_t finalCombinerInputsABCD;           // word 8
    uint32_t finalCombinerInputsEFG;            // word 9: E, F, G in bits 24-31, 16-23, 8-15; settings in 0-7
    uint32_t constant0[kCombinerStageCount];    // words 10-17: C0 of each stage, packed colour
    uint32_t constant1[kCombinerStageCount];    // words 18-25: C1 of each stage, packed colour
    uint32_t alphaOutputs[kCombinerStageCount]; // words 26-33
    uint32_t rgbInputs[kCombinerStageCount];    // words 34-41
    uint32_t compareMode;                       // word 42: clip-plane comparisons, four bits per texture stage
    uint32_t finalCombinerConstant0;            // word 43: FC0, packed colour
    uint32_t finalCombinerConstant1;            // word 44: FC1, packed colour
    uint32_t rgbOutputs[kCombinerStageCount];   // words 45-52
    uint32_t combinerCount;                     // word 53: stage count and combiner-count flags
    uint32_t textureModes;                      // word 54: addressing mode of each texture stage
    uint32_t dotMapping;                        // word 55: dot-product input mapping of stages 1-3
    uint32_t inputTexture;                      // word 56: source texture of stages 2 and 3
};

// Words of the definition.
constexpr size_t kPixelShaderDefinitionWords = 57;
// First and last word of the per-stage constant colours (C0 and C1 of stages 0-7).
constexpr size_t kFirstStageConstantWord = 10;
constexpr size_t kLastStageConstantWord = 25;
// The word that carries D3DRS_PSTEXTUREMODES.
constexpr size_t kTextureModesWord = 54;

static_assert(sizeof(PixelShaderDefinition) == kPixelShaderDefinitionWords * 4);
static_assert(std::has_unique_object_representations_v<PixelShaderDefinition>);
static_assert(offsetof(PixelShaderDefinition, finalCombinerInputsABCD) == 8 * 4);
static_assert(offsetof(PixelShaderDefinition, constant0) == kFirstStageConstantWord * 4);
static_assert(offsetof(PixelShaderDefinition, constant1) == 18 * 4);
static_assert(offsetof(PixelShaderDefinition, alphaOutputs) == 26 * 4);
static_assert(offsetof(PixelShaderDefinition, rgbInputs) == 34 * 4);
static_assert(offsetof(PixelShaderDefinition, compareMode) == 42 * 4);
static_assert(offsetof(PixelShaderDefinition, rgbOutputs) == 45 * 4);
static_assert(offsetof(PixelShaderDefinition, combinerCount) == 53 * 4);
static_assert(offsetof(PixelShaderDefinition, textureModes) == kTextureModesWord * 4);
static_assert(offsetof(PixelShaderDefinition, inputTexture) == 56 * 4);
