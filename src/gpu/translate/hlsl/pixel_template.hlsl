// Pixel template of the register-combiner translation: the console's pixel
// pipeline (texture stages, eight combiner stages, final combiner, alpha test)
// around the program the translator writes. The translator writes its
// definitions at the first marker (ALPHAKILL, PS_COMBINERCOUNT and its flags,
// PS_COMPAREMODE_s, PS_INPUTTEXTURE_, PS_DOTMAPPING_s, the final-combiner
// settings) and the program at the second: one texture-mode call per texture
// stage, one call per combiner portion ("stage = 0; xmma(r0.rgb, ...)") and
// one final-combiner call ("xfc(...)").
//
// Arithmetic of the console's register combiners:
// - Registers hold values in [-1, 1]: every stage output is clamped to it.
// - Inputs pass through their input mapping (s_sat ... s_negbias; bare or
//   negated for the signed mappings); the unsigned ones read max(0, x).
// - A portion computes AB and CD (products, or for the colour portion
//   three-component dot products replicated to every channel) and, for
//   xmma/xmmc, AB + CD or, with the mux, CD when r0.a passes the mux test and
//   AB otherwise; each result goes through the output mapping (d_ident ...
//   d_bd2: bias by -0.5 first, then the scale) and is clamped.
// - All reads of a stage see the registers as the stage found them: the
//   portions write into a second copy (xboxNext_*) that becomes current when
//   the next stage (or the final combiner) begins.
// - The final combiner computes sum = r0 + v1 (complements and clamp by its
//   settings), prod = E x F, then rgb = A x B + (1 - A) x C + D, alpha = G,
//   clamped to [0, 1]: the pixel's colour.
// The build inlines the one include below, so the embedded text includes
// nothing.

#include "../../shaders/vertex_output.hlsli"
#include "../../shaders/pixel_common.hlsli"

// The pixel constants (b1): 30 registers worked out from the game's render
// states and texture-stage states.
cbuffer PixelShaderConstants : register(b1)
{
    float4 c0_[8];           // 0-7: C0 of combiner stages 0-7
    float4 c1_[8];           // 8-15: C1 of combiner stages 0-7
    float4 FC0;              // 16: final-combiner constant 0
    float4 FC1;              // 17: final-combiner constant 1
    float4 c_fog;            // 18: fog colour
    float4 BEM[4];           // 19-22: bump-environment matrix 00, 01, 10, 11 of texture stages 0-3
    float4 LUM[4];           // 23-26: luminance scale and offset of texture stages 0-3
    float4 FRONTFACE_FACTOR; // 27: x 0 one-sided, +1 clockwise faces are front faces, -1 the others
    float4 FOGINFO;          // 28: fog table mode, density, start, end
    float4 FOGENABLE;        // 29: x 1 when fog is on
};

// The alpha test in the shared constants (b2, c87 as the render thread
// writes it): enable (0/1), compare code (1 never, 2 less, 3 equal, 4 less or
// equal, 5 greater, 6 not equal, 7 greater or equal, 8 always; 0 before the
// game set one: always) and reference (0-1).
cbuffer SharedConstants : register(b2)
{
    uint XboxAlphaTestEnable : packoffset(c87.y);
    uint XboxAlphaFunc : packoffset(c87.z);
    float XboxAlphaRef : packoffset(c87.w);
};

// Textures of texture stages 0-3 by dimension, and their samplers.
Texture2D XboxTexture2D0 : register(t0);
Texture2D XboxTexture2D1 : register(t1);
Texture2D XboxTexture2D2 : register(t2);
Texture2D XboxTexture2D3 : register(t3);
Texture3D XboxTexture3D0 : register(t4);
Texture3D XboxTexture3D1 : register(t5);
Texture3D XboxTexture3D2 : register(t6);
Texture3D XboxTexture3D3 : register(t7);
TextureCube XboxTextureCube0 : register(t8);
TextureCube XboxTextureCube1 : register(t9);
TextureCube XboxTextureCube2 : register(t10);
TextureCube XboxTextureCube3 : register(t11);
SamplerState XboxSampler0 : register(s0);
SamplerState XboxSampler1 : register(s1);
SamplerState XboxSampler2 : register(s2);
SamplerState XboxSampler3 : register(s3);

