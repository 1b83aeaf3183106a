// The depth scale of the console's depth formats and the per-stage
// texture-coordinate and depth scale constants of the vertex shaders.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

struct GuestTexture;

// Vertex-shader constant registers (float4 each) of one bank.
constexpr uint32_t kVertexConstantRegisterCount = 226;
// First of the four per-stage scale registers (214-217).
constexpr uint32_t kTextureScaleRegister = 214;
constexpr uint32_t kScaledTextureStages = 4;

// An image of the vertex-shader constants: the registers and one dirty mask
// per constant bank (fixed-function and programmable), as the render thread
// keeps them. A write marks the register in both masks.
struct VertexConstantImage {
    std::array<std::array<float, 4>, kVertexConstantRegisterCount> registers {};
    std::array<std::bitset<256>, 2> dirty {};
};

// The value that maps a depth of the Xbox depth format in `formatWord` (the
// code itself when at most 50, else bits 8-15 of a Format word) to 0..1:
// D24S8 16777215, F24S8 1e30, D16 65535, F16 511.9375 (and their linear
// forms). Any other format gives 1.0 and logs "Unknown Xbox Depth Format".
float GetZScaleForPixelContainer(uint32_t formatWord);

// The scale constants of stages 0-3 (registers 214-217) from the bound
// textures: x, y the texture's host size for linear formats (coordinates in
// texels), z the depth scale for depth formats, else 1. With
// `fixedFunction` each stage's value goes to the slot its texture-coordinate
// index (low two bits) names, and a stage whose index is above 0xFFFF
// (generated coordinates) sets none. Never 0 in any component. Any thread.
using TextureScales = std::array<std::array<float, 4>, kScaledTextureStages>;
TextureScales TextureScaleValues(bool fixedFunction, const GuestTexture* const (&stageTextures)[kScaledTextureStages],
                                 const uint32_t (&texCoordIndices)[kScaledTextureStages]);

// Writes the values of TextureScaleValues that changed into registers
// 214-217 of `image`, marking them in both dirty masks.
void UpdateTextureScaleConstants(bool fixedFunction, const GuestTexture* const (&stageTextures)[kScaledTextureStages],
                                 const uint32_t (&texCoordIndices)[kScaledTextureStages], VertexConstantImage& image);
