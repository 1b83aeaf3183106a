// The fixed-function vertex shader: the console's Direct3D 8 transform and
// lighting in its row-vector convention (a point p transforms as p x M), from
// the fixed-function constant block that the game thread's set-up keeps in
// vertex constant registers 0-128 (docs/fixed_function.md):
//   0-3 view, 4-7 projection, 8-23 texture matrices 0-3 (rows),
//   24-39 World_i x View, 40-55 their inverses, 56-103 light slots 0-7 (six
//   registers each), 104/105 front/back ambient sums, 106-109 material
//   diffuse, ambient, specular, emissive, 110.x power, 116/117 front/back
//   material sources, 118 lighting/two-sided/local viewer, 119 world-matrix
//   count/implicit weight/normalise, 120/121 fog, 122-125 texture stages,
//   126/127 point size and scale, 128 texture-coordinate component counts.
// Vertex register i arrives at input location i (TEXCOORD<i>), taken with
// its default value (registers 192-207) when its default flag (208-211) is
// set, as in the translated vertex programs.
//
// The general shader reads every decision from the block at run time. A
// variant defines FF_VARIANT and the values of a normalised vertex key
// (FF_WORLD_MATRICES ... FF_SPECULAR, see fixed_function_vertex_hlsl.h): the
// same code with those decisions fixed, and without reading the inputs the
// key marks as defaulted. What the key does not hold (back material sources,
// texture-transform component counts and the projected bit, point-size
// values) stays a run-time read in the variants.
//
// Outputs: the clip-space position Direct3D's fixed function produces (the
// compile flips y for Vulkan), the lit or passed colours saturated, the fog
// coordinate the pixel side expects (the vertex's specular alpha for vertex
// fog, else the distance the pixel side turns into a factor with the table
// mode), the point size, and the texture coordinates of stages 0-3 divided
// by the texture scale of the coordinate set they come from.
#include "vertex_io.hlsli"

cbuffer VertexShaderConstants : register(b0) {
    float4 ff[192];                      // 0-128 the fixed-function block; 129-191 unused here
    float4 vRegisterDefaultVal[16];      // 192-207: default value of v0-v15
    float4 vRegisterDefaultFlagsPack[4]; // 208-211: 1.0 = vi takes its default
    float4 xboxScreenspaceScale;         // 212 (not used: this path outputs clip space)
    float4 xboxScreenspaceOffset;        // 213
    float4 xboxTextureScl[4];            // 214-217: scale of texture-coordinate sets 0-3
};

// Block registers.
#define REG_PROJECTION 4
#define REG_TEXTURE 8
#define REG_WORLD_VIEW 24
#define REG_WORLD_VIEW_INVERSE 40
#define REG_LIGHTS 56
#define REG_AMBIENT_FRONT 104
#define REG_AMBIENT_BACK 105
#define REG_MATERIAL_DIFFUSE 106
#define REG_MATERIAL_AMBIENT 107
#define REG_MATERIAL_SPECULAR 108
#define REG_MATERIAL_EMISSIVE 109
#define REG_MATERIAL_POWER 110
#define REG_FRONT_SOURCES 116
#define REG_BACK_SOURCES 117
#define REG_LIGHTING 118
#define REG_BLEND 119
#define REG_FOG 120
#define REG_TEXTURE_STAGES 122
#define REG_POINT_SIZE 126
#define REG_POINT_SCALE 127
#define REG_COMPONENT_COUNTS 128

// Light slot registers (from REG_LIGHTS + 6 x slot) and light types.
#define LIGHT_DIFFUSE 0
#define LIGHT_SPECULAR 1
#define LIGHT_POSITION_RANGE 2
#define LIGHT_DIRECTION_TYPE 3
#define LIGHT_ATTENUATION_FALLOFF 4
#define LIGHT_SPOT_COSINES 5
#define LIGHT_NONE 0
#define LIGHT_POINT 1
#define LIGHT_SPOT 2
#define LIGHT_DIRECTIONAL 3

// Material sources.
#define SOURCE_COLOUR1 1
#define SOURCE_COLOUR2 2

// Fog mode codes: vertex fog (the vertex's specular alpha), depth of an
// orthographic projection, depth of a perspective projection (w), range.
#define FOG_VERTEX 0
#define FOG_DEPTH_ORTHOGRAPHIC 1
#define FOG_DEPTH_PERSPECTIVE 2
#define FOG_RANGE 3