// Register-0 inputs read these constants (by their mapping).
static const float4 zero = 0, one = 1, half_ = 0.5;

// <HARDCODED STATE GOES HERE>

static const bool XboxAlphaKill[4] = ALPHAKILL;

// ---------------------------------------------------------------------------
// Per-stage or shared combiner constants.
#ifdef PS_COMBINERCOUNT_UNIQUE_C0
#define XBOX_C0_INDEX(s) (s)
#else
#define XBOX_C0_INDEX(s) 0
#endif
#ifdef PS_COMBINERCOUNT_UNIQUE_C1
#define XBOX_C1_INDEX(s) (s)
#else
#define XBOX_C1_INDEX(s) 0
#endif

// The 8-bit value the console keeps of a register component.
// The mux test on r0.a: its most or least significant bit.
bool XboxMux(float r0Alpha)
{
#ifdef PS_COMBINERCOUNT_MUX_MSB
    return XboxByte(r0Alpha) >= 128;
#else
    return (XboxByte(r0Alpha) & 1) != 0;
#endif
}

// ---------------------------------------------------------------------------
// Input mappings. The generated text reads an input as "s_sat(t0.rgb)",
// "t0.rgb" (signed identity) or "-t0.rgb" (signed negate); register 0 reads
// zero, one, -one, half_ or -half_ with the same suffixes.
#define s_sat(x) max(0, (x))
#define s_comp(x) (1 - saturate(x))
#define s_bx2(x) (2 * max(0, (x)) - 1)
#define s_negbx2(x) (1 - 2 * max(0, (x)))
#define s_bias(x) (max(0, (x)) - 0.5)
#define s_negbias(x) (0.5 - max(0, (x)))

// Output mappings.
float4 d_ident(float4 x) { return x; }
float4 d_bias(float4 x) { return x - 0.5; }
float4 d_x2(float4 x) { return x * 2; }
float4 d_bx2(float4 x) { return (x - 0.5) * 2; }
float4 d_x4(float4 x) { return x * 4; }
float4 d_bx4(float4 x) { return (x - 0.5) * 4; }
float4 d_d2(float4 x) { return x * 0.5; }
float4 d_bd2(float4 x) { return (x - 0.5) * 0.5; }

// Inputs come as one component (alpha portion), three (".rgb", ".aaa") or
// four (".rgbb", ".aaaa", read for a blue-to-alpha output); they are worked
// on as float4.
float4 XboxFloat4(float s) { return float4(s, s, s, s); }
float4 XboxFloat4(float3 s) { return s.xyzz; }
float4 XboxFloat4(float4 s) { return s; }

// The components a write mask (".a", ".rgb", ".rgba") takes of a result.
float XboxMask(float d, float4 v) { return v.a; }
float3 XboxMask(float3 d, float4 v) { return v.rgb; }
float4 XboxMask(float4 d, float4 v) { return v; }

float4 XboxDot3(float4 a, float4 b)
{
    float d = dot(a.rgb, b.rgb);
    return float4(d, d, d, d);
}

// A stage result as a register keeps it.
float4 XboxStageResult(float4 x)
{
    return clamp(x, -1, 1);
}

// Stage writes go to the second copy of the registers; the copy becomes
// current at the first portion of the next stage and at the final combiner.
// Registers the combiners cannot write (constants, fog, sum, prod, register 0)
// have a copy that is never read.
#define XBOX_COMMIT                                                                                        \
    v0 = xboxNext_v0; v1 = xboxNext_v1; t0 = xboxNext_t0; t1 = xboxNext_t1; t2 = xboxNext_t2;                \
    t3 = xboxNext_t3; r0 = xboxNext_r0; r1 = xboxNext_r1;
