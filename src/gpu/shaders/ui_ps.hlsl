// UI pixel shader: the vertex colour, times a procedural pattern (modifiers
// 1-3), times the draw's texture or, for the font texture (bit 31 of the
// index), the coverage of its distance-field glyphs (lit by modifiers 4, 8
// and 9, widened or narrowed by Outline), then faded at the bounds
// (modifiers 5 and 6), tinted by the four-corner gradient or given gold
// edges (modifier 10) when the bounds differ, and made grey (modifier 7).
// The kit binds t0 by the index with bit 31 masked off; s0 is sampler 0.
#include "ui_layout.hlsli"

Texture2D<float4> g_Texture : register(t0);
SamplerState g_Sampler : register(s0);

// The distance-field range of the font texture, in texels (0.5 on the
// outline, 0 and 1 four texels either side).
static const float kDistanceRange = 8.0;
// Outline units per distance-field unit.
static const float kOutlineDivisor = 12.0;
static const float3 kGoldLight = float3(1.0, 0.8, 0.29);
static const float3 kGoldDark = float3(0.84, 0.57, 0.0);
static const float3 kLuminance = float3(0.2126, 0.7152, 0.0722);

// One cell of a procedural pattern; remainders are signed, as HLSL's %.
float4 PatternCell(int2 cell, uint modifier) {
    bool evenRow = (cell.y % 2) == 0;
    if (modifier == UI_MODIFIER_PATTERN_ROWS_TRANSPARENT) return evenRow ? float4(1, 1, 1, 0) : float4(1, 1, 1, 1);
    if (modifier == UI_MODIFIER_PATTERN_GRID) {
        float4 value = ((cell.x % 9) == 0 || (cell.y % 9) == 0) ? float4(1, 1, 1, 0) : float4(1, 1, 1, 1);
        if (evenRow) value.rgb = float3(0.5, 0.5, 0.5);
        return value;
    }
    return evenRow ? float4(1, 1, 1, 0.5) : float4(1, 1, 1, 1);
}

// The pattern at pattern coordinate q: the four cells around the sample,
// blended so that a cell edge is smoothed over one pixel.
float4 Pattern(float2 q, float2 width, uint modifier) {
    float2 c = floor(q + 0.5);
    float2 q2 = clamp((q - c) / width + c, c - 0.5, c + 0.5) - 0.5;
    int2 cell = int2(floor(q2));
    float2 t = frac(q2);
    float4 top = lerp(PatternCell(cell, modifier), PatternCell(cell + int2(1, 0), modifier), t.x);
    float4 bottom = lerp(PatternCell(cell + int2(0, 1), modifier), PatternCell(cell + int2(1, 1), modifier), t.x);
    return lerp(top, bottom, t.y);
}

float4 UnpackColour(uint packed) {
    return float4(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, packed >> 24) / 255.0;
}

// (p - low) / (high - low) clamped to 0..1; a bound of no width is a step.
float Fraction(float p, float low, float high) {
    return high != low ? saturate((p - low) / (high - low)) : (p >= low ? 1.0 : 0.0);
}

