// The vertex shader of fixed-function draws without a vertex declaration:
// the render core's own vertices (graphics_pipeline_builder.h), whose
// positions are already in clip space; the colour and the first texture
// coordinate pass through.
#include "vertex_io.hlsli"

struct VertexIn {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

// The outputs of a vertex with `colour` and `uv` and nothing else: no
// specular, no fog (factor 1), the same colours for back faces.
VertexOutput ClipSpaceOutput(float4 position, float4 colour, float2 uv) {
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

VertexOutput main(VertexIn input) {
    return ClipSpaceOutput(input.position, input.colour, input.uv);
}
