// Built-in replacement of the demo's "scale" vertex program (oPos = v0;
// oD0 = v3 x c[20]). The replacement fixes the program's colour order: it
// reads the diffuse colour with red and blue exchanged. Everything else is
// what the translation of the program computes: the same inputs, constants,
// output record and last steps (the common header's).

#include "built_in_common.hlsli"

VertexOutput main(BuiltInInput input)
{
    XBOX_DECLARE_REGISTERS
    oPos = XboxInputRegister(input.v0, 0);
    const float4 diffuse = XboxInputRegister(input.v3, 3);
    oD0 = diffuse.bgra * c(20);
    return XBOX_FINISH_VERTEX;
}
