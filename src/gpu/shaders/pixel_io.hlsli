// What the fixed-function pixel shader shares with the translated pixel
// shaders: the vertex-output record it reads and the byte, fog and
// alpha-test helpers.
#ifndef PIXEL_IO_HLSLI
#define PIXEL_IO_HLSLI

#include "vertex_output.hlsli"
#include "pixel_common.hlsli"

#endif
