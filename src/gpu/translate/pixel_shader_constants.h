// The pixel-shader constant block: 30 float4 registers (480 bytes) that the
// combiner shaders read as the pixel constants (b1), worked out from the
// game's render states and texture-stage states whenever the game sets
// pixel-shader constants. Game threads that issue Direct3D calls.
#pragma once

#include <cstdint>

#include "gpu/render_state_row.h"

// Registers of the block, by the names the pixel template gives them.
namespace pixel_register {
constexpr uint32_t kC0 = 0;               // c0_[0..7]: C0 of stages 0-7
constexpr uint32_t kC1 = 8;               // c1_[0..7]: C1 of stages 0-7
constexpr uint32_t kFC0 = 16;             // final-combiner constant 0
constexpr uint32_t kFC1 = 17;             // final-combiner constant 1
constexpr uint32_t kFogColor = 18;        // c_fog
constexpr uint32_t kBem = 19;             // BEM[0..3]: bump-environment matrix 00, 01, 10, 11 of stages 0-3
constexpr uint32_t kLum = 23;             // LUM[0..3]: luminance scale and offset of stages 0-3
constexpr uint32_t kFrontFaceFactor = 27; // x: 0 one-sided, +1 clockwise front, -1 otherwise
constexpr uint32_t kFogInfo = 28;         // table mode, density, start, end
constexpr uint32_t kFogEnable = 29;       // x: 1 when fog is on
constexpr uint32_t kCount = 30;
} // namespace pixel_register

// The block as the shaders read it.
struct PixelConstantRegisters {
    float registers[pixel_register::kCount][4];
};
static_assert(sizeof(PixelConstantRegisters) == 480);

// Where the block's values come from: the guest render-state array (read by
// render-state row through the row-to-slot map; a row without a slot, or any
// row while the array is not known, reads 0) and the guest texture-stage-state
// array (4 stages x 32 words in the console's numbering; null reads 0). The
// device-creation hook of the render core gives these once the game has made
// its device; the pointers must stay valid while they are installed.
struct PixelConstantSources {
    const uint32_t* renderStates = nullptr;       // the guest render-state array
    const int32_t* renderStateSlots = nullptr;    // slot of each render-state row, -1 for none
    uint32_t renderStateRows = 0;                 // entries of renderStateSlots
    const uint32_t* textureStageStates = nullptr; // 4 x 32 words
};

// Texture-stage-state words the block reads (console numbering, 32 per stage).
namespace texture_stage_word {
constexpr uint32_t kBumpEnvMat00 = 22;
constexpr uint32_t kBumpEnvMat01 = 23;
constexpr uint32_t kBumpEnvMat11 = 24;
constexpr uint32_t kBumpEnvMat10 = 25;
constexpr uint32_t kBumpEnvLScale = 26;
constexpr uint32_t kBumpEnvLOffset = 27;
constexpr uint32_t kWordsPerStage = 32;
} // namespace texture_stage_word

// A packed colour (alpha in bits 24-31, red 16-23, green 8-15, blue 0-7) as
// red, green, blue, alpha, each byte / 255.
void UnpackPixelShaderColor(uint32_t packed, float out[4]);

// Builds the 30 registers from the sources. Pure; any thread.
PixelConstantRegisters BuildPixelShaderConstants(const PixelConstantSources& sources);

// Installs the sources ComputePixelShaderConstants reads (the device-creation
// hook; a default-constructed value takes them away again). Game thread that
// issues Direct3D calls, like the readers.
void SetPixelConstantSources(const PixelConstantSources& sources);

// The installed sources (all null until SetPixelConstantSources).
const PixelConstantSources& GetPixelConstantSources();

// Recomputes the block from the installed sources into `block` (480 bytes, 30
// float4): false when the registers equal what the block holds (the block is
// left alone), else the block is overwritten and the result is true. Translated
// code calls it directly with this signature and tests the low byte of the
// result. Game thread that issues Direct3D calls.
bool ComputePixelShaderConstants(void* block);
