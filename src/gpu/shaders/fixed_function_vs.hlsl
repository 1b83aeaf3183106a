// Stand-in of the fixed-function vertex shader until the fixed-function
// emulation lands: positions arrive transformed (clip space), colour and the
// first texture coordinate pass through.
struct VertexIn {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

struct VertexOut {
    float4 position : SV_Position;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

VertexOut main(VertexIn input) {
    VertexOut output;
    output.position = input.position;
    output.colour = input.colour;
    output.uv = input.uv;
    return output;
}
