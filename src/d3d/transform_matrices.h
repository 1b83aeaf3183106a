// The host copy of the game's transforms, which the fixed-function vertex
// set-up reads: written by the transform entry (and translated code that
// inlines it) on the game thread that issues Direct3D calls; no lock.
#pragma once

#include <array>
#include <cstdint>

// Transforms in the game's order: 0 view, 1 projection, 2-5 texture 0-3,
// 6-9 world 0-3.
constexpr uint32_t kTransformCount = 10;
constexpr uint32_t kTransformView = 0;
constexpr uint32_t kTransformProjection = 1;
constexpr uint32_t kTransformFirstTexture = 2;
constexpr uint32_t kTransformFirstWorld = 6;
constexpr uint32_t kWorldMatrixCount = 4;

using TransformMatrix = std::array<float, 16>; // 4 x 4, as the game stores it (64 bytes)
static_assert(sizeof(TransformMatrix) == 64);

inline std::array<TransformMatrix, kTransformCount> TransformMatrices {};

// One byte per world matrix: set when that matrix (or the view) changed, so
// its World x View product and inverse are stale;
// the fixed-function set-up clears them.
inline std::array<uint8_t, kWorldMatrixCount> WorldViewDirty {};
