// What the fixed-function stand-ins read from their vertices and hand on:
// a position, the vertex colour and the first texture coordinate.
#ifndef FIXED_FUNCTION_IO_HLSLI
#define FIXED_FUNCTION_IO_HLSLI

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

#endif
