// The demo game's vertex programs (console instruction words, four per
// instruction, word 0 unused; c[n] is program constant n, -96..95). The
// first ships prebuilt with the program (tools/make_prebuilt_shaders.cpp
// writes its row and shader at build time); the two built-in ones have
// hand-written replacement shaders in the built-in table
// (src/d3d/built_in_vertex_shaders.cpp); the others are translated
// and compiled when the demo selects them. Demo, tools and tests share this
// list.
#pragma once

#include <array>
#include <cstdint>

namespace demo {

// oPos = v0; oD0 = v3; oT0 = v9 (end).
constexpr std::array<std::array<uint32_t, 4>, 3> kPrebuiltVertexProgram = {{
    {0x00000000, 0x0020001B, 0x0836106C, 0x2070F800},
    {0x00000000, 0x0020061B, 0x0836106C, 0x2070F818},
    {0x00000000, 0x0020121B, 0x0836106C, 0x2070F849},
}};

// oPos = v0; oD0 = v4; oD1 = v3; oT0 = v10 (end).
constexpr std::array<std::array<uint32_t, 4>, 4> kRunTimeVertexProgram = {{
    {0x00000000, 0x0020001B, 0x0836106C, 0x2070F800},
    {0x00000000, 0x0020081B, 0x0836106C, 0x2070F818},
    {0x00000000, 0x0020061B, 0x0836106C, 0x2070F820},
    {0x00000000, 0x0020141B, 0x0836106C, 0x2070F849},
}};

// The format tiles' stream-15 program: oPos = v0; oD0 = v4; oD1 = v3 (end).
constexpr std::array<std::array<uint32_t, 4>, 3> kDefaultedInputProgram = {{
    {0x00000000, 0x0020001B, 0x0836106C, 0x2070F800},
    {0x00000000, 0x0020081B, 0x0836106C, 0x2070F818},
    {0x00000000, 0x0020061B, 0x0836106C, 0x2070F821},
}};

// Built-in "scale": oPos = v0; oD0 = v3 x c[20] (end). Its replacement reads
// the diffuse colour with red and blue exchanged (see demo_program_tiles.h).
constexpr std::array<std::array<uint32_t, 4>, 2> kBuiltInScaleProgram = {{
    {0x00000000, 0x0020001B, 0x08000000, 0x0000F800},
    {0x00000000, 0x004E861B, 0x08361800, 0x0000F819},
}};

// Built-in "blend": r0 = c[22]; oPos = v0; oD0 = v3 x c[21] + r0 (end; one
// instruction names one constant register). Its replacement writes the
// complement of the colour (see demo_program_tiles.h).
constexpr std::array<std::array<uint32_t, 4>, 3> kBuiltInBlendProgram = {{
    {0x00000000, 0x002EC01B, 0x0C000000, 0x0F000000},
    {0x00000000, 0x0020001B, 0x08000000, 0x0000F800},
    {0x00000000, 0x008EA61B, 0x0836186C, 0x1000F819},
}};

// Two bones (its declaration carries SHORT2 bone indices on stream 1, so it
// takes the two-bone template): a0.x = v2.x; r0 = v1.x x c[a0.x + 24];
// a0.x = v2.y; oD0 = v1.y x c[a0.x + 24] + r0; oPos = v0 (end).
constexpr std::array<std::array<uint32_t, 4>, 5> kSkinnedProgram = {{
    {0x00000000, 0x01A00400, 0x08000000, 0x00000000},
    {0x00000000, 0x004F0200, 0x08361800, 0x0F000002},
    {0x00000000, 0x01A00455, 0x08000000, 0x00000000},
    {0x00000000, 0x008F0255, 0x0836186C, 0x1000F81A},
    {0x00000000, 0x0020001B, 0x08000000, 0x0000F801},
}};

// A paired MAC and ILU that read the register the MAC writes: r2 = c[28];
// then r2 = r2 x c[29] paired with r1.w = 1 / r2.w, which must read r2
// before the MAC changes it; oD0 = r1.w x c[30]; oPos = v0 (end).
constexpr std::array<std::array<uint32_t, 4>, 4> kHazardProgram = {{
    {0x00000000, 0x002F801B, 0x0C000000, 0x0F200000},
    {0x00000000, 0x044FA01B, 0x24361BFC, 0x9F210000},
    {0x00000000, 0x004FC0FF, 0x14361800, 0x0000F818},
    {0x00000000, 0x0020001B, 0x08000000, 0x0000F801},
}};

// Loaded from a vertex-shader object's push buffer: oPos = v0; oD0 = v3 x
// c[31] (end).
constexpr std::array<std::array<uint32_t, 4>, 2> kPushBufferProgram = {{
    {0x00000000, 0x0020001B, 0x08000000, 0x0000F800},
    {0x00000000, 0x004FE61B, 0x08361800, 0x0000F819},
}};

// Reads the viewport scale the host keeps in c[-38] unless the game's
// shader-constant mode reserves it: r0 = c[-38]; oD0 = r0 x c[32]; oPos = v0
// (end).
constexpr std::array<std::array<uint32_t, 4>, 3> kViewportProgram = {{
    {0x00000000, 0x0027401B, 0x0C000000, 0x0F000000},
    {0x00000000, 0x0050001B, 0x04361800, 0x0000F818},
    {0x00000000, 0x0020001B, 0x08000000, 0x0000F801},
}};

} // namespace demo