#define XBOX_SYNC_NEXT                                                                                     \
    xboxNext_v0 = v0; xboxNext_v1 = v1; xboxNext_t0 = t0; xboxNext_t1 = t1; xboxNext_t2 = t2;                \
    xboxNext_t3 = t3; xboxNext_r0 = r0; xboxNext_r1 = r1;
#define XBOX_BEGIN_PORTION                                                                                 \
    if (stage != xboxCommittedStage) {                                                                     \
        XBOX_COMMIT                                                                                        \
        xboxCommittedStage = stage;                                                                        \
    }                                                                                                      \
    C0 = c0_[XBOX_C0_INDEX(stage)];                                                                        \
    C1 = c1_[XBOX_C1_INDEX(stage)];
#define XBOX_WRITE(d, value) xboxNext_##d = XboxMask(xboxNext_##d, value);

// ---------------------------------------------------------------------------
// Combiner portions: outputs d0 (AB), d1 (CD) and for xmma/xmmc d2 (sum or
// mux), inputs s0-s3 (A-D), the output mapping, and `tmp` with the mask of
// AB, which keeps AB + CD before its mapping.
#define XBOX_PORTION_INPUTS(s0, s1, s2, s3)                                                               \
    XBOX_BEGIN_PORTION                                                                                     \
    float4 xboxA = XboxFloat4(s0), xboxB = XboxFloat4(s1), xboxC = XboxFloat4(s2), xboxD = XboxFloat4(s3);

// d0 = s0 dot s1, d1 = s2 dot s3
#define xdd(d0, d1, s0, s1, s2, s3, map)                                                                   \
    {                                                                                                      \
        XBOX_PORTION_INPUTS(s0, s1, s2, s3)                                                                \
        float4 xboxAB = XboxDot3(xboxA, xboxB), xboxCD = XboxDot3(xboxC, xboxD);                           \
        XBOX_WRITE(d0, XboxStageResult(map(xboxAB)))                                                       \
        XBOX_WRITE(d1, XboxStageResult(map(xboxCD)))                                                       \
    }
// d0 = s0 dot s1, d1 = s2 * s3
#define xdm(d0, d1, s0, s1, s2, s3, map)                                                                   \
    {                                                                                                      \
        XBOX_PORTION_INPUTS(s0, s1, s2, s3)                                                                \
        float4 xboxAB = XboxDot3(xboxA, xboxB), xboxCD = xboxC * xboxD;                                    \
        XBOX_WRITE(d0, XboxStageResult(map(xboxAB)))                                                       \
        XBOX_WRITE(d1, XboxStageResult(map(xboxCD)))                                                       \
    }
// d0 = s0 * s1, d1 = s2 dot s3
#define xmd(d0, d1, s0, s1, s2, s3, map)                                                                   \
    {                                                                                                      \
        XBOX_PORTION_INPUTS(s0, s1, s2, s3)                                                                \
        float4 xboxAB = xboxA * xboxB, xboxCD = XboxDot3(xboxC, xboxD);                                    \
        XBOX_WRITE(d0, XboxStageResult(map(xboxAB)))                                                       \
        XBOX_WRITE(d1, XboxStageResult(map(xboxCD)))                                                       \
    }
// d0 = s0 * s1, d1 = s2 * s3, d2 = s0 * s1 + s2 * s3
#define xmma(d0, d1, d2, s0, s1, s2, s3, map, sumTemp)                                                     \
    {                                                                                                      \
        XBOX_PORTION_INPUTS(s0, s1, s2, s3)                                                                \
        float4 xboxAB = xboxA * xboxB, xboxCD = xboxC * xboxD;                                             \
        sumTemp = XboxMask(sumTemp, xboxAB + xboxCD);                                                      \
        XBOX_WRITE(d0, XboxStageResult(map(xboxAB)))                                                       \
        XBOX_WRITE(d1, XboxStageResult(map(xboxCD)))                                                       \
        XBOX_WRITE(d2, XboxStageResult(map(xboxAB + xboxCD)))                                              \
    }
