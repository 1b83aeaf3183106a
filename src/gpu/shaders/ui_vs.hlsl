// UI vertex shader: pixel positions to clip space. The shader effects (slant,
// scaling about an origin) come with the font atlas.
#include "ui_layout.hlsli"

struct VertexIn {
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 colour : COLOR0;
};

struct VertexOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 colour : COLOR0;
};

VertexOut main(VertexIn input) {
    float2 inverse = g_PushConstants.InverseDisplaySize;
    VertexOut output;
    output.position = float4(input.position.x * 2.0 * inverse.x - 1.0, 1.0 - input.position.y * 2.0 * inverse.y, 0.0, 1.0);
    output.uv = input.uv;
    output.colour = input.colour;
    return output;
}
