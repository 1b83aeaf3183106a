// Stand-in of the pre-transformed vertex shader until the fixed-function
// emulation lands: positions arrive in render-target pixels with depth and
// reciprocal w; the render-target half-size scale and offset (vertex
// constants c212, c213) take them to clip space.
cbuffer VertexShaderConstants : register(b0) {
    float4 c[226];
};

#include "fixed_function_io.hlsli"

VertexOutput main(VertexIn input) {
    float w = input.position.w != 0.0 ? 1.0 / input.position.w : 1.0;
    float2 xy = input.position.xy * c[212].xy + c[213].xy;
    return StandInOutput(float4(xy * w, input.position.z * w, w), input.colour, input.uv);
}
