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
    float4 v3 : TEXCOORD3;
    float4 v4 : TEXCOORD4;
    float4 v5 : TEXCOORD5;
    float4 v6 : TEXCOORD6;
    float4 v7 : TEXCOORD7;
    float4 v8 : TEXCOORD8;
    float4 v9 : TEXCOORD9;
    float4 v10 : TEXCOORD10;
    float4 v11 : TEXCOORD11;
    float4 v12 : TEXCOORD12;
    float4 v13 : TEXCOORD13;
    float4 v14 : TEXCOORD14;
    float4 v15 : TEXCOORD15;
};

VertexOutput main(VertexInput input)
{
    XBOX_DECLARE_REGISTERS
    float4 v0 = XboxInputRegister(input.position, 0);
    float4 v1 = XboxInputRegister(input.weights, 1);
    float4 v2 = float4(input.boneIndices);
    float4 v3 = XboxInputRegister(input.v3, 3);
    float4 v4 = XboxInputRegister(input.v4, 4);
    float4 v5 = XboxInputRegister(input.v5, 5);
    float4 v6 = XboxInputRegister(input.v6, 6);
    float4 v7 = XboxInputRegister(input.v7, 7);
    float4 v8 = XboxInputRegister(input.v8, 8);
    float4 v9 = XboxInputRegister(input.v9, 9);
    float4 v10 = XboxInputRegister(input.v10, 10);
    float4 v11 = XboxInputRegister(input.v11, 11);
    float4 v12 = XboxInputRegister(input.v12, 12);
    float4 v13 = XboxInputRegister(input.v13, 13);
    float4 v14 = XboxInputRegister(input.v14, 14);
    float4 v15 = XboxInputRegister(input.v15, 15);
// <XBOX SHADER PROGRAM GOES HERE>
    return XBOX_FINISH_VERTEX;
}
