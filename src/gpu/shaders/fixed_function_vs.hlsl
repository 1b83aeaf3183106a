// The general fixed-function vertex shader until the draw path hands it the
// fixed-function constant block: positions arrive transformed (clip space),
// the colour and the first texture coordinate pass through.
#include "fixed_function_io.hlsli"

VertexOutput main(VertexIn input) {
    return StandInOutput(input.position, input.colour, input.uv);
}
