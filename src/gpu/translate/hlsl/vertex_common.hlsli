// Common header of the translated vertex programs: the constant registers as
// the shared pipeline layout binds them, the output record, the register set
// the templates declare and the helpers the program lines call. The
// translator writes it after the hash line and before the chosen template.
// The build inlines the one include below, so the text the translator embeds
// includes nothing.
//
// Program lines look like "x_mad(r0,xyz, v0, c(a0.x-38), -r1.w);": the
// helpers are macros because the write mask comes as bare letters; each
// converts its sources to float4, computes the console's result and writes
// only the masked components of the destination.

#include "../../shaders/vertex_output.hlsli"

// Vertex constant registers (b0, 226 registers, 3,616 bytes, filled from the
// vertex constant bank the draw uses). Program register n (-96..95) is
// vs_constants[n + 96]. Registers 218-225 are not used.
cbuffer VertexShaderConstants : register(b0)
{
    float4 vs_constants[192];
    float4 vRegisterDefaultVal[16];       // 192-207: default value of v0-v15
    float4 vRegisterDefaultFlagsPack[4];  // 208-211: 1.0 = vi takes its default, four per register in x, y, z, w order
    float4 xboxScreenspaceScale;          // 212
    float4 xboxScreenspaceOffset;         // 213
    float4 xboxTextureScl[4];             // 214-217: texture-coordinate scale of stages 0-3
};

// The fog fields of the shared constants (b2) where the render thread puts
// them: fog table mode and density in c85.z/w, fog start and end in c86.x/y,
// float values as their bits. The pixel side reads them to turn the fog
// coordinate into a fog factor.
cbuffer SharedConstants : register(b2)
{
    uint FogTableMode : packoffset(c85.z);
    uint FogDensity : packoffset(c85.w);
    uint FogStart : packoffset(c86.x);
    uint FogEnd : packoffset(c86.y);
};

// The console's registers inside main(): outputs start as (0, 0, 0, 1), oFog
// as 1 and oPts as 0, the temporaries as 0; r12 is another name for oPos.
// Registers the console lacks still get defined results: r13-r15 and a source
// of no kind read as zero, and writes to registers without a host counterpart
// (r13-r15, output registers 1, 2, 13, 14, 15, constants past 191) go to
// `sink`. `temp` keeps a register an instruction reads before a write of the
// same instruction changes it; `macResult` keeps a MAC result that has to
// reach two destinations when each write would change the other's sources.
#define XBOX_DECLARE_REGISTERS                                                                   \
    float4 oPos = float4(0, 0, 0, 1);                                                            \
    float4 oD0 = float4(0, 0, 0, 1), oD1 = float4(0, 0, 0, 1);                                   \
    float4 oB0 = float4(0, 0, 0, 1), oB1 = float4(0, 0, 0, 1);                                   \
    float4 oT0 = float4(0, 0, 0, 1), oT1 = float4(0, 0, 0, 1);                                   \
    float4 oT2 = float4(0, 0, 0, 1), oT3 = float4(0, 0, 0, 1);                                   \
    float4 oFog = 1, oPts = 0;                                                                   \
    int a0 = 0;                                                                                  \
    float4 r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0, r6 = 0, r7 = 0, r8 = 0, r9 = 0;       \
    float4 r10 = 0, r11 = 0;                                                                     \
    const float4 r13 = 0, r14 = 0, r15 = 0, zero = 0;                                            \
    float4 sink = 0, temp = 0, macResult = 0;
#define r12 oPos

// Input register i: the stream's value or, when its default flag is set, the
// default value (registers 192-211).
float4 XboxInputRegister(float4 stream, int i)
{
    return lerp(stream, vRegisterDefaultVal[i], vRegisterDefaultFlagsPack[i >> 2][i & 3]);
}

// Input registers v3-v15, which every template reads from TEXCOORD3-15:
// their members of the input record, and the registers made from them.
#define XBOX_INPUTS_3_TO_15                             \
    float4 v3 : TEXCOORD3;                              \
    float4 v4 : TEXCOORD4;                              \
    float4 v5 : TEXCOORD5;                              \
    float4 v6 : TEXCOORD6;                              \
    float4 v7 : TEXCOORD7;                              \
    float4 v8 : TEXCOORD8;                              \
    float4 v9 : TEXCOORD9;                              \
    float4 v10 : TEXCOORD10;                            \
    float4 v11 : TEXCOORD11;                            \
    float4 v12 : TEXCOORD12;                            \
    float4 v13 : TEXCOORD13;                            \
    float4 v14 : TEXCOORD14;                            \
    float4 v15 : TEXCOORD15;
