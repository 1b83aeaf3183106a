// What the draw-state submission asks of the graphics translation beyond the
// render-state sync and the constants: the fixed-function vertex set-up (the
// table row of the current fixed-function state). Until the fixed-function
// emulation takes it over it gives the render core's stand-in shaders what
// they need: one row without a key. Game thread that issues Direct3D calls.
#pragma once

#include <cstdint>

#include "gpu/translate/fixed_function_vertex_row.h"

// The fixed-function vertex-shader table row for the current state of
// `handle` (an object handle or FVF code, as CurrentVertexShaderHandle holds
// it); `stateByte` and `stateWord` are the two further inputs of the
// fixed-function state, which the stand-in does not read. Marks the derived
// fixed-function state valid again (constants, transforms, variant, lights)
// and clears WorldMatrixDirty. Never null: the stand-in gives one row, key 0,
// that the stand-in fixed-function shaders draw with.
const FixedFunctionVertexShaderRow* FixedFunctionVertexSetup(uint32_t handle, uint8_t stateByte, uint32_t stateWord);
