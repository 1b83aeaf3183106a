// The record a translated vertex program hands to the pixel stage: the
// console's output registers after the post-program steps. The vertex
// templates return `VertexOutput`; the pixel shaders (register combiners and
// fixed function) read `VertexToPixel`.
//
// The shader compiler gives varyings their locations in declaration order, so
// both records list the varyings through one macro: a pixel shader that
// declares `VertexToPixel` reads the locations the vertex shader wrote. The
// position and the point size are built-ins and take no location; the point
// size is marked as the PointSize built-in (the compiler would otherwise give
// PSIZE a location) and stays in the vertex stage.
//
// Contents (after the post-program steps of the vertex templates):
//   oPos  clip-space position (the console's screen-space position taken back)
//   oD0, oD1  front diffuse and specular colour, saturated
//   oFog  the fog coordinate the program wrote to oFog.x (1 when it wrote none);
//         the pixel side turns it into a fog factor with the shared constants'
//         fog table mode, density, start and end
//   oB0, oB1  back diffuse and specular colour, saturated
//   oT0-oT3  texture coordinates of stages 0-3, divided by the stage's scale
#ifndef TW_VERTEX_OUTPUT_HLSLI
#define TW_VERTEX_OUTPUT_HLSLI

#define XBOX_VERTEX_VARYINGS \
    float4 oD0 : COLOR0;     \
    float4 oD1 : COLOR1;     \
    float oFog : FOG;        \
    float4 oB0 : TEXCOORD4;  \
    float4 oB1 : TEXCOORD5;  \
    float4 oT0 : TEXCOORD0;  \
    float4 oT1 : TEXCOORD1;  \
    float4 oT2 : TEXCOORD2;  \
    float4 oT3 : TEXCOORD3;

struct VertexOutput
{
    float4 oPos : SV_Position;
    XBOX_VERTEX_VARYINGS
    [[vk::builtin("PointSize")]] float oPts : PSIZE;
};

struct VertexToPixel
{
    float4 oPos : SV_Position;
    XBOX_VERTEX_VARYINGS
};

#endif
