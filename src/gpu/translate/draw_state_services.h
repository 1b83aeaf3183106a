// What the draw-state submission asks of the graphics translation beyond the
// render-state sync and the vertex constants: the fixed-function vertex
// set-up (the table row of the current fixed-function state) and the pixel
// constants' flush. Until the fixed-function emulation and the combiner
// wiring take them over they give the render core's stand-in shaders what
// they need: one row without a key, and the pixel constant block worked out
// by ComputePixelShaderConstants. Game thread that issues Direct3D calls.
#pragma once

#include <cstdint>

#include "gpu/render_command_queue.h"
#include "gpu/translate/fixed_function_vertex_row.h"

// The fixed-function vertex-shader table row for the current state of
// `handle` (an object handle or FVF code, as CurrentVertexShaderHandle holds
// it); `stateByte` and `stateWord` are the two further inputs of the
// fixed-function state, which the stand-in does not read. Marks the derived
// fixed-function state valid again (constants, transforms, variant, lights)
// and clears WorldMatrixDirty. Never null: the stand-in gives one row, key 0,
// that the stand-in fixed-function shaders draw with.
const FixedFunctionVertexShaderRow* FixedFunctionVertexSetup(uint32_t handle, uint8_t stateByte, uint32_t stateWord);

// Queues one SetPixelShaderConstants (first register 0, all 30 registers,
// copied into the thread's staging memory) when the pixel constant block
// worked out from the installed sources differs from the one last queued;
// nothing otherwise.
void FlushPixelShaderConstants(RenderCommandBatch& batch);

// Forgets the last pixel block queued (tests).
void ResetPixelShaderConstantFlush();
