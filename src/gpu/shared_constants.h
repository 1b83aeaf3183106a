// The shared-constant block: 105 float4 registers (1,680 bytes) that the
// render thread fills from texture, sampler, texture-stage and render-state
// commands and binds before draws (root descriptor b2). The fixed-function
// pixel key and the translated shaders read it. Per-stage arrays hold one
// u32 per stage (16 stages) in four consecutive registers: stage s lies in
// register base + s / 4, component s % 4.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

constexpr uint32_t kSharedConstantRegisters = 105;
constexpr uint32_t kSharedConstantBytes = kSharedConstantRegisters * 16;
static_assert(kSharedConstantBytes == 1680);
// Stages the shared constants and the sampler descriptions keep.
constexpr uint32_t kTextureStageCount = 16;

// Register map (first register of each array or value).
namespace shared_register {
constexpr uint32_t kTexture2DIndex = 0;   // c0-c3, 0 when the stage has none
constexpr uint32_t kTexture3DIndex = 4;   // c4-c7, 1 when none
constexpr uint32_t kTextureCubeIndex = 8; // c8-c11, 2 when none
constexpr uint32_t kSamplerIndex = 12;    // c12-c15
constexpr uint32_t kCombinerWords = 16;   // c16-c51: nine arrays in command order
constexpr uint32_t kCombinerWordCount = 9;
constexpr uint32_t kTextureTypeMinus1 = 52; // c52-c55
constexpr uint32_t kStageWords = 56;        // c56-c83: seven arrays
constexpr uint32_t kStageWordCount = 7;
constexpr uint32_t kTextureFactor = 84;    // R, G, B, A
constexpr uint32_t kSpecularFog = 85;      // specular enable, fog enable, fog table mode, fog density
constexpr uint32_t kFogRange = 86;         // fog start, fog end, fog colour R, G
constexpr uint32_t kFogAlphaTest = 87;     // fog colour B, alpha-test enable, alpha compare code, alpha reference
constexpr uint32_t kHalfTexelOffsets = 89; // c89-c96: x, y per stage
constexpr uint32_t kClampLimits = 97;      // c97-c104: x, y per stage
constexpr uint32_t kArrayRegisters = 4;    // registers of one per-stage array
// The word of the seven further stage words that holds the texture-coordinate index.
constexpr uint32_t kTexCoordIndexWord = 2;
} // namespace shared_register

// Defaults of the type-3 and type-4 index arrays: the blank 3D and cube textures.
constexpr uint32_t kNoTexture3DIndex = 1;
constexpr uint32_t kNoTextureCubeIndex = 2;

// The console's texture-stage defaults of words 12-20 (colour operation,
// colour arguments 0-2, alpha operation, alpha arguments 0-2, result
// argument): stage 0 modulates the texture with the current colour and
// takes the texture's alpha; the other stages are disabled.
// clang-format off
constexpr uint32_t kStage0CombinerDefaults[9] = {4, 1, 2, 1, 2, 1, 2, 1, 1};
constexpr uint32_t kOtherStageCombinerDefaults[9] = {1, 1, 2, 1, 1, 1, 2, 1, 1};
// clang-format on

// The block as the shaders read it: 420 32-bit words, floats as their bits.
struct SharedConstants {
    std::array<uint32_t, kSharedConstantRegisters * 4> words {};

    uint32_t& Word(uint32_t reg, uint32_t component) { return words[reg * 4 + component]; }
    uint32_t Word(uint32_t reg, uint32_t component) const { return words[reg * 4 + component]; }
    float Float(uint32_t reg, uint32_t component) const { return std::bit_cast<float>(Word(reg, component)); }
    // The u32 of `stage` in the per-stage array starting at `base`.
    uint32_t& Stage(uint32_t base, uint32_t stage) { return words[base * 4 + stage]; }
    uint32_t Stage(uint32_t base, uint32_t stage) const { return words[base * 4 + stage]; }

    // The block at process start: every index array at its "none" value,
    // the stage words at the console's defaults.
    static SharedConstants Initial() {
        using namespace shared_register;
        SharedConstants block;
        for (uint32_t stage = 0; stage < kTextureStageCount; ++stage) {
            block.Stage(kTexture3DIndex, stage) = kNoTexture3DIndex;
            block.Stage(kTextureCubeIndex, stage) = kNoTextureCubeIndex;
            const uint32_t* defaults = stage == 0 ? kStage0CombinerDefaults : kOtherStageCombinerDefaults;
            for (uint32_t word = 0; word < kCombinerWordCount; ++word)
                block.Stage(kCombinerWords + word * kArrayRegisters, stage) = defaults[word];
        }
        return block;
    }
};
static_assert(sizeof(SharedConstants) == kSharedConstantBytes);
