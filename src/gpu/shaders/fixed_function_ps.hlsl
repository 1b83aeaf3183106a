// Stand-in of the fixed-function pixel shader until the fixed-function
// emulation lands: the vertex colour, times stage 0's texture when stage 0
// has a 2D texture.
#include "game_layout.hlsli"

cbuffer SharedConstants : register(b2) {
    uint4 sc[SHARED_CONSTANT_REGISTERS];
};

Texture2D<float4> g_Stage0 : register(t0);
SamplerState g_Stage0Sampler : register(s0);

// The shared constants' texture type minus 1 of a 2D texture.
#define TEXTURE_2D_TYPE_MINUS_1 1

float4 main(float4 position : SV_Position, float4 colour : COLOR0, float2 uv : TEXCOORD0) : SV_Target {
    if (SHARED_STAGE_WORD(sc, SC_TEXTURE_TYPE_MINUS_1, 0) == TEXTURE_2D_TYPE_MINUS_1) {
        colour *= g_Stage0.Sample(g_Stage0Sampler, uv);
    }
    return colour;
}
