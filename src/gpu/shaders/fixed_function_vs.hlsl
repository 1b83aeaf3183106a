// Stand-in of the fixed-function vertex shader until the fixed-function
// emulation lands: positions arrive transformed (clip space), colour and the
// first texture coordinate pass through.
#include "fixed_function_io.hlsli"

VertexOut main(VertexIn input) {
    VertexOut output;
    output.position = input.position;
    output.colour = input.colour;
    output.uv = input.uv;
    return output;
}
