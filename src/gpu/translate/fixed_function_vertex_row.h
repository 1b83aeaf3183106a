// A row of the fixed-function vertex-shader table, as the render core reads
// it (the fixed-function emulation fills the table).
#pragma once

#include <cstdint>

struct FixedFunctionVertexShaderRow {
    uint64_t key; // the row's shader key; 0 until the fixed-function emulation computes one
};