// Texture-coordinate generation modes (word 28 of a stage >> 16, the
// console's numbering).
#define TEXGEN_PASSTHRU 0
#define TEXGEN_CAMERA_NORMAL 1
#define TEXGEN_CAMERA_POSITION 2
#define TEXGEN_CAMERA_REFLECTION 3
#define TEXGEN_OBJECT 4
#define TEXGEN_SPHERE_MAP 5

// Vertex registers.
#define V_POSITION 0
#define V_WEIGHTS 1
#define V_NORMAL 2
#define V_DIFFUSE 3
#define V_SPECULAR 4
#define V_POINT_SIZE 6
#define V_BACK_DIFFUSE 7
#define V_BACK_SPECULAR 8
#define V_TEXCOORD0 9

#define MAX_TEXCOORD_SETS 4
#define MAX_WORLD_MATRICES 4

#ifdef FF_VARIANT
static const uint kFrontSources[4] = FF_MATERIAL_SOURCES;
static const uint kLightTypes[8] = FF_LIGHT_TYPES;
static const uint kTransformOn[4] = FF_TRANSFORM_FLAGS;
static const uint kTexCoordIndex[4] = FF_TEXCOORD_INDEX;
static const uint kTexGen[4] = FF_TEXGEN;
static const uint kComponentCounts[4] = FF_COMPONENT_COUNTS;
uint WorldMatrices() { return FF_WORLD_MATRICES; }
bool ImplicitWeight() { return FF_IMPLICIT_WEIGHT != 0; }
bool LightingOn() { return FF_LIGHTING != 0; }
bool TwoSided() { return FF_TWO_SIDED != 0; }
bool LocalViewer() { return FF_LOCAL_VIEWER != 0; }
bool NormalizeNormals() { return FF_NORMALIZE != 0; }
uint FrontSource(uint i) { return kFrontSources[i]; }
bool FogOn() { return FF_FOG_ENABLE != 0; }
uint FogMode() { return FF_FOG_MODE; }
uint LightType(uint slot) { return kLightTypes[slot]; }
bool TransformOn(uint stage) { return kTransformOn[stage] != 0; }
uint TexCoordIndex(uint stage) { return kTexCoordIndex[stage]; }
uint TexGen(uint stage) { return kTexGen[stage]; }
uint ComponentCount(uint set) { return kComponentCounts[set]; }
bool PointSprite() { return FF_POINT_SPRITE != 0; }
bool PointScale() { return FF_POINT_SCALE != 0; }
bool SpecularOn() { return FF_SPECULAR != 0; }
bool KnownDefault(uint i) { return ((FF_DEFAULTED_ATTRIBUTES >> i) & 1u) != 0; }
#else
uint WorldMatrices() { return uint(ff[REG_BLEND].x); }
bool ImplicitWeight() { return ff[REG_BLEND].y != 0; }
bool LightingOn() { return ff[REG_LIGHTING].x != 0; }
bool TwoSided() { return ff[REG_LIGHTING].y != 0; }
bool LocalViewer() { return ff[REG_LIGHTING].z != 0; }
bool NormalizeNormals() { return ff[REG_BLEND].z != 0; }
uint FrontSource(uint i) { return uint(ff[REG_FRONT_SOURCES][i]); }
bool FogOn() { return ff[REG_FOG].x != 0; }
uint FogMode() { return uint(ff[REG_FOG].y); }
uint LightType(uint slot) { return uint(ff[REG_LIGHTS + 6 * slot + LIGHT_DIRECTION_TYPE].w); }
bool TransformOn(uint stage) { return ff[REG_TEXTURE_STAGES + stage].x != 0; }
uint TexCoordIndex(uint stage) { return uint(ff[REG_TEXTURE_STAGES + stage].z); }
uint TexGen(uint stage) { return uint(ff[REG_TEXTURE_STAGES + stage].w); }
uint ComponentCount(uint set) { return uint(ff[REG_COMPONENT_COUNTS][set]); }
// The block holds point sizes of 1 without point sprites and a neutral
// scale without point scaling, and light slots hold no specular colour with
// specular off: the general formulas give the same results.
bool PointSprite() { return true; }
bool PointScale() { return true; }
bool SpecularOn() { return true; }
bool KnownDefault(uint i) { return false; }
#endif

