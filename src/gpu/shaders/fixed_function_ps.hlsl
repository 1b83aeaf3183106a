// The fixed-function pixel shader: the console's texture-stage combiner for
// stages 0-3 in the Xbox numbering of operations and arguments, then the
// specular sum, fog and the alpha test.
//
// The general shader reads every decision at run time from the shared
// constants (b2) as the render thread keeps them: the stage words 12-20
// (c16-c51), the texture dimension of each stage (c52-c55), the texture
// factor (c84), specular and fog switches (c85), fog range and colour (c86,
// c87.x) and the alpha test (c87.yzw). A variant defines FF_VARIANT and
// FF_STAGE_WORDS (36 values: word w of stage s at 4w + s), FF_DIMENSIONS,
// FF_SPECULAR, FF_ALPHA_TEST and FF_ALPHA_FUNC: the same code with those
// decisions fixed. The fog switch and table mode stay run-time reads in
// every variant (the key guarantees their values): every vertex shader
// writes the fog coordinate, and a variant that did not read it would not
// match their interface.
#include "pixel_io.hlsli"

cbuffer SharedConstants : register(b2) {
    uint4 sc[105];
};

// Of the pixel constants (b1) only the front-face factor (c27.x: 0
// one-sided, +1 clockwise faces are front faces, -1 the others): back faces
// take the back colours.
cbuffer PixelShaderConstants : register(b1) {
    float4 pc[28];
};

Texture2D<float4> g_Texture2D0 : register(t0);
Texture2D<float4> g_Texture2D1 : register(t1);
Texture2D<float4> g_Texture2D2 : register(t2);
Texture2D<float4> g_Texture2D3 : register(t3);
Texture3D<float4> g_Texture3D0 : register(t4);
Texture3D<float4> g_Texture3D1 : register(t5);
Texture3D<float4> g_Texture3D2 : register(t6);
Texture3D<float4> g_Texture3D3 : register(t7);
TextureCube<float4> g_TextureCube0 : register(t8);
TextureCube<float4> g_TextureCube1 : register(t9);
TextureCube<float4> g_TextureCube2 : register(t10);
TextureCube<float4> g_TextureCube3 : register(t11);
SamplerState g_Sampler0 : register(s0);
SamplerState g_Sampler1 : register(s1);
SamplerState g_Sampler2 : register(s2);
SamplerState g_Sampler3 : register(s3);

// Shared-constant registers.
#define SC_COMBINER_WORDS 16
#define SC_TEXTURE_TYPE_MINUS_1 52
#define SC_STAGE_WORDS 56
#define SC_TEXTURE_FACTOR 84
#define SC_SPECULAR_FOG 85
#define SC_FOG_RANGE 86
#define SC_FOG_ALPHA_TEST 87

// Stage words (12-20 of the Xbox array, numbered from 0 here).
#define W_COLOR_OP 0
#define W_COLOR_ARG0 1
#define W_COLOR_ARG1 2
#define W_COLOR_ARG2 3
#define W_ALPHA_OP 4
#define W_ALPHA_ARG0 5
#define W_ALPHA_ARG1 6
#define W_ALPHA_ARG2 7
#define W_RESULT_ARG 8

// Operations (Xbox numbering).
#define OP_DISABLE 1
#define OP_SELECTARG1 2
#define OP_SELECTARG2 3
#define OP_MODULATE 4
#define OP_MODULATE2X 5
#define OP_MODULATE4X 6
#define OP_ADD 7
#define OP_ADDSIGNED 8
#define OP_ADDSIGNED2X 9
#define OP_SUBTRACT 10
#define OP_ADDSMOOTH 11
#define OP_BLENDDIFFUSEALPHA 12
#define OP_BLENDCURRENTALPHA 13
#define OP_BLENDTEXTUREALPHA 14
#define OP_BLENDFACTORALPHA 15
#define OP_BLENDTEXTUREALPHAPM 16
#define OP_PREMODULATE 17
#define OP_MODULATEALPHA_ADDCOLOR 18
#define OP_MODULATECOLOR_ADDALPHA 19
#define OP_MODULATEINVALPHA_ADDCOLOR 20
#define OP_MODULATEINVCOLOR_ADDALPHA 21
#define OP_DOTPRODUCT3 22
#define OP_MULTIPLYADD 23
#define OP_LERP 24

// Arguments.
#define ARG_DIFFUSE 0
#define ARG_CURRENT 1
#define ARG_TEXTURE 2
#define ARG_TFACTOR 3
#define ARG_SPECULAR 4
#define ARG_TEMP 5
#define ARG_SELECT_MASK 0xF
#define ARG_COMPLEMENT 0x10
#define ARG_ALPHAREPLICATE 0x20

// Texture dimension codes.
#define DIM_2D 1
#define DIM_VOLUME 2
#define DIM_CUBE 3

