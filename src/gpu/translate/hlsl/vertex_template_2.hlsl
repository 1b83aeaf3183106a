// Vertex template 2: skinned vertices. The position (TEXCOORD0) and the
// blend weights (TEXCOORD1) are v0 and v1; the bone indices arrive as
// int4 at TEXCOORD2 and become v2 as floats, without a default; v3-v15
// come from TEXCOORD3-15.
// The translator writes the common header before this text and the
// program's lines at the marker.

struct VertexInput
{
    float4 position : TEXCOORD0;
    float4 weights : TEXCOORD1;
    int4 boneIndices : TEXCOORD2;
    XBOX_INPUTS_3_TO_15
};

VertexOutput main(VertexInput input)
{
    XBOX_DECLARE_REGISTERS
    float4 v0 = XboxInputRegister(input.position, 0);
    float4 v1 = XboxInputRegister(input.weights, 1);
    float4 v2 = float4(input.boneIndices);
    XBOX_INPUT_REGISTERS_3_TO_15
// <XBOX SHADER PROGRAM GOES HERE>
    return XBOX_FINISH_VERTEX;
}
