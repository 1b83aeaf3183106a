// Post pass: the render-size picture copied unscaled into the swap-chain
// image at `Offset`, black around it, with the brightness curve applied per
// channel.
cbuffer PostPassConstants : register(b2) {
    float3 Exponent;     // bytes 0-11
    uint TextureIndex;   // 12: the source's texture descriptor (selects t12)
    int2 Offset;         // 16
    int2 Size;           // 24
};

Texture2D<float4> g_Source : register(t12);

// The pass addresses texels by pixel position; the full-screen vertex
// shader's uv is read only to drop a pixel without coordinates, which also
// keeps the two stages' interfaces matched.
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    if (any(isnan(uv))) discard;
    int2 q = int2(position.xy) - Offset;
    if (any(q < 0) || any(q - Size >= 0)) return float4(0.0, 0.0, 0.0, 0.0);
    float4 colour = g_Source.Load(int3(q, 0));
    return float4(pow(colour.rgb, Exponent), colour.a);
}
