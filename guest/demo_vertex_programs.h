// The demo game's two vertex programs (console instruction words, four per
// instruction, word 0 unused). The first ships prebuilt with the program
// (tools/make_prebuilt_shaders.cpp writes its row and shader at build time);
// the second is translated and compiled when the demo selects it.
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

} // namespace demo
