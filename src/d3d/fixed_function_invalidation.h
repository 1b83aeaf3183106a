// The invalidation flags of the fixed-function vertex state. The
// fixed-function set-up before a draw rebuilds what a cleared flag names and
// sets it again; render-state changes, transforms, lights, vertex-shader and
// declaration changes clear them. Each is a byte, 1 while valid and 0 at
// start. Game thread that issues Direct3D calls; no lock.
#pragma once

#include <cstdint>

inline uint8_t FixedFunctionConstantsValid = 0;   // the derived constant registers
inline uint8_t FixedFunctionTransformsSynced = 0; // texture and world matrices copied
inline uint8_t FixedFunctionVariantValid = 0;     // the chosen vertex-shader variant
inline uint8_t FixedFunctionLightsValid = 0;      // the lighting products in view space
inline uint8_t FixedFunctionMaterialSynced = 0;   // the material registers

// The three invalidation classes of render-state and declaration changes:
// the derived constants only; the chosen variant and the derived constants;
// all of these and the lighting products.
inline void InvalidateFixedFunctionConstants() {
    FixedFunctionConstantsValid = 0;
}
inline void InvalidateFixedFunctionVariant() {
    FixedFunctionVariantValid = 0;
    FixedFunctionConstantsValid = 0;
}
inline void InvalidateFixedFunctionLighting() {
    FixedFunctionLightsValid = 0;
    InvalidateFixedFunctionVariant();
}
