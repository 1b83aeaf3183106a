// Decoding a pixel-shader definition into explicit register-combiner records:
// per combiner stage the inputs, outputs and flags of its colour and alpha
// portions, the final combiner's seven inputs and settings, and per texture
// stage its addressing mode, dot mapping, source texture and clip-plane
// comparisons. Pure functions of the definition words; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "gpu/translate/pixel_shader_definition.h"

// Register codes of combiner inputs and outputs (4 bits in the definition;
// 16 and 17 only come from the final-combiner remap).
enum class CombinerRegister : uint32_t {
    Zero = 0, // an input reads a constant (by its mapping); an output is discarded
    C0 = 1,
    C1 = 2,
    Fog = 3,
    V0 = 4,  // diffuse colour
    V1 = 5,  // specular colour
    R6 = 6,  // not used by the console
    R7 = 7,  // not used by the console
    T0 = 8,  // texture results t0-t3
    R0 = 12, // temporaries r0, r1
    R1 = 13,
    Sum = 14,  // v1 + r0, final combiner only
    Prod = 15, // E x F, final combiner only
    FC0 = 16,
    FC1 = 17,
    Count = 18,
};

// Input channels, kept at their bit position.
constexpr uint32_t kCombinerChannelColor = 0x00; // colour; blue for an alpha-portion input
constexpr uint32_t kCombinerChannelAlpha = 0x10;

// Input mappings, kept at their bit position (0x00 ... 0xE0).
enum class CombinerInputMapping : uint32_t {
    UnsignedIdentity = 0x00,
    UnsignedInvert = 0x20,
    ExpandNormal = 0x40,
    ExpandNegate = 0x60,
    HalfBiasNormal = 0x80,
    HalfBiasNegate = 0xA0,
    SignedIdentity = 0xC0,
    SignedNegate = 0xE0,
};

// Texture-addressing modes of a texture stage (5 bits; 19-31 are no mode).
enum class PixelTextureMode : uint32_t {
    None = 0,
    Project2D = 1,
    Project3D = 2,
    CubeMap = 3,
    PassThrough = 4,
    ClipPlane = 5,
    BumpEnvMap = 6,
    BumpEnvMapLuminance = 7,
    Brdf = 8,
    DotST = 9,
    DotZW = 10,
    DotReflectDiffuse = 11,
    DotReflectSpecular = 12,
    DotSTR3D = 13,
    DotSTRCube = 14,
    DependentAR = 15,
    DependentGB = 16,
    DotProduct = 17,
    DotReflectSpecularConst = 18,
    Count = 19,
};

// Dot-product input mappings of texture stages 1-3 (3 bits).
enum class PixelDotMapping : uint32_t {
    ZeroToOne = 0,
    Minus1To1D3D = 1,
    Minus1To1GL = 2,
    Minus1To1 = 3,
    HiLo1 = 4,
    HiLoHemisphereD3D = 5,
    HiLoHemisphereGL = 6,
    HiLoHemisphere = 7,
    Count = 8,
};

// The template's name of a texture mode ("PS_TEXTUREMODES_PROJECT2D"); empty
// for a value that is no mode.
std::string_view PixelTextureModeName(uint32_t mode);

// The template's name of a dot mapping ("PS_DOTMAPPING_ZERO_TO_ONE"); empty
// for a value past the table.
std::string_view PixelDotMappingName(uint32_t mapping);

// One combiner input (three words; the bits stay in place).
struct CombinerInput {
    uint32_t reg;     // register code (CombinerRegister), bits 0-3 of the input byte
    uint32_t channel; // bit 4: 0 colour (blue in an alpha portion), 0x10 alpha
    uint32_t mapping; // bits 5-7: CombinerInputMapping
};

// Decodes one input byte.
CombinerInput DecodeCombinerInput(uint32_t inputByte);

// The colour or alpha portion of one combiner stage, decoded from its inputs
// word I and outputs word O.
struct CombinerStageHalf {
    uint32_t cdOutput;      // O bits 0-3
    CombinerInput inputC;   // I bits 8-15
    CombinerInput inputD;   // I bits 0-7
    bool cdDotProduct;      // O bit 12
    uint32_t cdBlueToAlpha; // O bit 18, 0 or 1
    uint32_t abOutput;      // O bits 4-7
    CombinerInput inputA;   // I bits 24-31
    CombinerInput inputB;   // I bits 16-23
    bool abDotProduct;      // O bit 13
    uint32_t abBlueToAlpha; // O bit 19, 0 or 1
    uint32_t sumOutput;     // O bits 8-11
    bool mux;               // O bit 14: the third output chooses AB or CD instead of adding them
    uint32_t outputMapping; // (O >> 12) & 0x38: identity, bias, x2, bias x2, x4, bias x4, /2, bias /2
};

// One combiner stage.
struct CombinerStage {
    CombinerStageHalf rgb;
    CombinerStageHalf alpha;
};

// A decoded definition. Everything the decoder does not set is zero.
struct DecodedPixelShader {
    uint32_t textureMode[kPixelTextureStageCount]; // word 54, 5 bits per stage (PixelTextureMode)
    uint32_t dotMapping[kPixelTextureStageCount];  // word 55; element 0 always 0 (PixelDotMapping)
    bool compareMode[kPixelTextureStageCount][4];  // word 42: x, y, z, w; true = discard when >= 0, else when < 0
    int32_t inputTexture[kPixelTextureStageCount]; // word 56: stage 0 -1, stage 1 0, stage 2 bit 16, stage 3 bits 20-21
    bool muxMsb;         // word 53 bit 8: the mux tests the most significant bit of r0.a, else the least
    bool uniqueC0;       // word 53 bit 12: each stage has its own C0
    bool uniqueC1;       // word 53 bit 16: each stage has its own C1
    uint32_t stageCount; // word 53 bits 0-3, at most kCombinerStageCount
    CombinerStage stages[kCombinerStageCount];
    bool finalCombinerDefined;               // word 8 or word 9 is non-zero
    CombinerInput finalInputs[7];            // A, B, C, D (word 8), E, F, G (word 9); C0/C1 read as FC0/FC1
    bool complementV1;                       // word 9 bit 6
    bool complementR0;                       // word 9 bit 5
    bool clampSum;                           // word 9 bit 7
    bool textureModeAdjust;                  // from the caller, not from the definition (see TranslatePixelShader)
    bool alphaKill[kPixelTextureStageCount]; // set by TranslatePixelShader
};

// Fills every field of `half` from an inputs word and an outputs word. The
// stage index is not needed by the fields; it is kept for the caller's
// records.
void DecodeCombinerStage(CombinerStageHalf* half, uint32_t inputs, uint32_t outputs, uint32_t stageIndex);

// Decodes a definition (the words as given: TranslatePixelShader replaces word
// 54 before). Stages at and above the stage count stay zero; a count of 9-15
// decodes eight stages, all the console has. The final inputs are decoded
// only when the final combiner is defined. textureModeAdjust and alphaKill
// stay false.
DecodedPixelShader DecodePixelShader(const PixelShaderDefinition& definition);
