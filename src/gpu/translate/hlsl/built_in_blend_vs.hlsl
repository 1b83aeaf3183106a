// Built-in replacement of the demo's "blend" vertex program (r0 = c[22];
// oPos = v0; oD0 = v3 x c[21] + r0). The replacement's fix writes the
// complement of the colour (1 - rgb, alpha kept); the sum itself is the
// program's, worked out as one fused multiply-add without the temporary.
// Inputs, constants, output record and last steps are the common header's.

#include "built_in_common.hlsli"

VertexOutput main(BuiltInInput input)
{
    XBOX_DECLARE_REGISTERS
    oPos = XboxInputRegister(input.v0, 0);
    const float4 diffuse = XboxInputRegister(input.v3, 3);
    const float4 blended = mad(diffuse, c(21), c(22));
    oD0 = float4(1.0 - saturate(blended.rgb), blended.a);
    return XBOX_FINISH_VERTEX;
}