#define XBOX_INPUT_REGISTERS_3_TO_15                    \
    float4 v3 = XboxInputRegister(input.v3, 3);         \
    float4 v4 = XboxInputRegister(input.v4, 4);         \
    float4 v5 = XboxInputRegister(input.v5, 5);         \
    float4 v6 = XboxInputRegister(input.v6, 6);         \
    float4 v7 = XboxInputRegister(input.v7, 7);         \
    float4 v8 = XboxInputRegister(input.v8, 8);         \
    float4 v9 = XboxInputRegister(input.v9, 9);         \
    float4 v10 = XboxInputRegister(input.v10, 10);      \
    float4 v11 = XboxInputRegister(input.v11, 11);      \
    float4 v12 = XboxInputRegister(input.v12, 12);      \
    float4 v13 = XboxInputRegister(input.v13, 13);      \
    float4 v14 = XboxInputRegister(input.v14, 14);      \
    float4 v15 = XboxInputRegister(input.v15, 15);

// c(n): program register n. Registers outside the console's 192 (n + 96
// below 0 or from 192 on, which relative addressing can reach) read as zero;
// the index is clamped before the read, so no read leaves the array.
float4 XboxSelectConstant(float4 value, int n)
{
    int i = n + 96;
    return (i >= 0 && i < 192) ? value : float4(0, 0, 0, 0);
}
#define XBOX_READ_CONSTANT(registers, n) XboxSelectConstant(registers[clamp((n) + 96, 0, 191)], (n))
#define c(n) XBOX_READ_CONSTANT(vs_constants, n)

// A program that writes constant registers starts with these lines: a
// per-vertex copy of each register it writes (C<i> destinations, i the
// register's index in vs_constants), taken from the constants, and reads
// that take a written register's copy and every other register from the
// constants ("#undef c" / "#define c(n)" nesting one XBOX_READ_WRITTEN per
// written register around XBOX_READ_CONSTANT(vs_constants, n) follow). The
// copies are plain variables: a copy of all 192 read through a run-time index
// cost the software driver seconds per shader to compile, and an array
// written through constant indices crashes the SPIR-V optimiser.
#define XBOX_COPY_CONSTANT(i) float4 C##i = vs_constants[i];
#define XBOX_READ_WRITTEN(n, i, other) (((n) + 96 == (i)) ? C##i : (other))

// Sources as float4: a float is repeated, a float2 becomes (x, y, y, y), a
// float3 (x, y, z, z). Scalar helpers take the x component of that.
float4 XboxFloat4(float s) { return float4(s, s, s, s); }
float4 XboxFloat4(float2 s) { return s.xyyy; }
float4 XboxFloat4(float3 s) { return s.xyzz; }
float4 XboxFloat4(float4 s) { return s; }

float4 XboxScalar(float s) { return float4(s, s, s, s); }

float4 XboxDst(float4 a, float4 b) { return float4(1, a.y * b.y, a.z, b.w); }

float4 XboxSlt(float4 a, float4 b) { return float4(a < b); }
float4 XboxSge(float4 a, float4 b) { return float4(a >= b); }

// ARL: floor(x + 0.001). Into a0 the value is an integer, kept within
// +-1024 (every relative read from that far is outside the registers and
// reads zero, so nothing changes but the conversion stays defined; NaN gives
// -1024). Into a float register the floored value itself.
int4 XboxArl(float4 s, int addressRegister)
{
    float f = floor(s.x + 0.001);
    int a = (f >= -1024.0 && f <= 1024.0) ? int(f) : (f > 0 ? 1024 : -1024);
    return int4(a, a, a, a);
}
float4 XboxArl(float4 s, float4 floatRegister) { return XboxScalar(floor(s.x + 0.001)); }

// RCP and RCC: 1 / x clamped away from zero and infinity, keeping its sign.
float4 XboxRcp(float s)
{
    float r = 1.0 / s;
    r = (r >= 0) ? clamp(r, 5.42101e-020, 1.84467e+019) : clamp(r, -1.84467e+019, -5.42101e-020);
    return XboxScalar(r);
}

// RSQ: 1 / sqrt(|x|); +infinity for either zero (GPUs may keep the sign of a
// negative zero through their reciprocal square root).
float4 XboxRsq(float s)
{
    float magnitude = abs(s);
    return XboxScalar(magnitude == 0 ? asfloat(0x7F800000u) : 1.0 / sqrt(magnitude));
}

// EXPP: (2^floor, fraction, 2^x, 1) with floor(x + 0.001).
float4 XboxExpp(float s)
{
    float f = floor(s + 0.001);
    return float4(exp2(f), s - f, exp2(s), 1);
}