#ifdef FF_VARIANT
static const uint kStageWords[36] = FF_STAGE_WORDS;
static const uint kDimensions[4] = FF_DIMENSIONS;
uint StageWord(uint stage, uint word) {
    return kStageWords[4 * word + stage];
}
uint Dimension(uint stage) {
    return kDimensions[stage];
}
bool SpecularEnabled() {
    return FF_SPECULAR != 0;
}
bool AlphaTestEnabled() {
    return FF_ALPHA_TEST != 0;
}
uint AlphaFunction() {
    return FF_ALPHA_FUNC;
}
#else
uint StageWord(uint stage, uint word) {
    return sc[SC_COMBINER_WORDS + 4 * word + stage / 4][stage % 4] & 0xFF;
}
uint Dimension(uint stage) {
    return sc[SC_TEXTURE_TYPE_MINUS_1 + stage / 4][stage % 4];
}
bool SpecularEnabled() {
    return sc[SC_SPECULAR_FOG].x != 0;
}
bool AlphaTestEnabled() {
    return sc[SC_FOG_ALPHA_TEST].y != 0;
}
uint AlphaFunction() {
    return sc[SC_FOG_ALPHA_TEST].z;
}
#endif

bool FogEnabled() {
    return sc[SC_SPECULAR_FOG].y != 0;
}
uint FogTableMode() {
    return sc[SC_SPECULAR_FOG].z;
}

float4 SampleStage(uint stage, float4 coord) {
    const uint dimension = Dimension(stage);
    if (dimension == DIM_2D) {
        switch (stage) {
        case 0: return g_Texture2D0.Sample(g_Sampler0, coord.xy);
        case 1: return g_Texture2D1.Sample(g_Sampler1, coord.xy);
        case 2: return g_Texture2D2.Sample(g_Sampler2, coord.xy);
        default: return g_Texture2D3.Sample(g_Sampler3, coord.xy);
        }
    }
    if (dimension == DIM_VOLUME) {
        switch (stage) {
        case 0: return g_Texture3D0.Sample(g_Sampler0, coord.xyz);
        case 1: return g_Texture3D1.Sample(g_Sampler1, coord.xyz);
        case 2: return g_Texture3D2.Sample(g_Sampler2, coord.xyz);
        default: return g_Texture3D3.Sample(g_Sampler3, coord.xyz);
        }
    }
    if (dimension == DIM_CUBE) {
        switch (stage) {
        case 0: return g_TextureCube0.Sample(g_Sampler0, coord.xyz);
        case 1: return g_TextureCube1.Sample(g_Sampler1, coord.xyz);
        case 2: return g_TextureCube2.Sample(g_Sampler2, coord.xyz);
        default: return g_TextureCube3.Sample(g_Sampler3, coord.xyz);
        }
    }
    return float4(1, 1, 1, 1); // no texture: opaque white
}

struct Registers {
    float4 diffuse, current, texel, factor, specular, temp;
};

float4 Argument(Registers r, uint arg) {
    float4 value;
    switch (arg & ARG_SELECT_MASK) {
    case ARG_DIFFUSE: value = r.diffuse; break;
    case ARG_TEXTURE: value = r.texel; break;
    case ARG_TFACTOR: value = r.factor; break;
    case ARG_SPECULAR: value = r.specular; break;
    case ARG_TEMP: value = r.temp; break;
    default: value = r.current; break;
    }
    if ((arg & ARG_ALPHAREPLICATE) != 0) value = value.aaaa;
    if ((arg & ARG_COMPLEMENT) != 0) value = 1 - value;
    return value;
}

// One operation on three arguments; the colour and the alpha part each use
// their own arguments and take the part of the result they need.
float4 Operate(uint op, float4 a0, float4 a1, float4 a2, Registers r) {
    switch (op) {
    case OP_SELECTARG1: return a1;
    case OP_SELECTARG2: return a2;
    case OP_MODULATE: return a1 * a2;
    case OP_MODULATE2X: return 2 * a1 * a2;
    case OP_MODULATE4X: return 4 * a1 * a2;
    case OP_ADD: return a1 + a2;
    case OP_ADDSIGNED: return a1 + a2 - 0.5;
    case OP_ADDSIGNED2X: return 2 * (a1 + a2 - 0.5);
    case OP_SUBTRACT: return a1 - a2;
    case OP_ADDSMOOTH: return a1 + a2 - a1 * a2;
    case OP_BLENDDIFFUSEALPHA: return lerp(a2, a1, r.diffuse.a);
    case OP_BLENDCURRENTALPHA: return lerp(a2, a1, r.current.a);
    case OP_BLENDTEXTUREALPHA: return lerp(a2, a1, r.texel.a);
    case OP_BLENDFACTORALPHA: return lerp(a2, a1, r.factor.a);
    case OP_BLENDTEXTUREALPHAPM: return a1 + a2 * (1 - r.texel.a);
    case OP_MODULATEALPHA_ADDCOLOR: return float4(a1.rgb + a1.a * a2.rgb, a1.a);
    case OP_MODULATECOLOR_ADDALPHA: return float4(a1.rgb * a2.rgb + a1.a, a1.a);
    case OP_MODULATEINVALPHA_ADDCOLOR: return float4((1 - a1.a) * a2.rgb + a1.rgb, a1.a);
    case OP_MODULATEINVCOLOR_ADDALPHA: return float4((1 - a1.rgb) * a2.rgb + a1.a, a1.a);
    case OP_DOTPRODUCT3: return saturate(4 * dot(a1.rgb - 0.5, a2.rgb - 0.5)).xxxx;
    case OP_MULTIPLYADD: return a0 + a1 * a2;
    case OP_LERP: return lerp(a2, a1, a0);
    default: return a1; // premodulate and the bump-mapping operations pass their first argument
    }
}

