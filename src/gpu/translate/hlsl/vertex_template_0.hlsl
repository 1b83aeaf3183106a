// Vertex template 0: the sixteen input registers v0-v15 come from the vertex
// stream at TEXCOORD0-15 (input locations 0-15). The translator writes the
// common header before this text and the program's lines at the marker.

struct VertexInput
{
    float4 v0 : TEXCOORD0;
    float4 v1 : TEXCOORD1;
    float4 v2 : TEXCOORD2;
    XBOX_INPUTS_3_TO_15
};

VertexOutput main(VertexInput input)
{
    XBOX_DECLARE_REGISTERS
    float4 v0 = XboxInputRegister(input.v0, 0);
    float4 v1 = XboxInputRegister(input.v1, 1);
    float4 v2 = XboxInputRegister(input.v2, 2);
    XBOX_INPUT_REGISTERS_3_TO_15
// <XBOX SHADER PROGRAM GOES HERE>
    return XBOX_FINISH_VERTEX;
}
