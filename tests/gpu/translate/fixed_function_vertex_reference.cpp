/*
 * Models one vertex of the fixed-function pipeline on the CPU, so that a shader's results can be
 * compared with numbers worked out separately. RandomState and RandomInputs draw a test case from
 * a seeded generator. Constants and Key turn the state into registers and key bytes, while
 * Evaluate works straight from the state and inputs to the expected outputs. Values that Constants
 * rounds to float, such as inverse matrices and spot cosines, are rounded alike in Evaluate, so
 * the two start from equal numbers. Evaluate also flags results that sit too close to a
 * discontinuity to compare.
 */
#include "fixed_function_vertex_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ffv_reference {

namespace {

using D3 = std::array<double, 3>;
using D4 = std::array<double, 4>;

// Block registers (the set-up's layout).
constexpr uint32_t kRegProjection = 4, kRegTexture = 8, kRegWorldView = 24, kRegWorldViewInverse = 40;
// Eight lights of six registers each fill 56 to 103, which is why the front ambient colour starts
// at 104.
constexpr uint32_t kRegLights = 56, kRegAmbientFront = 104, kRegAmbientBack = 105, kRegMaterial = 106;
constexpr uint32_t kRegPower = 110, kRegFrontSources = 116, kRegBackSources = 117, kRegLighting = 118;
constexpr uint32_t kRegBlend = 119, kRegFog = 120, kRegFogRange = 121, kRegStages = 122, kRegPointSize = 126;
// The sixteen defaults take 192 to 207, and their flags, packed four to a register, take 208 to
// 211.
constexpr uint32_t kRegPointScale = 127, kRegCounts = 128, kRegDefaults = 192, kRegFlags = 208;
constexpr uint32_t kRegScreenScale = 212, kRegScreenOffset = 213, kRegTextureScale = 214;
constexpr float kProjectedBit = 256.0f;

// Within this of a lighting step the GPU may decide either way.
constexpr double kStepMargin = 1e-4;

D3 Xyz(const D4& v) {
    return {v[0], v[1], v[2]};
}
double Dot(const D3& a, const D3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
D3 Add(const D3& a, const D3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
D3 Sub(const D3& a, const D3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
D3 Scale(const D3& a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
double Length(const D3& a) {
    return std::sqrt(Dot(a, a));
}
// A zero vector comes back unchanged, so the division cannot produce NaN; callers then see dot
// products of 0.
D3 Normalised(const D3& a) {
    const double length = Length(a);
    return length > 0 ? Scale(a, 1 / length) : a;
}
D3 Of(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}
D4 Of(const Vec4& v) {
    return {v[0], v[1], v[2], v[3]};
}
Vec4 ToFloat(const D4& v) {
    return {float(v[0]), float(v[1]), float(v[2]), float(v[3])};
}

// p x M.
D4 Mul(const D4& p, const Matrix& m) {
    D4 out {};
    for (int j = 0; j < 4; ++j) {
        // Column j of M yields output j, so with row vectors the translation sits in elements 12
        // to 14 and is scaled by p's w.
        for (int k = 0; k < 4; ++k) out[j] += p[k] * m[k * 4 + j];
    }
    return out;
}

// The inverse in double precision by Gauss-Jordan elimination.
Matrix Inverse(const Matrix& m) {
    // The left half starts as M and the right half as the identity; the row steps that turn the
    // left into the identity turn the right into the inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[r * 4 + c];
            a[r][c + 4] = r == c ? 1 : 0;
        }
    }
    for (int c = 0; c < 4; ++c) {
        // Taking the largest remaining entry of the column as pivot avoids dividing by a zero or
        // tiny diagonal. M must be invertible, or no usable pivot is left.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        }
        std::swap(a[c], a[pivot]);
        // Copied first, because the loop overwrites a[c][c] with 1 while later entries still need
        // the old divisor; f below is copied for the same reason.
        const double d = a[c][c];
        for (double& v : a[c]) v /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    Matrix out {};
    for (int r = 0; r < 4; ++r) {
        // Rounded to float here, so Evaluate transforms normals with exactly the values that
        // Constants stores.
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = float(a[r][c + 4]);
    }
    return out;
}

double Saturate(double v) {
    return std::clamp(v, 0.0, 1.0);
}
D4 Saturate(const D4& v) {
    return {Saturate(v[0]), Saturate(v[1]), Saturate(v[2]), Saturate(v[3])};
}

// Light gathered on one side of the surface over all slots, before material colours are applied.
struct Sums {
    D3 diffuse {}, specular {};
};

// One light on one side (normal n); clears `certain` when a decision lies
// within rounding of its step.
void AddLight(const VertexState& s, const Light& light, const D3& n, const D3& p, const D3& toViewer, Sums& sums,
              bool& certain) {
    if (light.type == kNoLight) return;
    const D3 direction = Of(light.direction);
    // Holds for directional lights, which have no position, and is replaced below for point and
    // spot lights.
    D3 toLight = Scale(direction, -1);
    double factor = 1;
    if (light.type != kDirectional) {
        const D3 offset = Sub(Of(light.position), p);
        const double distance = Length(offset);
        // The margin grows with the range: at range 9 it is 0.001. The test comes before the
        // return so that a vertex just outside is flagged as well as one just inside.
        if (std::fabs(distance - light.range) < kStepMargin * (1 + light.range)) certain = false;
        if (distance > light.range) return;
        toLight = Scale(offset, 1 / distance);
        const double denominator =
            light.attenuation[0] + light.attenuation[1] * distance + light.attenuation[2] * distance * distance;
        // With attenuation {1, 0.5, 0} at distance 2 the factor is 1 / (1 + 1) = 0.5; a sum that
        // is not positive leaves the light at full strength.
        factor = denominator > 0 ? 1 / denominator : 1;
        if (light.type == kSpot) {
            // The cosines and their difference are rounded to float just as Constants rounds them,
            // so the cone edges fall at the same place.
            const double cosHalfPhi = float(std::cos(light.phi / 2.0f));
            const double penumbra = float(float(std::cos(light.theta / 2.0f)) - float(cosHalfPhi));
            // t is 0 at the outer cone's edge and equals penumbra at the inner cone's edge.
            const double t = Dot(Scale(toLight, -1), direction) - cosHalfPhi;
            if (std::fabs(t) < kStepMargin || std::fabs(t - penumbra) < kStepMargin) certain = false;
            // The order of the tests keeps a zero penumbra out of the division. With penumbra 0.4,
            // t 0.2 and falloff 2 the factor is 0.5 squared, or 0.25.
            factor *= t > penumbra ? 1 : t <= 0 ? 0 : std::pow(t / penumbra, double(light.falloff));
        }
    }
    const double nDotL = Dot(n, toLight);
    if (std::fabs(nDotL) < kStepMargin) certain = false;
    // A light behind the surface gives no highlight either. Diffuse fades smoothly to 0 at this
    // edge, but specular can jump, hence the margin test above.
    if (nDotL <= 0) return;
    for (int c = 0; c < 3; ++c) sums.diffuse[c] += light.diffuse[c] * nDotL * factor;
    if (!s.specular) return;
    // The highlight uses the half vector between light and viewer. If the two are exactly
    // opposite, the sum is zero, so nDotH is 0 and the vertex is marked uncertain.
    const double nDotH = Dot(n, Normalised(Add(toLight, toViewer)));
    if (std::fabs(nDotH) < kStepMargin) certain = false;
    if (nDotH <= 0) return;
    // With a power of 0 the pow term is 1 for every positive nDotH, so the highlight switches
    // fully on at the step tested above.
    for (int c = 0; c < 3; ++c) sums.specular[c] += light.specular[c] * std::pow(nDotH, double(s.power)) * factor;
}

D4 Source(uint32_t source, const Vec4& material, const D4& colour1, const D4& colour2) {
    // Any source value other than the two colours falls back to the material.
    return source == kColour1 ? colour1 : source == kColour2 ? colour2 : Of(material);
}

// Sources are ordered ambient, diffuse, specular, emissive. The sums may exceed 1 here, as
// Evaluate clamps them afterwards.
void LightSide(const VertexState& s, const Sums& sums, const Vec4& ambient, const std::array<uint32_t, 4>& sources,
               const D4& colour1, const D4& colour2, D4& diffuse, D4& specular) {
    const D4 ca = Source(sources[0], s.materialAmbient, colour1, colour2);
    const D4 cd = Source(sources[1], s.materialDiffuse, colour1, colour2);
    const D4 cs = Source(sources[2], s.materialSpecular, colour1, colour2);
    const D4 ce = Source(sources[3], s.materialEmissive, colour1, colour2);
    for (int c = 0; c < 3; ++c) {
        diffuse[c] = ce[c] + ca[c] * ambient[c] + cd[c] * sums.diffuse[c];
        specular[c] = cs[c] * sums.specular[c];
    }
    // Alpha comes from the chosen diffuse and specular sources alone; lights and ambient do not
    // touch it.
    diffuse[3] = cd[3];
    specular[3] = cs[3];
}

void Set(vp_reference::ReferenceConstants& k, uint32_t reg, float x, float y, float z, float w) {
    k[reg] = {x, y, z, w};
}
void SetMatrix(vp_reference::ReferenceConstants& k, uint32_t reg, const Matrix& m) {
    for (uint32_t r = 0; r < 4; ++r) k[reg + r] = {m[r * 4], m[r * 4 + 1], m[r * 4 + 2], m[r * 4 + 3]};
}

float Uniform(std::mt19937& rng, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(rng);
}
// A percent of 0 never succeeds and 100 always does; each call uses up one draw from the
// generator.
bool Chance(std::mt19937& rng, uint32_t percent) {
    return rng() % 100 < percent;
}
Vec4 RandomColour(std::mt19937& rng) {
    // Braces evaluate the draws from left to right, so a given generator state fills the
    // components in a fixed order.
    return {Uniform(rng, 0, 1), Uniform(rng, 0, 1), Uniform(rng, 0, 1), Uniform(rng, 0, 1)};
}
std::array<float, 3> RandomUnit(std::mt19937& rng) {
    for (;;) {
        const D3 v {Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)};
        const double length = Length(v);
        // Points outside the unit ball are redrawn, since keeping them would favour directions
        // towards the cube's corners; very short vectors are redrawn too, as they divide poorly.
        if (length > 0.2 && length <= 1) return {float(v[0] / length), float(v[1] / length), float(v[2] / length)};
    }
}
// An invertible matrix of rotation-like scale and a translation.
Matrix RandomAffine(std::mt19937& rng) {
    for (;;) {
        Matrix m = Identity();
        for (int r = 0; r < 3; ++r) {
            // The diagonal lies in 0.5 to 2.5 and the other entries in -1 to 1.
            for (int c = 0; c < 3; ++c) m[r * 4 + c] = Uniform(rng, -1, 1) + (r == c ? 1.5f : 0.0f);
            m[12 + r] = Uniform(rng, -2, 2);
        }
        m[14] += 4; // in front of the camera
        // The last column is (0, 0, 0, 1), so the determinant of the upper 3x3 part equals that of
        // the whole matrix. Small values are redrawn to keep Inverse well conditioned.
        const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                           m[2] * (m[4] * m[9] - m[5] * m[8]);
        if (std::fabs(det) > 0.5) return m;
    }
}
Matrix Perspective(float near, float far) {
    Matrix m {};
    m[0] = 1.2f, m[5] = 1.6f;
    // Depth runs from 0 at near to 1 at far after division by w. With near 1 and far 21, m[10] is
    // 1.05 and m[14] is -1.05, so z = 21 gives 21 / 21.
    m[10] = far / (far - near);
    // Copies camera z into clip w, which is the value perspective fog reads in Evaluate.
    m[11] = 1;
    m[14] = -near * far / (far - near);
    return m;
}
Matrix Orthographic(std::mt19937& rng) {
    // Starting from the identity keeps the last column, so clip w remains the camera w.
    Matrix m = Identity();
    m[0] = Uniform(rng, 0.2f, 0.6f), m[5] = Uniform(rng, 0.2f, 0.6f), m[10] = Uniform(rng, 0.05f, 0.2f);
    m[12] = Uniform(rng, -0.5f, 0.5f), m[13] = Uniform(rng, -0.5f, 0.5f), m[14] = 0.1f;
    return m;
}
// A texture matrix whose column `q` (the projected divisor) stays near 2.
Matrix RandomTextureMatrix(std::mt19937& rng, uint32_t q) {
    Matrix m {};
    for (float& v : m) v = Uniform(rng, -1, 1);
    // A coordinate (x, 1, 0, 0) gives a divisor of 2 plus at most 0.2 times |x|. Other coordinates
    // can bring it close to 0, which Evaluate reports through texCertain.
    for (uint32_t r = 0; r < 4; ++r) m[r * 4 + q] = r == 0 ? Uniform(rng, -0.2f, 0.2f) : 2.0f;
    return m;
}

} // namespace

Matrix Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

vp_reference::ReferenceConstants VertexState::Constants() const {
    // Registers not written below stay zero.
    vp_reference::ReferenceConstants k {};
    SetMatrix(k, 0, Identity());
    SetMatrix(k, kRegProjection, projection);
    for (uint32_t t = 0; t < 4; ++t) SetMatrix(k, kRegTexture + 4 * t, texture[t]);
    for (uint32_t i = 0; i < 4; ++i) {
        SetMatrix(k, kRegWorldView + 4 * i, worldView[i]);
        SetMatrix(k, kRegWorldViewInverse + 4 * i, Inverse(worldView[i]));
    }
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const Light& l = lights[slot];
        // Slot 1 starts at 62, and slot 7 ends at 103, just below the ambient colours.
        const uint32_t r = kRegLights + 6 * slot;
        k[r] = l.diffuse;
        // Evaluate reaches the same missing highlight by leaving AddLight early.
        k[r + 1] = specular ? l.specular : Vec4 {};
        Set(k, r + 2, l.position[0], l.position[1], l.position[2], l.range);
        // Enumerations and counts are stored as float values, not as bit patterns; numbers this
        // small convert exactly.
        Set(k, r + 3, l.direction[0], l.direction[1], l.direction[2], float(l.type));
        Set(k, r + 4, l.attenuation[0], l.attenuation[1], l.attenuation[2], l.falloff);
        const float cosHalfPhi = std::cos(l.phi / 2.0f);
        Set(k, r + 5, cosHalfPhi, std::cos(l.theta / 2.0f) - cosHalfPhi, 0, 0);
    }
    k[kRegAmbientFront] = ambientFront;
    k[kRegAmbientBack] = ambientBack;
    // The registers hold diffuse before ambient, whereas the source arrays list ambient first.
    k[kRegMaterial] = materialDiffuse;
    k[kRegMaterial + 1] = materialAmbient;
    k[kRegMaterial + 2] = materialSpecular;
    k[kRegMaterial + 3] = materialEmissive;
    Set(k, kRegPower, power, 0, 0, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        k[kRegFrontSources][i] = float(frontSources[i]);
        k[kRegBackSources][i] = float(backSources[i]);
    }
    Set(k, kRegLighting, lighting, twoSided, localViewer, 0);
    Set(k, kRegBlend, float(worldMatrices), implicitWeight, normalize, 0);
    // The table-fog values the pixel side uses; the vertex shader must not.
    Set(k, kRegFog, fogEnable, float(fogMode), 3, 0.5f);
    Set(k, kRegFogRange, 1, 9, 0, 0);
    for (uint32_t s = 0; s < 4; ++s) {
        // The projected flag has a component of its own, apart from the transform count in x.
        Set(k, kRegStages + s, float(stages[s].transformCount), stages[s].projected ? kProjectedBit : 0,
            float(stages[s].index), float(stages[s].texGen));
        k[kRegCounts][s] = float(componentCounts[s]);
    }
    if (pointSprite) {
        // The last component multiplies the size: the target height when scaling by distance,
        // otherwise 1.
        Set(k, kRegPointSize, pointSize, pointMin, pointMax, pointScale ? targetHeight : 1);
    } else {
        // Size, minimum and maximum of 1 agree with the constant point size of 1 that Evaluate
        // gives without sprites.
        Set(k, kRegPointSize, 1, 1, 1, 1);
    }
    if (pointSprite && pointScale) {
        Set(k, kRegPointScale, scaleA, scaleB, scaleC, 1);
    } else {
        // Factors 1, 0, 0 make the distance sum 1 everywhere, so the size does not change with
        // distance.
        Set(k, kRegPointScale, 1, 0, 0, 1);
    }
    for (uint32_t i = 0; i < 16; ++i) {
        k[kRegDefaults + i] = defaults[i];
        // Bit 6, for example, lands in register 209, component 2.
        k[kRegFlags + i / 4][i % 4] = (defaulted >> i) & 1 ? 1.0f : 0.0f;
    }
    // The screen-space registers are for vertex programs only.
    Set(k, kRegScreenScale, 320, -240, 1, 1);
    Set(k, kRegScreenOffset, 320, 240, 0, 0);
    for (uint32_t s = 0; s < 4; ++s) k[kRegTextureScale + s] = textureScale[s];
    return k;
}

FixedFunctionVertexKey VertexState::Key() const {
    using namespace ff_key;
    // Zero-filled first, because keys are compared and hashed as whole byte arrays and unset bytes
    // must not vary.
    FixedFunctionVertexKey key {};
    // Values go in even where they have no effect, such as the fog mode while fog is off.
    key[kWorldMatrices] = uint8_t(worldMatrices);
    key[kImplicitWeight] = implicitWeight;
    key[ff_key::kLighting] = lighting;
    key[kTwoSided] = twoSided;
    key[kLocalViewer] = localViewer;
    key[kNormalize] = normalize;
    for (uint32_t i = 0; i < 4; ++i) key[kMaterialSources + i] = uint8_t(frontSources[i]);
    key[kFogEnable] = fogEnable;
    key[kFogMode] = uint8_t(fogMode);
    for (uint32_t slot = 0; slot < 8; ++slot) key[kLightTypes + slot] = uint8_t(lights[slot].type);
    for (uint32_t s = 0; s < 4; ++s) {
        key[kTransformFlags + s] = uint8_t(stages[s].transformCount);
        key[kTexCoordIndex + s] = uint8_t(stages[s].index);
        key[kTexGen + s] = uint8_t(stages[s].texGen);
        key[kComponentCounts + s] = uint8_t(componentCounts[s]);
    }
    // Copies all four bytes of the mask in the host's byte order.
    std::memcpy(&key[kAttributeMask], &defaulted, sizeof defaulted);
    key[kPointSprite] = pointSprite;
    // Scaling without sprites changes no output, so it is not recorded as a difference.
    key[ff_key::kPointScale] = pointSprite && pointScale;
    key[kSpecular] = specular;
    return key;
}

Output Evaluate(const VertexState& s, const std::array<Vec4, 16>& inputs) {
    std::array<D4, 16> v;
    // Each register is chosen separately: a mask of 0x8 takes only v3 from the defaults. Later
    // steps read v, apart from the point size.
    for (uint32_t i = 0; i < 16; ++i) v[i] = Of((s.defaulted >> i) & 1 ? s.defaults[i] : inputs[i]);
    const D4& position = v[0];
    Output out;

    // Blending: the last weight is 1 minus the others when implicit.
    const uint32_t matrices = std::clamp(s.worldMatrices, 1u, 4u);
    D4 camera {};
    D3 n {};
    double weightSum = 0;
    for (uint32_t m = 0; m < matrices; ++m) {
        // With three matrices and weights 0.3 and 0.5 the last gets 0.2. The implied weight is not
        // clamped, so it turns negative when the others add up to more than 1.
        const double weight = s.implicitWeight && m == matrices - 1 ? 1 - weightSum : v[1][m];
        weightSum += weight;
        const D4 moved = Mul(position, s.worldView[m]);
        const Matrix inverse = Inverse(s.worldView[m]);
        for (int j = 0; j < 4; ++j) camera[j] += weight * moved[j];
        for (int j = 0; j < 3; ++j) {
            double component = 0;
            // Multiplying by the rows of the inverse applies its transpose, which keeps normals
            // perpendicular under uneven scaling: a matrix that doubles x halves the normal's x.
            for (int k = 0; k < 3; ++k) component += double(inverse[j * 4 + k]) * v[2][k];
            n[j] += weight * component;
        }
    }
    // Done after blending, since a weighted sum of normals changes length. When it is off, that
    // length carries into lighting and reflection.
    if (s.normalize) n = Normalised(n);
    const D3 p = Xyz(camera);
    const D4 clip = Mul(camera, s.projection);
    out.pos = ToFloat(clip);

    // Vertex colours pass through unless lighting replaces them; one-sided lighting still leaves
    // the back pair as supplied.
    D4 d0 = v[3], d1 = v[4], b0 = v[7], b1 = v[8];
    if (s.lighting) {
        // The camera sits at the origin and looks along +z, so a distant viewer lies towards -z.
        const D3 toViewer = s.localViewer ? Normalised(Scale(p, -1)) : D3 {0, 0, -1};
        Sums front, back;
        for (const Light& light : s.lights) {
            AddLight(s, light, n, p, toViewer, front, out.coloursCertain);
            // The back side sees the flipped normal but shares the certainty flag, so a close
            // decision on either side discards all colours.
            if (s.twoSided) AddLight(s, light, Scale(n, -1), p, toViewer, back, out.coloursCertain);
        }
        LightSide(s, front, s.ambientFront, s.frontSources, v[3], v[4], d0, d1);
        if (s.twoSided) LightSide(s, back, s.ambientBack, s.backSources, v[7], v[8], b0, b1);
    }
    out.d0 = ToFloat(Saturate(d0));
    out.d1 = ToFloat(Saturate(d1));
    out.b0 = ToFloat(Saturate(b0));
    out.b1 = ToFloat(Saturate(b1));

    out.fog = 1;
    if (s.fogEnable) {
        switch (s.fogMode) {
        // Reads the vertex's own second colour, before lighting and clamping.
        case kFogVertex: out.fog = float(v[4][3]); break;
        // Both projected modes take clip values before any division by w.
        case kFogOrthographic: out.fog = float(clip[2]); break;
        case kFogPerspective: out.fog = float(clip[3]); break;
        // Range fog is the straight distance from the camera, and unknown codes are treated the
        // same way.
        default: out.fog = float(Length(p)); break;
        }
    }

    out.pts = 1;
    if (s.pointSprite) {
        const bool supplied = !((s.defaulted >> 6) & 1);
        // A defaulted register 6 means the state's point size is used, not defaults[6].
        double size = supplied ? inputs[6][0] : s.pointSize;
        if (s.pointScale) {
            const double d = Length(p);
            const double denominator = s.scaleA + s.scaleB * d + s.scaleC * d * d;
            // With factors 1, 0, 0.03 at distance 10 the sum is 4 and the scale 0.5, so size 4 on
            // a 480-line target becomes 960 before the limits.
            size *= s.targetHeight * (denominator > 0 ? std::sqrt(1 / denominator) : 1);
        }
        // The maximum is applied last and so wins if the limits are ever crossed.
        out.pts = float(std::min(std::max(size, double(s.pointMin)), double(s.pointMax)));
    }

    const D3 eye = Normalised(p);
    // Mirrors the ray from camera to vertex: eye (0, 0, 1) and normal (0, 0, -1) give (0, 0, -1).
    // A true mirror needs a unit normal.
    const D3 reflection = Sub(eye, Scale(n, 2 * Dot(n, eye)));
    for (uint32_t stage = 0; stage < 4; ++stage) {
        const Stage& st = s.stages[stage];
        D4 coord {0, 0, 0, 1};
        switch (st.texGen) {
        case kPassThru:
            // Sets 0 to 3 live in v9 to v12; a higher index keeps (0, 0, 0, 1).
            if (st.index < 4) coord = v[9 + st.index];
            break;
        case kCameraNormal: coord = {n[0], n[1], n[2], 1}; break;
        case kCameraPosition: coord = {p[0], p[1], p[2], 1}; break;
        case kCameraReflection: coord = {reflection[0], reflection[1], reflection[2], 1}; break;
        case kObject: coord = {position[0], position[1], position[2], 1}; break;
        case kSphereMap: {
            const double m = 2 * Length(Sub(reflection, {0, 0, 1}));
            // Near this point a tiny change in the reflection swings the coordinates widely, so
            // they cannot be compared.
            if (m < 1e-3) out.texCertain[stage] = false;
            // Reflection (1, 0, 0) gives m = 2.83 and coordinates of about (0.85, 0.5); a zero m
            // uses the centre of the map.
            coord = m > 0 ? D4 {reflection[0] / m + 0.5, 0.5 - reflection[1] / m, 1, 0} : D4 {0.5, 0.5, 1, 0};
            break;
        }
        default: break;
        }
        if (st.transformCount != 0) {
            D4 source = coord;
            // The count belongs to the texture-coordinate set, not the stage, and matters only for
            // passed-through coordinates; 0 and 4 leave the source as it is.
            const uint32_t count = st.texGen == kPassThru && st.index < 4 ? s.componentCounts[st.index] : 0;
            if (count >= 1 && count < 4) {
                // Two components (u, v) become (u, v, 1, 0), which makes the matrix's third row
                // act as the translation.
                for (uint32_t i = count; i < 4; ++i) source[i] = i == count ? 1 : 0;
            }
            coord = Mul(source, s.texture[stage]);
            const uint32_t outputs = std::min(st.transformCount, 4u);
            if (st.projected && outputs >= 2) {
                // The last requested output is the divisor: for a count of 3, x and y are divided
                // by z, and z itself is left alone.
                const double q = coord[outputs - 1];
                if (std::fabs(q) < 0.25) out.texCertain[stage] = false;
                if (q != 0) {
                    for (uint32_t c = 0; c + 1 < outputs && c < 3; ++c) coord[c] /= q;
                }
            }
        }
        if (st.texGen == kPassThru) {
            for (int c = 0; c < 4; ++c) {
                // Applied after the transform and chosen by set, so 128 with a scale of 256
                // becomes 0.5. A zero scale means no scaling, and the mask keeps indices 4 to 7
                // inside the array.
                const float scale = s.textureScale[st.index & 3][c];
                coord[c] /= scale == 0 ? 1 : scale;
            }
        }
        out.t[stage] = ToFloat(coord);
    }
    return out;
}

VertexState RandomState(std::mt19937& rng) {
    VertexState s;
    const uint32_t blend = rng() % 7; // D3DRS_VERTEXBLEND 0-6
    // Blend values 0 to 6 give 1, 2, 2, 3, 3, 4 and 4 matrices; odd values and 0 imply the last
    // weight.
    s.worldMatrices = ((blend + (blend & 1)) >> 1) + 1;
    s.implicitWeight = (blend & 1) != 0 || blend == 0;
    for (Matrix& m : s.worldView) m = RandomAffine(rng);
    const uint32_t projection = rng() % 3;
    s.projection = projection == 0   ? Perspective(Uniform(rng, 0.5f, 1), Uniform(rng, 20, 50))
                   : projection == 1 ? Orthographic(rng)
                                     : Identity();
    s.lighting = Chance(rng, 70);
    s.twoSided = Chance(rng, 40);
    s.localViewer = Chance(rng, 50);
    s.normalize = Chance(rng, 60);
    s.specular = Chance(rng, 60);
    for (uint32_t i = 0; i < 4; ++i) {
        s.frontSources[i] = rng() % 3;
        s.backSources[i] = rng() % 3;
    }
    for (Light& l : s.lights) {
        l.type = Chance(rng, 30) ? kNoLight : 1 + rng() % 3;
        l.diffuse = RandomColour(rng);
        l.specular = RandomColour(rng);
        l.position = {Uniform(rng, -4, 4), Uniform(rng, -4, 4), Uniform(rng, 0, 8)};
        l.direction = RandomUnit(rng);
        l.range = Uniform(rng, 2, 12);
        l.falloff = Uniform(rng, 0.5f, 3);
        // A constant term of at least 0.5 keeps the attenuation sum positive.
        l.attenuation = {Uniform(rng, 0.5f, 1.5f), Uniform(rng, 0, 0.5f), Uniform(rng, 0, 0.2f)};
        l.theta = Uniform(rng, 0.3f, 1.5f);
        // The outer cone is always wider than the inner one, so the penumbra is positive.
        l.phi = l.theta + Uniform(rng, 0.1f, 1.2f);
    }
    s.ambientFront = {Uniform(rng, 0, 0.5f), Uniform(rng, 0, 0.5f), Uniform(rng, 0, 0.5f), 1};
    s.ambientBack = {Uniform(rng, 0, 0.5f), Uniform(rng, 0, 0.5f), Uniform(rng, 0, 0.5f), 1};
    s.materialDiffuse = RandomColour(rng);
    s.materialAmbient = RandomColour(rng);
    s.materialSpecular = RandomColour(rng);
    s.materialEmissive = {Uniform(rng, 0, 0.3f), Uniform(rng, 0, 0.3f), Uniform(rng, 0, 0.3f), 0};
    s.power = Uniform(rng, 0, 40);
    s.fogEnable = Chance(rng, 60);
    s.fogMode = rng() % 4;
    for (uint32_t stage = 0; stage < 4; ++stage) {
        Stage& st = s.stages[stage];
        st.texGen = Chance(rng, 50) ? kPassThru : 1 + rng() % 5;
        // About one stage in ten names a set from 4 to 7, which has no vertex register.
        st.index = Chance(rng, 90) ? rng() % 4 : 4 + rng() % 4;
        st.transformCount = Chance(rng, 50) ? 0 : 1 + rng() % 4;
        // Projection needs at least two outputs, matching the test in Evaluate.
        st.projected = st.transformCount >= 2 && Chance(rng, 50);
        // The steady column is the one Evaluate divides by: column 2 for a count of 3.
        s.texture[stage] = RandomTextureMatrix(rng, st.transformCount ? st.transformCount - 1 : 3);
    }
    for (uint32_t& count : s.componentCounts) count = rng() % 5;
    s.pointSprite = Chance(rng, 50);
    s.pointScale = Chance(rng, 50);
    s.pointSize = Uniform(rng, 1, 8);
    // The minimum stays below 2 and the maximum starts at 4, so the limits cannot cross.
    s.pointMin = Uniform(rng, 0, 2);
    s.pointMax = Uniform(rng, 4, 64);
    s.scaleA = Uniform(rng, 0.5f, 1.5f);
    s.scaleB = Uniform(rng, 0, 0.3f);
    s.scaleC = Uniform(rng, 0, 0.1f);
    s.targetHeight = 480;
    for (Vec4& d : s.defaults) d = {Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1), 1};
    // Starts at 1 so that the position always comes from the vertex inputs.
    for (uint32_t i = 1; i < 16; ++i) {
        if (Chance(rng, 25)) s.defaulted |= 1u << i;
    }
    for (Vec4& scale : s.textureScale) {
        scale = Chance(rng, 50) ? Vec4 {1, 1, 1, 1} : Vec4 {Uniform(rng, 16, 256), Uniform(rng, 16, 256), 1, 1};
    }
    return s;
}

std::array<Vec4, 16> RandomInputs(std::mt19937& rng) {
    std::array<Vec4, 16> v;
    for (Vec4& r : v) r = {Uniform(rng, -2, 2), Uniform(rng, -2, 2), Uniform(rng, -2, 2), Uniform(rng, 1, 2)};
    // A w of 1 applies the matrices' translation in full; this and the lines below override the
    // general fill above.
    v[0][3] = 1;
    v[1] = {Uniform(rng, 0, 1), Uniform(rng, 0, 1), Uniform(rng, 0, 1), Uniform(rng, 0, 1)};
    for (uint32_t colour : {3u, 4u, 7u, 8u}) v[colour] = RandomColour(rng);
    v[6][0] = Uniform(rng, 1, 8);
    return v;
}

} // namespace ffv_reference