// The fog factor: vertex fog takes the coordinate as it is; table fog turns
// the distance into a factor (1 exp, 2 exp squared, 3 linear).
float FogFactor(float d) {
    return XboxFogFactorOf(FogTableMode(), asfloat(sc[SC_SPECULAR_FOG].w), asfloat(sc[SC_FOG_RANGE].x),
                           asfloat(sc[SC_FOG_RANGE].y), d);
}

bool AlphaTestPasses(float alpha) {
    const bool compared =
        XboxAlphaCompare(AlphaFunction(), XboxByte(alpha), XboxByte(asfloat(sc[SC_FOG_ALPHA_TEST].w)));
    return AlphaTestEnabled() ? compared : true;
}

// One enabled stage: its texel, then the colour and alpha operations, into
// the current or the temporary register.
void CombineStage(uint stage, float4 coord, inout Registers r) {
    const uint colorOp = StageWord(stage, W_COLOR_OP);
    r.texel = SampleStage(stage, coord);
    const float4 c0 = Argument(r, StageWord(stage, W_COLOR_ARG0));
    const float4 c1 = Argument(r, StageWord(stage, W_COLOR_ARG1));
    const float4 c2 = Argument(r, StageWord(stage, W_COLOR_ARG2));
    const float4 colour = Operate(colorOp, c0, c1, c2, r);
    float alpha = colour.a; // a dot product writes all four
    const uint alphaOp = StageWord(stage, W_ALPHA_OP);
    if (colorOp != OP_DOTPRODUCT3) {
        if (alphaOp == OP_DISABLE) {
            alpha = r.current.a;
        } else {
            const float4 a0 = Argument(r, StageWord(stage, W_ALPHA_ARG0)).aaaa;
            const float4 a1 = Argument(r, StageWord(stage, W_ALPHA_ARG1)).aaaa;
            const float4 a2 = Argument(r, StageWord(stage, W_ALPHA_ARG2)).aaaa;
            alpha = Operate(alphaOp, a0, a1, a2, r).a;
        }
    }
    const float4 result = saturate(float4(colour.rgb, alpha));
    if (StageWord(stage, W_RESULT_ARG) == ARG_TEMP) {
        r.temp = result;
    } else {
        r.current = result;
    }
}

bool StageEnabled(uint stage) {
    return StageWord(stage, W_COLOR_OP) != OP_DISABLE;
}

float4 main(VertexToPixel input, bool frontFacing : SV_IsFrontFace) : SV_Target {
    const float4 coords[4] = {input.oT0, input.oT1, input.oT2, input.oT3};
    const bool back = pc[27].x * (frontFacing ? 1 : -1) < 0;
    Registers r;
    r.diffuse = back ? input.oB0 : input.oD0;
    r.current = r.diffuse;
    r.specular = back ? input.oB1 : input.oD1;
    r.factor = asfloat(sc[SC_TEXTURE_FACTOR]);
    r.temp = 0;
    r.texel = 0;
#ifdef FF_VARIANT
    // A variant's words are constants: its stages are written out, so only
    // the code of its enabled stages and their texture kinds remains (a
    // loop would keep every stage's texture reads of every kind).
    if (StageEnabled(0)) {
        CombineStage(0, coords[0], r);
        if (StageEnabled(1)) {
            CombineStage(1, coords[1], r);
            if (StageEnabled(2)) {
                CombineStage(2, coords[2], r);
                if (StageEnabled(3)) CombineStage(3, coords[3], r);
            }
        }
    }
#else
    [loop] for (uint stage = 0; stage < 4; ++stage) {
        if (!StageEnabled(stage)) break;
        CombineStage(stage, coords[stage], r);
    }
#endif
    // The run-time switches select rather than branch: a branch whose
    // condition is only constant-buffer values lets the software driver
    // compile a new variant of the shader whenever such a value changes.
    float4 output = r.current;
    const float3 lit = saturate(output.rgb + r.specular.rgb);
    output.rgb = SpecularEnabled() ? lit : output.rgb;
    const float3 fogColour =
        float3(asfloat(sc[SC_FOG_RANGE].z), asfloat(sc[SC_FOG_RANGE].w), asfloat(sc[SC_FOG_ALPHA_TEST].x));
    const float3 fogged = lerp(fogColour, output.rgb, FogFactor(input.oFog));
    output.rgb = FogEnabled() ? fogged : output.rgb;
    if (!AlphaTestPasses(output.a)) discard;
    return output;
}