// d0 = s0 * s1, d1 = s2 * s3, d2 = mux(r0.a) ? s2 * s3 : s0 * s1
#define xmmc(d0, d1, d2, s0, s1, s2, s3, map, sumTemp)                                                     \
    {                                                                                                      \
        XBOX_PORTION_INPUTS(s0, s1, s2, s3)                                                                \
        float4 xboxAB = xboxA * xboxB, xboxCD = xboxC * xboxD;                                             \
        sumTemp = XboxMask(sumTemp, XboxMux(r0.a) ? xboxCD : xboxAB);                                      \
        XBOX_WRITE(d0, XboxStageResult(map(xboxAB)))                                                       \
        XBOX_WRITE(d1, XboxStageResult(map(xboxCD)))                                                       \
        XBOX_WRITE(d2, XboxStageResult(map(XboxMux(r0.a) ? xboxCD : xboxAB)))                              \
    }

// The final combiner's sum register: r0 + v1 by its settings.
float4 XboxFinalSum(float4 r0Value, float4 v1Value)
{
#ifdef PS_FINALCOMBINERSETTING_COMPLEMENT_R0
    r0Value = 1 - r0Value;
#endif
#ifdef PS_FINALCOMBINERSETTING_COMPLEMENT_V1
    v1Value = 1 - v1Value;
#endif
    float4 sumValue = r0Value + v1Value;
#ifdef PS_FINALCOMBINERSETTING_CLAMP_SUM
    sumValue = saturate(sumValue);
#endif
    return sumValue;
}

// Final combiner: sum and prod first (A-D may read them), then
// r0.rgb = A * B + (1 - A) * C + D and r0.a = G, clamped to [0, 1].
#define xfc(inA, inB, inC, inD, inE, inF, inG)                                                            \
    {                                                                                                      \
        XBOX_COMMIT                                                                                        \
        sum = XboxFinalSum(r0, v1);                                                                        \
        prod = XboxFloat4(XboxFloat4(inE).rgb * XboxFloat4(inF).rgb);                                      \
        float3 xboxA = XboxFloat4(inA).rgb, xboxB = XboxFloat4(inB).rgb;                                   \
        float3 xboxC = XboxFloat4(inC).rgb, xboxD = XboxFloat4(inD).rgb;                                   \
        float xboxG = XboxFloat4(inG).a;                                                                   \
        r0 = saturate(float4(xboxA * xboxB + (1 - xboxA) * xboxC + xboxD, xboxG));                         \
    }

// ---------------------------------------------------------------------------
// Texture stages. A stage's result goes to its t register (both copies); with
// ALPHAKILL set for the stage, a result of alpha 0 kills the pixel.

// Clip-plane comparisons (PS_COMPAREMODE_s lists one per component).
#define CM_LT(c) if ((c) < 0) xboxKill = true;
#define CM_GE(c) if ((c) >= 0) xboxKill = true;

