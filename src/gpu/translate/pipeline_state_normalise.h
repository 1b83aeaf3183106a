// Normalisation of the pipeline state before its lookup: what cannot change
// the pipeline is reset, so equal pipelines give equal bytes.
#pragma once

#include "gpu/pipeline_state.h"

// Changes `state` (a copy of the render thread's) in place, in this order:
// 1. modes 0 and 1 drop the vertex-shader pointer; modes other than 0 the
//    fixed-function vertex hash;
// 2. the fixed-function pixel stage drops the pixel-shader pointer, else the
//    fixed-function pixel hash is cleared;
// 3. depth disabled: depth write 0, depth function less, both biases 0, and
//    the depth format 0 unless stencil is enabled (the framebuffer then still
//    carries the depth target, and a pipeline must match it);
// 4. stencil disabled: the three stencil operations keep, both masks full,
//    the reserved word at 88 zero (the stencil function stays);
// 5. a slope of -0.0 becomes +0.0 (a NaN stays);
// 6. an empty colour write mask disables blending and clears the colour
//    format; with blending disabled (7.) the factors and operations return to
//    one/zero/add;
// 8. the stride of every stream the declaration does not read becomes 0
//    (kept without a declaration);
// 9. the specialisation value is masked by the pixel shader's prebuilt row
//    (0 without a pixel shader or row).
// Never fails; any thread.
void NormalisePipelineState(PipelineState& state);
