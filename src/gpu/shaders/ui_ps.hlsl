// UI pixel shader: the vertex colour, times the texture when the draw names
// one (index 0 draws the colour alone). The kit masks bit 31 (the font mark)
// off the index it binds t0 by. The effects and the distance-field text come
// with the font atlas.
#include "ui_layout.hlsli"

Texture2D<float4> g_Texture : register(t0);
SamplerState g_Sampler : register(s0);

float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0, float4 colour : COLOR0) : SV_Target {
    if (g_PushConstants.Texture2DDescriptorIndex != 0) colour *= g_Texture.Sample(g_Sampler, uv);
    return colour;
}
