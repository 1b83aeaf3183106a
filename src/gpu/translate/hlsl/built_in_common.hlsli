// Common part of the hand-written built-in replacement shaders: the
// translated programs' header (constants, output record, registers,
// helpers, last steps) and the inputs the replacements read, v0 and v3 at
// their program-form locations (TEXCOORD0 and TEXCOORD3, locations 0 and 3),
// so a pipeline feeds them as it feeds the translation.

#include "vertex_common.hlsli"

struct BuiltInInput
{
    [[vk::location(0)]] float4 v0 : TEXCOORD0;
    [[vk::location(3)]] float4 v3 : TEXCOORD3;
};
