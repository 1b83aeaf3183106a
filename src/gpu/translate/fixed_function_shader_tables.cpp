// The vertex variant tables. No vertex variants are made yet (the general
// fixed-function vertex shader is still the render core's stand-in): every
// vertex key finds no row and draws with the general shader. The pixel
// table is generated with its variants (tw_make_fixed_function_shaders).
#include "gpu/translate/fixed_function_shader_tables.h"

std::span<const FixedFunctionShaderRow> GeneratedFixedFunctionVertexShaderRows() {
    return {};
}

std::span<const FixedFunctionVertexKeyRow> GeneratedFixedFunctionVertexKeyRows() {
    return {};
}