// Dot-product input mappings of a texel's colour.
float3 PS_DOTMAPPING_ZERO_TO_ONE(float4 c) { return c.rgb; }
// A byte b as -1..1 the Direct3D way ((b - 128) / 127), the OpenGL way
// ((2b - 255) / 255) and as a two's-complement byte (/ 127); each within [-1, 1].
float3 XboxBytes(float3 c) { return floor(saturate(c) * 255.0 + 0.5); }
float3 PS_DOTMAPPING_MINUS1_TO_1_D3D(float4 c) { return max((XboxBytes(c.rgb) - 128) / 127, -1); }
float3 PS_DOTMAPPING_MINUS1_TO_1_GL(float4 c) { return (2 * XboxBytes(c.rgb) - 255) / 255; }
float3 PS_DOTMAPPING_MINUS1_TO_1(float4 c)
{
    float3 b = XboxBytes(c.rgb);
    return max((b >= 128 ? b - 256 : b) / 127, -1);
}
// HILO texels: two 16-bit values, hi from alpha and red, lo from green and
// blue (the high and low halves of the 32-bit texel).
float2 XboxHiLo(float4 c)
{
    float4 b = floor(saturate(c) * 255.0 + 0.5);
    return float2(b.a * 256 + b.r, b.g * 256 + b.b);
}
float3 XboxHemisphere(float2 hl) { return float3(hl, sqrt(max(0, 1 - dot(hl, hl)))); }
float3 PS_DOTMAPPING_HILO_1(float4 c) { return float3(XboxHiLo(c) / 65535, 1); }
float3 PS_DOTMAPPING_HILO_HEMISPHERE_D3D(float4 c) { return XboxHemisphere(max((XboxHiLo(c) - 32768) / 32767, -1)); }
float3 PS_DOTMAPPING_HILO_HEMISPHERE_GL(float4 c) { return XboxHemisphere((2 * XboxHiLo(c) - 65535) / 65535); }
float3 PS_DOTMAPPING_HILO_HEMISPHERE(float4 c)
{
    float2 hl = XboxHiLo(c);
    return XboxHemisphere(max((hl >= 32768 ? hl - 65536 : hl) / 32767, -1));
}

// The dot mapping of texture stage s (stage 0 has none: zero to one).
float3 XboxDotMap(int s, float4 c)
{
    if (s == 1) return PS_DOTMAPPING_1(c);
    if (s == 2) return PS_DOTMAPPING_2(c);
    if (s == 3) return PS_DOTMAPPING_3(c);
    return PS_DOTMAPPING_ZERO_TO_ONE(c);
}

// Texture register i (0-3); anything else reads zero.
float4 XboxSelectTexel(int i, float4 a, float4 b, float4 c, float4 d)
{
    return i == 0 ? a : i == 1 ? b : i == 2 ? c : i == 3 ? d : float4(0, 0, 0, 0);
}

// The dot product of texture stage s: its coordinates (s, t, r) with its
// source texture's texel through the stage's dot mapping; 0 outside 0-3.
float XboxStageDot(int s, float4 texCoords[4], float4 a, float4 b, float4 c, float4 d)
{
    if (s < 0 || s > 3) return 0;
    return dot(texCoords[s].xyz, XboxDotMap(s, XboxSelectTexel(PS_INPUTTEXTURE_[s], a, b, c, d)));
}

// Component i of v; 0 outside 0-3.
float XboxComponent(float4 v, int i)
{
    return (i >= 0 && i <= 3) ? v[clamp(i, 0, 3)] : 0;
}

// Projected coordinates (a q of 0 divides by 1).
float4 XboxProject(float4 c)
{
    return c / (c.w != 0 ? c.w : 1);
}

// The eye vector reflected about the normal: 2 N (N.E) / (N.N) - E.
float3 XboxReflect(float3 n, float3 e)
{
    float nn = dot(n, n);
    return nn != 0 ? 2 * n * dot(n, e) / nn - e : -e;
}

// The bump offset of a stage: du from the source texel's blue and dv from its
// green (the console's bump-map texels lie that way), through the stage's
// matrix (00, 01, 10, 11).
float2 XboxBumpOffset(float4 bem, float4 texel)
{
    float du = texel.b, dv = texel.g;
    return float2(bem.x * du + bem.z * dv, bem.y * du + bem.w * dv);
}

// Depth from two dot products (z / w; 1 when w is 0).
float XboxDotDepth(float z, float w)
{
    return w != 0 ? saturate(z / w) : 1;
}

// The constant eye vector of DOT_RFLCT_SPEC_CONST.
static const float3 XboxConstantEye = float3(0, 0, 1);

