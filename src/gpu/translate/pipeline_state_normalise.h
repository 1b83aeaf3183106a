// Normalisation of the runtime pipeline state before its lookup: what cannot
// change the pipeline is cleared, so equal pipelines give equal bytes.
#pragma once

#include "gpu/runtime_pipeline_state.h"

// Changes `state` (a copy of the render thread's) in place:
// - programmable flag at most 1: the vertex-shader pointer is cleared; at 1
//   or above: the fixed-function row;
// - no-pixel-shader byte set: the pixel-shader pointer is cleared, else the
//   fixed-function pixel key;
// - depth disabled: depth write, compare, bias, slope return to their
//   initial values, and the depth format too unless stencil is enabled (the
//   framebuffer then still carries the depth target);
// - stencil disabled: stencil compare, operations, masks and reference;
// - a slope of minus zero becomes zero;
// - an empty colour write mask clears blend enable and the colour format;
//   with blending off the blend factors and operations return to theirs;
// - with a vertex declaration, the stride of every stream it does not read
//   becomes 0 (without one the strides are kept);
// - the last word is masked by the pixel shader's specialisation mask (0
//   without a pixel shader).
// Never fails; any thread.
void NormalisePipelineState(RuntimePipelineState& state);
