// What the fixed-function vertex shader shares with the translated vertex
// programs: the vertex-output record every pixel shader reads.
#ifndef VERTEX_IO_HLSLI
#define VERTEX_IO_HLSLI

#include "vertex_output.hlsli"

#endif
