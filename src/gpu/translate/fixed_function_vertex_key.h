// The fixed-function vertex key: what a vertex variant is specialised on,
// taken from the fixed-function constant block and the render states before
// a draw, normalised so that states the variant cannot tell apart hash
// alike. A library of its own with the pixel key, so that the build-time
// tool that compiles the variants finds them by the hash the program uses.
#pragma once

#include <array>
#include <cstdint>

// The fixed-function vertex key (44 bytes); bytes 0-35 are the low bytes of
// the block's values, 36-39 the u32 mask of defaulted attributes.
constexpr uint32_t kFixedFunctionVertexKeyBytes = 44;
namespace ff_key {
constexpr uint32_t kWorldMatrices = 0;
constexpr uint32_t kImplicitWeight = 1;
constexpr uint32_t kLighting = 2;
constexpr uint32_t kTwoSided = 3;
constexpr uint32_t kLocalViewer = 4;
constexpr uint32_t kNormalize = 5;
constexpr uint32_t kMaterialSources = 6; // four
constexpr uint32_t kFogEnable = 10;
constexpr uint32_t kFogMode = 11;
constexpr uint32_t kLightTypes = 12;      // eight
constexpr uint32_t kTransformFlags = 20;  // four
constexpr uint32_t kTexCoordIndex = 24;   // four
constexpr uint32_t kTexGen = 28;          // four
constexpr uint32_t kComponentCounts = 32; // four
constexpr uint32_t kAttributeMask = 36;   // u32
constexpr uint32_t kPointSprite = 40;
constexpr uint32_t kPointScale = 41;
constexpr uint32_t kSpecular = 42;
} // namespace ff_key
using FixedFunctionVertexKey = std::array<uint8_t, kFixedFunctionVertexKeyBytes>;

// Normalises a key once (see the key notes in docs/fixed_function.md).
void NormaliseFixedFunctionVertexKey(FixedFunctionVertexKey& key);
// XXH3-64 of a copy normalised twice; 0 becomes 1. Pure.
uint64_t HashFixedFunctionVertexKey(const FixedFunctionVertexKey& key);
