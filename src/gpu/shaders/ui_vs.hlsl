// UI vertex shader: ImGui's vertices (pixel positions) to clip space, with
// the slant of modifier 4 and the scaling about Origin of the others.
#include "ui_layout.hlsli"

struct VertexIn {
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 colour : COLOR0;
};

struct VertexOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 colour : COLOR0;
};

VertexOut main(VertexIn input) {
    float2 position = input.position;
    uint modifier = g_PushConstants.ShaderModifier;
    float2 origin = g_PushConstants.Origin;
    if (modifier == UI_MODIFIER_SLANT_AND_LIT_TEXT) {
        // Slants the part above Origin.y by Scale.x pixels.
        if (position.y < origin.y) position.x += g_PushConstants.Scale.x;
    } else if (modifier != UI_MODIFIER_FADE_HORIZONTAL && modifier != UI_MODIFIER_FADE_VERTICAL) {
        position = origin + (position - origin) * g_PushConstants.Scale;
    }
    float2 inverse = g_PushConstants.InverseDisplaySize;
    VertexOut output;
    output.position = float4(position.x * 2.0 * inverse.x - 1.0, 1.0 - position.y * 2.0 * inverse.y, 0.0, 1.0);
    output.uv = input.uv;
    output.colour = input.colour;
    return output;
}