#define XBOX_TEXCOORD(s) xboxTexCoords[s]
#define XBOX_SOURCE_TEXEL(s) XboxSelectTexel(PS_INPUTTEXTURE_[s], t0, t1, t2, t3)
#define XBOX_DOT(s) XboxStageDot(s, xboxTexCoords, t0, t1, t2, t3)
#define XBOX_DOT_BEFORE(s, n) XboxComponent(xboxDots, (s) - (n))
#define XBOX_TEXCOORD_W(s) XboxComponent(float4(xboxTexCoords[0].w, xboxTexCoords[1].w, xboxTexCoords[2].w, xboxTexCoords[3].w), s)
#define XBOX_SAMPLE_2D(s, uv) XboxTexture2D##s.Sample(XboxSampler##s, (uv))
#define XBOX_SAMPLE_3D(s, uvw) XboxTexture3D##s.Sample(XboxSampler##s, (uvw))
#define XBOX_SAMPLE_CUBE(s, dir) XboxTextureCube##s.Sample(XboxSampler##s, (dir))
#define XBOX_SET_TEXTURE(s, value)                                                                         \
    {                                                                                                      \
        t##s = (value);                                                                                    \
        if (XboxAlphaKill[s] && t##s.a == 0) xboxKill = true;                                              \
        XBOX_SYNC_NEXT                                                                                     \
    }
// The dot products of the two stages before s and of s itself.
#define XBOX_DOTS_3(s) float3(XBOX_DOT_BEFORE(s, 2), XBOX_DOT_BEFORE(s, 1), xboxDots[s])

#define PS_TEXTUREMODES_NONE(s) XBOX_SET_TEXTURE(s, float4(0, 0, 0, 0))
#define PS_TEXTUREMODES_PROJECT2D(s) XBOX_SET_TEXTURE(s, XBOX_SAMPLE_2D(s, XboxProject(XBOX_TEXCOORD(s)).xy))
#define PS_TEXTUREMODES_PROJECT3D(s) XBOX_SET_TEXTURE(s, XBOX_SAMPLE_3D(s, XboxProject(XBOX_TEXCOORD(s)).xyz))
#define PS_TEXTUREMODES_CUBEMAP(s) XBOX_SET_TEXTURE(s, XBOX_SAMPLE_CUBE(s, XBOX_TEXCOORD(s).xyz))
#define PS_TEXTUREMODES_PASSTHRU(s) XBOX_SET_TEXTURE(s, saturate(XBOX_TEXCOORD(s)))
#define PS_TEXTUREMODES_CLIPPLANE(s) PS_COMPAREMODE_##s(XBOX_TEXCOORD(s)) XBOX_SET_TEXTURE(s, float4(0, 0, 0, 0))
#define PS_TEXTUREMODES_BUMPENVMAP(s)                                                                      \
    XBOX_SET_TEXTURE(s, XBOX_SAMPLE_2D(s, XBOX_TEXCOORD(s).xy + XboxBumpOffset(BEM[s], XBOX_SOURCE_TEXEL(s))))
// As BUMPENVMAP, the colour scaled by the source texel's luminance (red):
// saturate(L x scale + offset).
#define PS_TEXTUREMODES_BUMPENVMAP_LUM(s)                                                                  \
    XBOX_SET_TEXTURE(s, XBOX_SAMPLE_2D(s, XBOX_TEXCOORD(s).xy + XboxBumpOffset(BEM[s], XBOX_SOURCE_TEXEL(s))) * \
                            float4(saturate(XBOX_SOURCE_TEXEL(s).r * LUM[s].x + LUM[s].y).xxx, 1))
// The stage's 3D texture at (eye theta, light theta, light phi - eye phi):
// the red and green of the results of the two stages before.
#define PS_TEXTUREMODES_BRDF(s)                                                                            \
    XBOX_SET_TEXTURE(s, XBOX_SAMPLE_3D(s, float3(XboxSelectTexel((s) - 2, t0, t1, t2, t3).r,              \
                                                 XboxSelectTexel((s) - 1, t0, t1, t2, t3).r,              \
                                                 XboxSelectTexel((s) - 1, t0, t1, t2, t3).g -             \
                                                     XboxSelectTexel((s) - 2, t0, t1, t2, t3).g)))
#define PS_TEXTUREMODES_DOTPRODUCT(s)                                                                      \
    {                                                                                                      \
        xboxDots[s] = XBOX_DOT(s);                                                                         \
        XBOX_SET_TEXTURE(s, float4(0, 0, 0, 0))                                                            \
    }
#define PS_TEXTUREMODES_DOT_ST(s)                                                                          \
    {                                                                                                      \
        xboxDots[s] = XBOX_DOT(s);                                                                         \
        XBOX_SET_TEXTURE(s, XBOX_SAMPLE_2D(s, float2(XBOX_DOT_BEFORE(s, 1), xboxDots[s])))                 \
    }
#define PS_TEXTUREMODES_DOT_ZW(s)                                                                          \
    {                                                                                                      \
        xboxDots[s] = XBOX_DOT(s);                                                                         \
        xboxDepth = XboxDotDepth(XBOX_DOT_BEFORE(s, 1), xboxDots[s]);                                      \
        XBOX_SET_TEXTURE(s, float4(0, 0, 0, 0))                                                            \
    }
// The normal is (dot of the stage before, dot of this stage, dot of the next).
#define PS_TEXTUREMODES_DOT_RFLCT_DIFF(s)                                                                  \
    {                                                                                                      \
        xboxDots[s] = XBOX_DOT(s);                                                                         \
        XBOX_SET_TEXTURE(s, XBOX_SAMPLE_CUBE(s, float3(XBOX_DOT_BEFORE(s, 1), xboxDots[s], XBOX_DOT((s) + 1)))) \
    }
// The eye vector is the q coordinates of the three stages.
#define PS_TEXTUREMODES_DOT_RFLCT_SPEC(s)                                                                  \
    {                                                                                                      \
        xboxDots[s] = XBOX_DOT(s);                                                                         \
        XBOX_SET_TEXTURE(s, XBOX_SAMPLE_CUBE(s, XboxReflect(XBOX_DOTS_3(s),                                \
                                                            float3(XBOX_TEXCOORD_W((s) - 2),               \
                                                                   XBOX_TEXCOORD_W((s) - 1),               \
                                                                   XBOX_TEXCOORD_W(s)))))                  \
    }
#define PS_TEXTUREMODES_DOT_RFLCT_SPEC_CONST(s)                                                            \
    {                                                                                                      \
        xboxDots[s] = XBOX_DOT(s);                                                                         \
        XBOX_SET_TEXTURE(s, XBOX_SAMPLE_CUBE(s, XboxReflect(XBOX_DOTS_3(s), XboxConstantEye)))             \
    }
#define PS_TEXTUREMODES_DOT_STR_3D(s)                                                                      \
    {                                                                                                      \
        xboxDots[s] = XBOX_DOT(s);                                                                         \
        XBOX_SET_TEXTURE(s, XBOX_SAMPLE_3D(s, XBOX_DOTS_3(s)))                                             \
    }
#define PS_TEXTUREMODES_DOT_STR_CUBE(s)                                                                    \
    {                                                                                                      \
        xboxDots[s] = XBOX_DOT(s);                                                                         \
        XBOX_SET_TEXTURE(s, XBOX_SAMPLE_CUBE(s, XBOX_DOTS_3(s)))                                           \
    }
#define PS_TEXTUREMODES_DPNDNT_AR(s) XBOX_SET_TEXTURE(s, XBOX_SAMPLE_2D(s, XBOX_SOURCE_TEXEL(s).ar))
#define PS_TEXTUREMODES_DPNDNT_GB(s) XBOX_SET_TEXTURE(s, XBOX_SAMPLE_2D(s, XBOX_SOURCE_TEXEL(s).gb))

// ---------------------------------------------------------------------------
// Fog: the fog register is (fog colour, fog factor). The factor comes from
// the fog coordinate by the fog table mode: 0 the coordinate itself, 1
// exp(-d x density), 2 exp(-(d x density)^2), 3 (end - d) / (end - start)
// (1 up to start and 0 after when start = end); clamped to [0, 1], and 1 (no
// fog) while fog is off.
//
// Run-time switches (fog, the alpha test) select rather than branch: a
// branch whose condition is only constant-buffer values lets the software
// driver compile a new variant of the shader whenever such a value changes
// between draws.
float XboxFogFactor(float d)
{
    const float factor = XboxFogFactorOf(uint(FOGINFO.x), FOGINFO.y, FOGINFO.z, FOGINFO.w, d);
    return FOGENABLE.x == 0 ? 1 : factor;
}

// Back faces take the back colours when two-sided lighting is on.
bool XboxBackFacing(bool frontFacing)
{
    return FRONTFACE_FACTOR.x * (frontFacing ? 1 : -1) < 0;
}

// The alpha test on the 8-bit alpha.
bool XboxAlphaTestPasses(float alpha)
{
    const bool compared = XboxAlphaCompare(XboxAlphaFunc, XboxByte(alpha), XboxByte(XboxAlphaRef));
    return XboxAlphaTestEnable == 0 ? true : compared;
}

struct XboxPixelOutput
{
    float4 color : SV_Target0;
#ifdef XBOX_WRITES_DEPTH
    float depth : SV_Depth;
#endif
};

XboxPixelOutput main(VertexToPixel input, bool xboxFrontFacing : SV_IsFrontFace)
{
    float4 xboxTexCoords[4] = {input.oT0, input.oT1, input.oT2, input.oT3};
    const bool xboxBack = XboxBackFacing(xboxFrontFacing);
    float4 v0 = xboxBack ? input.oB0 : input.oD0;
    float4 v1 = xboxBack ? input.oB1 : input.oD1;
    float4 fog = float4(c_fog.rgb, XboxFogFactor(input.oFog));
    float4 t0 = 0, t1 = 0, t2 = 0, t3 = 0, r0 = 0, r1 = 0;
    float4 C0 = 0, C1 = 0, sum = 0, prod = 0, tmp = 0;
    float4 xboxNext_v0 = v0, xboxNext_v1 = v1, xboxNext_r0 = r0, xboxNext_r1 = r1;
    float4 xboxNext_t0 = t0, xboxNext_t1 = t1, xboxNext_t2 = t2, xboxNext_t3 = t3;
    float4 xboxNext__discard = 0, xboxNext_C0 = 0, xboxNext_C1 = 0, xboxNext_fog = 0;
    float4 xboxNext_sum = 0, xboxNext_prod = 0;
    float4 xboxDots = 0;
    float xboxDepth = input.oPos.z;
    bool xboxKill = false;
    int stage = 0, xboxCommittedStage = -1;
// <XBOX SHADER PROGRAM GOES HERE>

    XboxPixelOutput output;
    output.color = r0;
    // Every varying is read, under a condition no drawn pixel meets (its
    // position's w is positive, as clipping leaves it): the compiler keeps
    // the inputs, so a translated vertex shader, which writes every varying,
    // pairs with any combiner shader without outputs that nothing reads. The
    // condition is the pixel's own value, not a constant: a branch on
    // constants alone would let the software driver compile variants per
    // draw.
    if (input.oPos.w < 0)
        output.color += input.oD0 + input.oD1 + input.oFog + input.oB0 + input.oB1 + input.oT0 + input.oT1 +
                        input.oT2 + input.oT3;
    if (xboxKill || !XboxAlphaTestPasses(output.color.a)) discard;
#ifdef XBOX_WRITES_DEPTH
    output.depth = xboxDepth;
#endif
    return output;
}