uint BackSource(uint i) { return uint(ff[REG_BACK_SOURCES][i]); }

// Vertex register i: the stream's value, or its default value when its
// default flag is set (a variant whose key names the register as defaulted
// does not read the stream at all).
float4 InputRegister(float4 stream, uint i) {
    if (KnownDefault(i)) return vRegisterDefaultVal[i];
    return lerp(stream, vRegisterDefaultVal[i], vRegisterDefaultFlagsPack[i >> 2][i & 3]);
}

// p x M for the matrix in registers reg..reg+3 (one row each).
float4 MulRows(float4 p, uint reg) {
    return p.x * ff[reg] + p.y * ff[reg + 1] + p.z * ff[reg + 2] + p.w * ff[reg + 3];
}

// A normal through the inverse transpose of the matrix whose inverse is in
// registers reg..reg+3: component j is row j of the inverse dotted with it.
float3 MulInverseTranspose(float3 n, uint reg) {
    return float3(dot(ff[reg].xyz, n), dot(ff[reg + 1].xyz, n), dot(ff[reg + 2].xyz, n));
}

// v / |v|, or v itself when it has no length.
float3 SafeNormalize(float3 v) {
    const float length2 = dot(v, v);
    return length2 > 0 ? v * rsqrt(length2) : v;
}

// The material colour or one of the two vertex colours.
float4 MaterialSource(uint source, float4 material, float4 colour1, float4 colour2) {
    return source == SOURCE_COLOUR1 ? colour1 : (source == SOURCE_COLOUR2 ? colour2 : material);
}

// Spot factor: 1 inside the inner cone (rho above cos(theta/2)), 0 outside
// the outer one (rho at or below cos(phi/2)), between them the position
// across the penumbra raised to the falloff.
float SpotFactor(float rho, float cosHalfPhi, float penumbra, float falloff) {
    const float t = rho - cosHalfPhi;
    if (t > penumbra) return 1;
    if (t <= 0) return 0;
    return pow(t / penumbra, falloff);
}

// Diffuse and specular sums of one side (normal n) over the light slots.
struct LightSums {
    float3 diffuse;
    float3 specular;
};

void AddLight(uint slot, float3 n, float3 position, float3 toViewer, float power, inout LightSums sums) {
    const uint type = LightType(slot);
    if (type == LIGHT_NONE) return;
    const uint base = REG_LIGHTS + 6 * slot;
    const float3 direction = ff[base + LIGHT_DIRECTION_TYPE].xyz;
    float3 toLight = -direction;
    float factor = 1;
    if (type != LIGHT_DIRECTIONAL) {
        const float4 positionRange = ff[base + LIGHT_POSITION_RANGE];
        const float3 offset = positionRange.xyz - position;
        const float distance = length(offset);
        if (distance > positionRange.w) return;
        toLight = distance > 0 ? offset / distance : float3(0, 0, 0);
        const float4 attenuation = ff[base + LIGHT_ATTENUATION_FALLOFF];
        const float denominator = attenuation.x + attenuation.y * distance + attenuation.z * distance * distance;
        factor = denominator > 0 ? 1 / denominator : 1;
        if (type == LIGHT_SPOT) {
            const float4 cosines = ff[base + LIGHT_SPOT_COSINES];
            factor *= SpotFactor(dot(-toLight, direction), cosines.x, cosines.y, attenuation.w);
        }
    }
    const float nDotL = dot(n, toLight);
    if (nDotL <= 0) return;
    sums.diffuse += ff[base + LIGHT_DIFFUSE].rgb * (nDotL * factor);
    if (SpecularOn()) {
        const float nDotH = dot(n, SafeNormalize(toLight + toViewer));
        if (nDotH > 0) sums.specular += ff[base + LIGHT_SPECULAR].rgb * (pow(nDotH, power) * factor);
    }
}

// The lit diffuse (oD0/oB0) and specular (oD1/oB1) colour of one side.
void LightSide(LightSums sums, float4 ambientSum, bool back, float4 colour1, float4 colour2, out float4 diffuse,
               out float4 specular) {
    uint4 sources;
    [unroll] for (uint i = 0; i < 4; ++i) sources[i] = back ? BackSource(i) : FrontSource(i);
    const float4 ca = MaterialSource(sources.x, ff[REG_MATERIAL_AMBIENT], colour1, colour2);
    const float4 cd = MaterialSource(sources.y, ff[REG_MATERIAL_DIFFUSE], colour1, colour2);
    const float4 cs = MaterialSource(sources.z, ff[REG_MATERIAL_SPECULAR], colour1, colour2);
    const float4 ce = MaterialSource(sources.w, ff[REG_MATERIAL_EMISSIVE], colour1, colour2);
    diffuse = float4(ce.rgb + ca.rgb * ambientSum.rgb + cd.rgb * sums.diffuse, cd.a);
    specular = float4(cs.rgb * sums.specular, cs.a);
}

