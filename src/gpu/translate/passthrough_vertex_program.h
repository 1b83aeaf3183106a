// The vertex program the console runs for pre-transformed vertices (vertex
// shader mode 1): the vertex-shader code copies it into slots 0-11 of the
// program store, and the render core's pass-through vertex shader is its
// translation through template 0.
#pragma once

#include <array>

#include "gpu/translate/vertex_program_decoder.h"

// r1 = v0; oD0 = v3 with r1.w = 1 / r1.w; oFog = v4.w; r2 = r1 * c(-96) with
// oD1 = v4; oPos = r2 + c(-95); oPts = v1.x; oB0 = v7; oB1 = v8; oT0-oT3 =
// v9-v12 (the last ends the program).
extern const std::array<VertexProgramInstruction, 12> kPassThroughVertexProgram;
