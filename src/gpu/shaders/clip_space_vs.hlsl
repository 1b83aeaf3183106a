// The vertex shader of fixed-function draws without a vertex declaration:
// the render core's own vertices (graphics_pipeline_builder.h), whose
// positions are already in clip space; the colour and the first texture
// coordinate pass through.
#include "fixed_function_io.hlsli"

VertexOutput main(VertexIn input) {
    return StandInOutput(input.position, input.colour, input.uv);
}