float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0, float4 colour : COLOR0) : SV_Target {
    uint modifier = g_PushConstants.ShaderModifier;
    float2 p = position.xy;
    float2 display = g_PushConstants.DisplaySize;

    // 1. The pattern, 720 pattern units to the display height on displays of
    // 4:3 and wider, 960 to the width on narrower ones.
    float k = display.x * 3.0 >= display.y * 4.0 ? 720.0 / display.y : 960.0 / display.x;
    float2 q = (p - g_PushConstants.ProceduralOrigin) * k;
    float2 qWidth = fwidth(q);
    if (modifier >= UI_MODIFIER_PATTERN_ROWS_TRANSPARENT && modifier <= UI_MODIFIER_PATTERN_ROWS_HALF_ALPHA) {
        colour *= Pattern(q, qWidth, modifier);
    }

    // 2. The texture.
    uint index = g_PushConstants.Texture2DDescriptorIndex;
    if (index != 0) {
        float4 s = g_Texture.Sample(g_Sampler, uv);
        if ((index & UI_FONT_TEXTURE_BIT) == 0) {
            colour *= s;
        } else {
            float m = max(min(s.r, s.g), min(max(s.r, s.g), s.b));
            float d = m - 0.5;
            uint width, height;
            g_Texture.GetDimensions(width, height);
            float2 unitRange = float2(kDistanceRange, kDistanceRange) / float2(width, height);
            float screenRange = max(0.5 * dot(unitRange, 1.0 / fwidth(uv)), 1.0);
            float opacity = saturate(screenRange * (d + g_PushConstants.Outline / kOutlineDivisor) + 0.5);
            float2 slope = float2(ddx(d), ddy(d));
            float2 diagonal = normalize(float2(1.0, 1.0));
            float keep = pow(saturate(m + 0.27), 32.0);
            if (modifier == UI_MODIFIER_GOLD_BEVEL_TEXT) {
                float e = dot(normalize(float3(slope, 0.01)).xy, diagonal);
                float3 lit = lerp(colour.rgb, e >= 0.0 ? kGoldLight : kGoldDark, abs(e));
                colour.rgb = lerp(lit, colour.rgb, keep);
            } else if (modifier == UI_MODIFIER_EMBOSS_TEXT) {
                float e = dot(normalize(float3(slope, 0.25)).xy, diagonal);
                colour.rgb = saturate(colour.rgb * (1.0 + 0.5 * e));
            } else if (modifier == UI_MODIFIER_SLANT_AND_LIT_TEXT) {
                float e = dot(normalize(float3(slope, 0.5)).xy, diagonal);
                float3 lit = colour.rgb * saturate(1.0 + e);
                colour.rgb = lerp(lit, colour.rgb, keep);
            }
            colour.a *= opacity * s.a;
        }
    }

    // 3. The bounds.
    float2 low = g_PushConstants.BoundsMin;
    float2 high = g_PushConstants.BoundsMax;
    float2 fade = g_PushConstants.Scale;
    if (modifier == UI_MODIFIER_FADE_HORIZONTAL) {
        colour.a *= saturate((p.x - low.x) / fade.x) * saturate((high.x - p.x) / fade.y);
    } else if (modifier == UI_MODIFIER_FADE_VERTICAL) {
        colour.a *= saturate((p.y - low.y) / fade.x) * saturate((high.y - p.y) / fade.y);
    } else if (any(low != high)) {
        float2 u = float2(Fraction(p.x, low.x, high.x), Fraction(p.y, low.y, high.y));
        if (modifier == UI_MODIFIER_GOLD_EDGES) {
            float a = max(saturate((u.x - 0.9) * 10.0), saturate((u.y - 0.9) * 10.0));
            float b = max(saturate((0.1 - u.x) * 10.0), saturate((0.1 - u.y) * 10.0));
            colour.rgb = lerp(colour.rgb, kGoldLight, smoothstep(0.0, 1.0, b));
            colour.rgb = lerp(colour.rgb, kGoldDark, smoothstep(0.0, 1.0, a));
        } else {
            float sx = smoothstep(0.0, 1.0, u.x);
            float4 top = lerp(UnpackColour(g_PushConstants.GradientTopLeft),
                              UnpackColour(g_PushConstants.GradientTopRight), sx);
            float4 bottom = lerp(UnpackColour(g_PushConstants.GradientBottomLeft),
                                 UnpackColour(g_PushConstants.GradientBottomRight), sx);
            colour *= lerp(top, bottom, smoothstep(0.0, 1.0, u.y));
        }
    }

    // 4. Greyscale.
    if (modifier == UI_MODIFIER_GREYSCALE) colour.rgb = dot(colour.rgb, kLuminance).xxx;

    return colour;
}
