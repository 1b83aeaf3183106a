// Stand-in of the fixed-function vertex shader until the fixed-function
// emulation lands: positions arrive transformed (clip space), colour and the
// first texture coordinate pass through.
#include "fixed_function_io.hlsli"

// The fixed-function vertex declaration's input locations: position 0,
// colour 0 at 3, texture coordinate 0 at 9 (kFallbackVertexShaderInputs in
// the pipeline builder; the other locations are not read).
struct FixedFunctionVertexIn {
    [[vk::location(0)]] float4 position : POSITION;
    [[vk::location(3)]] float4 colour : COLOR0;
    [[vk::location(9)]] float2 uv : TEXCOORD0;
};

VertexOut main(FixedFunctionVertexIn input) {
    VertexOut output;
    output.position = input.position;
    output.colour = input.colour;
    output.uv = input.uv;
    return output;
}