// A coordinate set of `count` components (1-4) as the texture transform
// takes it: the component after the last is 1, the others after it 0.
float4 PadCoordinate(float4 coordinate, uint count) {
    if (count == 0 || count >= 4) return coordinate;
    float4 padded = coordinate;
    [unroll] for (uint i = 1; i < 4; ++i) {
        if (i == count) padded[i] = 1;
        if (i > count) padded[i] = 0;
    }
    return padded;
}

struct VertexInput {
    float4 v0 : TEXCOORD0;
    float4 v1 : TEXCOORD1;
    float4 v2 : TEXCOORD2;
    float4 v3 : TEXCOORD3;
    float4 v4 : TEXCOORD4;
    float4 v5 : TEXCOORD5;
    float4 v6 : TEXCOORD6;
    float4 v7 : TEXCOORD7;
    float4 v8 : TEXCOORD8;
    float4 v9 : TEXCOORD9;
    float4 v10 : TEXCOORD10;
    float4 v11 : TEXCOORD11;
    float4 v12 : TEXCOORD12;
};

VertexOutput main(VertexInput input) {
    const float4 position = InputRegister(input.v0, V_POSITION);
    const float4 weights = InputRegister(input.v1, V_WEIGHTS);
    const float3 normal = InputRegister(input.v2, V_NORMAL).xyz;
    const float4 diffuseIn = InputRegister(input.v3, V_DIFFUSE);
    const float4 specularIn = InputRegister(input.v4, V_SPECULAR);
    const float4 backDiffuseIn = InputRegister(input.v7, V_BACK_DIFFUSE);
    const float4 backSpecularIn = InputRegister(input.v8, V_BACK_SPECULAR);
    const float4 texCoords[MAX_TEXCOORD_SETS] = {
        InputRegister(input.v9, V_TEXCOORD0), InputRegister(input.v10, V_TEXCOORD0 + 1),
        InputRegister(input.v11, V_TEXCOORD0 + 2), InputRegister(input.v12, V_TEXCOORD0 + 3)};

    // Vertex blending in camera space: weights 0..n-2 from the vertex, the
    // last one 1 minus their sum when it is implicit.
    const uint matrices = clamp(WorldMatrices(), 1, MAX_WORLD_MATRICES);
    float4 cameraPosition = 0;
    float3 n = 0;
    float weightSum = 0;
    [unroll] for (uint m = 0; m < MAX_WORLD_MATRICES; ++m) {
        if (m < matrices) {
            const float weight = (ImplicitWeight() && m == matrices - 1) ? 1 - weightSum : weights[m];
            weightSum += weight;
            cameraPosition += weight * MulRows(position, REG_WORLD_VIEW + 4 * m);
            n += weight * MulInverseTranspose(normal, REG_WORLD_VIEW_INVERSE + 4 * m);
        }
    }
    if (NormalizeNormals()) n = SafeNormalize(n);
    const float3 p = cameraPosition.xyz;

    VertexOutput output;
    output.oPos = MulRows(cameraPosition, REG_PROJECTION);

    float4 d0 = diffuseIn, d1 = specularIn, b0 = backDiffuseIn, b1 = backSpecularIn;
    if (LightingOn()) {
        const float3 toViewer = LocalViewer() ? SafeNormalize(-p) : float3(0, 0, -1);
        const float power = ff[REG_MATERIAL_POWER].x;
        LightSums front = {float3(0, 0, 0), float3(0, 0, 0)};
        LightSums back = {float3(0, 0, 0), float3(0, 0, 0)};
        [unroll] for (uint slot = 0; slot < 8; ++slot) {
            AddLight(slot, n, p, toViewer, power, front);
            if (TwoSided()) AddLight(slot, -n, p, toViewer, power, back);
        }
        LightSide(front, ff[REG_AMBIENT_FRONT], false, diffuseIn, specularIn, d0, d1);
        if (TwoSided())
            LightSide(back, ff[REG_AMBIENT_BACK], true, backDiffuseIn, backSpecularIn, b0, b1);
    }
    output.oD0 = saturate(d0);
    output.oD1 = saturate(d1);
    output.oB0 = saturate(b0);
    output.oB1 = saturate(b1);

    float fog = 1;
    if (FogOn()) {
        const uint mode = FogMode();
        if (mode == FOG_VERTEX) {
            fog = specularIn.w;
        } else if (mode == FOG_DEPTH_ORTHOGRAPHIC) {
            fog = output.oPos.z;
        } else if (mode == FOG_DEPTH_PERSPECTIVE) {
            fog = output.oPos.w;
        } else {
            fog = length(p);
        }
    }
    output.oFog = fog;

    // Point size: the vertex's own or the render state's, scaled by the
    // distance when point scaling applies, within the minimum and maximum.
    float pointSize = 1;
    if (PointSprite()) {
        const float4 size = ff[REG_POINT_SIZE];
        const bool supplied = vRegisterDefaultFlagsPack[V_POINT_SIZE >> 2][V_POINT_SIZE & 3] == 0;
        float base = supplied ? input.v6.x : size.x;
        if (PointScale()) {
            const float4 scale = ff[REG_POINT_SCALE];
            const float distance = length(p);
            const float denominator = scale.x + scale.y * distance + scale.z * distance * distance;
            base *= size.w * (denominator > 0 ? sqrt(1 / denominator) : 1);
        }
        pointSize = clamp(base, size.y, size.z);
    }
    output.oPts = pointSize;

    // Texture coordinates of stages 0-3.
    const float3 eyeToVertex = SafeNormalize(p);
    const float3 reflection = eyeToVertex - 2 * dot(n, eyeToVertex) * n;
    float4 stageCoords[4];
    [unroll] for (uint stage = 0; stage < 4; ++stage) {
        const uint gen = TexGen(stage);
        const uint set = TexCoordIndex(stage);
        float4 coord = float4(0, 0, 0, 1);
        if (gen == TEXGEN_PASSTHRU) {
            if (set < MAX_TEXCOORD_SETS) coord = texCoords[set];
        } else if (gen == TEXGEN_CAMERA_NORMAL) {
            coord = float4(n, 1);
        } else if (gen == TEXGEN_CAMERA_POSITION) {
            coord = float4(p, 1);
        } else if (gen == TEXGEN_CAMERA_REFLECTION) {
            coord = float4(reflection, 1);
        } else if (gen == TEXGEN_OBJECT) {
            coord = float4(position.xyz, 1);
        } else if (gen == TEXGEN_SPHERE_MAP) {
            const float3 r = reflection - float3(0, 0, 1);
            const float m = 2 * sqrt(dot(r, r));
            coord = m > 0 ? float4(reflection.x / m + 0.5, 0.5 - reflection.y / m, 1, 0) : float4(0.5, 0.5, 1, 0);
        }
        if (TransformOn(stage)) {
            const float4 stageWords = ff[REG_TEXTURE_STAGES + stage];
            const uint count = min(uint(stageWords.x), 4u);
            const float4 source =
                (gen == TEXGEN_PASSTHRU && set < MAX_TEXCOORD_SETS) ? PadCoordinate(coord, ComponentCount(set)) : coord;
            coord = MulRows(source, REG_TEXTURE + 4 * stage);
            // Projected coordinates are divided by their last component here,
            // per vertex: the pixel side samples them as they arrive.
            if (stageWords.y != 0 && count >= 2) {
                const float q = coord[count - 1];
                if (q != 0) {
                    [unroll] for (uint c = 0; c < 3; ++c) {
                        if (c < count - 1) coord[c] /= q;
                    }
                }
            }
        }
        if (gen == TEXGEN_PASSTHRU) {
            // A set without a scale yet (0: no fixed-function texture bound
            // since the device started) is not scaled.
            const float4 scale = xboxTextureScl[set & 3];
            coord /= (scale == 0 ? float4(1, 1, 1, 1) : scale);
        }
        stageCoords[stage] = coord;
    }
    output.oT0 = stageCoords[0];
    output.oT1 = stageCoords[1];
    output.oT2 = stageCoords[2];
    output.oT3 = stageCoords[3];
    return output;
}