// LOGP: (exponent, mantissa, log2, 1). log2 is taken of |x| (the console
// works on the magnitude; log2 of a negative value has no defined result on
// GPUs), and 0 gives -infinity.
float4 XboxLogp(float s)
{
    float exponent;
    float mantissa = frexp(s, exponent);
    float logarithm = (s == 0) ? -asfloat(0x7F800000u) : log2(abs(s));
    return float4(exponent, mantissa, logarithm, 1);
}

// LIT: (1, max(0, x), x > 0 and y > 0 ? y^w : 0, 1), w clamped to
// +-(128 - 1/256).
float4 XboxLit(float4 s)
{
    const float limit = 128.0 - 1.0 / 256.0;
    float specular = (s.x > 0 && s.y > 0) ? pow(s.y, clamp(s.w, -limit, limit)) : 0;
    return float4(1, max(0, s.x), specular, 1);
}

#define x_mov(d, m, s0) d.m = XboxFloat4(s0).m
#define x_mul(d, m, s0, s1) d.m = (XboxFloat4(s0) * XboxFloat4(s1)).m
#define x_add(d, m, s0, s1) d.m = (XboxFloat4(s0) + XboxFloat4(s1)).m
#define x_mad(d, m, s0, s1, s2) d.m = (XboxFloat4(s0) * XboxFloat4(s1) + XboxFloat4(s2)).m
#define x_dp3(d, m, s0, s1) d.m = XboxScalar(dot(XboxFloat4(s0).xyz, XboxFloat4(s1).xyz)).m
#define x_dph(d, m, s0, s1) d.m = XboxScalar(dot(XboxFloat4(s0).xyz, XboxFloat4(s1).xyz) + XboxFloat4(s1).w).m
#define x_dp4(d, m, s0, s1) d.m = XboxScalar(dot(XboxFloat4(s0), XboxFloat4(s1))).m
#define x_dst(d, m, s0, s1) d.m = XboxDst(XboxFloat4(s0), XboxFloat4(s1)).m
#define x_min(d, m, s0, s1) d.m = min(XboxFloat4(s0), XboxFloat4(s1)).m
#define x_max(d, m, s0, s1) d.m = max(XboxFloat4(s0), XboxFloat4(s1)).m
#define x_slt(d, m, s0, s1) d.m = XboxSlt(XboxFloat4(s0), XboxFloat4(s1)).m
#define x_sge(d, m, s0, s1) d.m = XboxSge(XboxFloat4(s0), XboxFloat4(s1)).m
#define x_arl(d, m, s0) d.m = XboxArl(XboxFloat4(s0), d).m
#define x_rcp(d, m, s0) d.m = XboxRcp(XboxFloat4(s0).x).m
#define x_rcc(d, m, s0) d.m = XboxRcp(XboxFloat4(s0).x).m
#define x_rsq(d, m, s0) d.m = XboxRsq(XboxFloat4(s0).x).m
#define x_expp(d, m, s0) d.m = XboxExpp(XboxFloat4(s0).x).m
#define x_logp(d, m, s0) d.m = XboxLogp(XboxFloat4(s0).x).m
#define x_lit(d, m, s0) d.m = XboxLit(XboxFloat4(s0)).m

// A stage's texture-coordinate scale; a component of 0 (a scale never
// written) reads as 1, as the fixed-function shader reads it, so no
// coordinate is divided by zero.
float4 XboxTextureScale(uint stage)
{
    const float4 scale = xboxTextureScl[stage];
    return scale == 0 ? float4(1, 1, 1, 1) : scale;
}

// After the program: the screen-space position taken back to clip space
// (offset removed, divided by the scale, w of 0 read as 1, x, y, z times w),
// colours saturated, fog and point size from the x components, texture
// coordinates divided by their stage's scale (XboxTextureScale).
VertexOutput XboxFinishVertex(float4 oPos, float4 oD0, float4 oD1, float4 oFog, float4 oPts, float4 oB0, float4 oB1,
                              float4 oT0, float4 oT1, float4 oT2, float4 oT3)
{
    float4 position = (oPos - xboxScreenspaceOffset) / xboxScreenspaceScale;
    if (position.w == 0) position.w = 1;
    position.xyz *= position.w;
    VertexOutput result;
    result.oPos = position;
    result.oD0 = saturate(oD0);
    result.oD1 = saturate(oD1);
    result.oFog = oFog.x;
    result.oB0 = saturate(oB0);
    result.oB1 = saturate(oB1);
    result.oT0 = oT0 / XboxTextureScale(0);
    result.oT1 = oT1 / XboxTextureScale(1);
    result.oT2 = oT2 / XboxTextureScale(2);
    result.oT3 = oT3 / XboxTextureScale(3);
    result.oPts = oPts.x;
    return result;
}

#define XBOX_FINISH_VERTEX XboxFinishVertex(oPos, oD0, oD1, oFog, oPts, oB0, oB1, oT0, oT1, oT2, oT3)
