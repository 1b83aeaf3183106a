// What the fixed-function vertex stand-ins read from their vertices (a
// position, the vertex colour and the first texture coordinate) and the
// record they hand on: the console's vertex outputs that every pixel shader
// reads (VertexOutput, shared with the translated vertex programs).
#ifndef FIXED_FUNCTION_IO_HLSLI
#define FIXED_FUNCTION_IO_HLSLI

#include "../translate/hlsl/vertex_output.hlsli"

struct VertexIn {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

// The outputs of a vertex with `colour` and `uv` and nothing else: no
// specular, no fog (factor 1), the same colours for back faces.
VertexOutput StandInOutput(float4 position, float4 colour, float2 uv) {
    VertexOutput output;
    output.oPos = position;
    output.oD0 = colour;
    output.oD1 = float4(0, 0, 0, 0);
    output.oFog = 1;
    output.oB0 = colour;
    output.oB1 = float4(0, 0, 0, 0);
    output.oT0 = float4(uv, 0, 1);
    output.oT1 = float4(0, 0, 0, 1);
    output.oT2 = float4(0, 0, 0, 1);
    output.oT3 = float4(0, 0, 0, 1);
    output.oPts = 1;
    return output;
}

#endif
