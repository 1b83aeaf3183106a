/*
 * Computes on the CPU what a fixed-function pixel should come out as, so that a shader's result
 * can be held against it. Evaluate runs up to four stages over a small register set, each sampling
 * a texture, resolving arguments and applying one operation per channel, then applies specular,
 * fog and the alpha test in that order. One PixelState feeds both sides: Evaluate reads it
 * directly, and SharedWords lays the same values out as constant words. An outcome loses its
 * certain flag where a rounding difference could flip it, so callers can skip that pixel.
 * RandomState draws states from the caller's generator.
 */
#include "fixed_function_pixel_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ff_reference {

namespace {

using combiner_reference::ReferenceTexture;
using combiner_reference::TextureKind;

enum Op : uint32_t {
    kDisable = 1,
    kSelect1,
    kSelect2,
    kModulate,
    kModulate2x,
    kModulate4x,
    kAdd,
    kAddSigned,
    kAddSigned2x,
    kSubtract,
    kAddSmooth,
    kBlendDiffuseAlpha,
    kBlendCurrentAlpha,
    kBlendTextureAlpha,
    kBlendFactorAlpha,
    kBlendTextureAlphaPm,
    kPremodulate,
    kModulateAlphaAddColour,
    kModulateColourAddAlpha,
    kModulateInvAlphaAddColour,
    kModulateInvColourAddAlpha,
    kDotProduct3,
    kMultiplyAdd,
    kLerp,
};
enum Arg : uint32_t { kDiffuse = 0, kCurrent, kTexture, kFactor, kSpecular, kTemp };
// Modifier bits sit above the low four bits that select the source, so 0x32 is the texture's alpha
// in every channel, complemented.
constexpr uint32_t kComplement = 0x10, kAlphaReplicate = 0x20;

// Shared-constant word indices.
constexpr uint32_t kCombinerWords = 16 * 4, kTextureTypes = 52 * 4, kFactorWord = 84 * 4, kSpecularFog = 85 * 4;
constexpr uint32_t kFogRange = 86 * 4, kFogAlpha = 87 * 4;

struct Registers {
    Vec4 diffuse, current, texel, factor, specular, temp;
};

Vec4 Splat(float v) {
    return {v, v, v, v};
}

Vec4 Argument(const Registers& r, uint32_t arg) {
    Vec4 v;
    switch (arg & 0xF) {
    case kDiffuse: v = r.diffuse; break;
    case kTexture: v = r.texel; break;
    case kFactor: v = r.factor; break;
    case kSpecular: v = r.specular; break;
    case kTemp: v = r.temp; break;
    default: v = r.current; break;
    }
    // Both modifiers work on the copy in v, so the register itself stays unchanged. An alpha of
    // 0.3 under both gives 0.7 in all four channels.
    if (arg & kAlphaReplicate) v = Splat(v[3]);
    if (arg & kComplement) {
        for (float& c : v) c = 1 - c;
    }
    return v;
}

float Lerp(float a, float b, float t) {
    return a * t + b * (1 - t); // t selects a
}

// One channel of an operation; `c` is the channel (3 = alpha).
float Channel(uint32_t op, const Vec4& a0, const Vec4& a1, const Vec4& a2, const Registers& r, int c) {
    switch (op) {
    case kSelect1: return a1[c];
    case kSelect2: return a2[c];
    case kModulate: return a1[c] * a2[c];
    case kModulate2x: return 2 * a1[c] * a2[c];
    case kModulate4x: return 4 * a1[c] * a2[c];
    case kAdd: return a1[c] + a2[c];
    case kAddSigned: return a1[c] + a2[c] - 0.5f;
    case kAddSigned2x: return 2 * (a1[c] + a2[c] - 0.5f);
    case kSubtract: return a1[c] - a2[c];
    case kAddSmooth: return a1[c] + a2[c] - a1[c] * a2[c];
    case kBlendDiffuseAlpha: return Lerp(a1[c], a2[c], r.diffuse[3]);
    case kBlendCurrentAlpha: return Lerp(a1[c], a2[c], r.current[3]);
    case kBlendTextureAlpha: return Lerp(a1[c], a2[c], r.texel[3]);
    case kBlendFactorAlpha: return Lerp(a1[c], a2[c], r.factor[3]);
    case kBlendTextureAlphaPm: return a1[c] + a2[c] * (1 - r.texel[3]);
    case kModulateAlphaAddColour: return c == 3 ? a1[3] : a1[c] + a1[3] * a2[c];
    case kModulateColourAddAlpha: return c == 3 ? a1[3] : a1[c] * a2[c] + a1[3];
    case kModulateInvAlphaAddColour: return c == 3 ? a1[3] : (1 - a1[3]) * a2[c] + a1[c];
    case kModulateInvColourAddAlpha: return c == 3 ? a1[3] : (1 - a1[c]) * a2[c] + a1[3];
    case kDotProduct3: {
        float d = 0;
        // The arguments are signed values centred on 0.5. Two arguments of {1, 0.5, 0.5} sum to
        // 0.25, which the factor 4 brings to 1; opposed directions go negative and clamp to 0.
        for (int i = 0; i < 3; ++i) d += (a1[i] - 0.5f) * (a2[i] - 0.5f);
        return std::clamp(4 * d, 0.0f, 1.0f);
    }
    case kMultiplyAdd: return a0[c] + a1[c] * a2[c];
    case kLerp: return Lerp(a1[c], a2[c], a0[c]);
    default: return a1[c];
    }
}

combiner_reference::Lookup Sample(const ReferenceTexture& texture, const Vec4& t) {
    switch (texture.kind) {
    case TextureKind::TwoD: return combiner_reference::Sample2D(texture, t[0], t[1]);
    case TextureKind::ThreeD: return combiner_reference::Sample3D(texture, t[0], t[1], t[2]);
    case TextureKind::Cube: return combiner_reference::SampleCube(texture, t[0], t[1], t[2]);
    // A stage without a texture reads opaque white and counts as certain.
    default: return {{1, 1, 1, 1}, true};
    }
}

uint32_t FloatBits(float v) {
    return std::bit_cast<uint32_t>(v);
}

// Whether an alpha sits within rounding distance of a byte boundary.
bool NearByteEdge(float alpha) {
    // Evaluate rounds alpha to the nearest byte, so its result jumps halfway between two bytes:
    // 0.5 scales to 127.5 and is near, 128/255 scales to 128 and is not.
    const float scaled = std::clamp(alpha, 0.0f, 1.0f) * 255;
    return std::fabs(scaled - std::floor(scaled) - 0.5f) < 1e-3f;
}

} // namespace

PixelState PixelState::Disabled() {
    PixelState state;
    // The colour operation alone is enough, because Evaluate stops at the first stage where it is
    // kDisable.
    for (auto& stage : state.words) stage[0] = kDisable;
    return state;
}

uint32_t PixelState::Dimension(uint32_t stage) const {
    switch (scene.textures[stage].kind) {
    case TextureKind::TwoD: return 1;
    case TextureKind::ThreeD: return 2;
    case TextureKind::Cube: return 3;
    default: return 0;
    }
}

std::vector<std::pair<uint32_t, uint32_t>> PixelState::SharedWords() const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t s = 0; s < 4; ++s) {
        // Words of one stage lie 16 apart and the stage picks the component: the alpha operation
        // (w = 4) of stage 2 goes to 64 + 64 + 2 = 130.
        for (uint32_t w = 0; w < 9; ++w) out.push_back({kCombinerWords + 16 * w + s, words[s][w]});
        out.push_back({kTextureTypes + s, Dimension(s)});
    }
    for (uint32_t c = 0; c < 4; ++c) out.push_back({kFactorWord + c, FloatBits(textureFactor[c])});
    out.push_back({kSpecularFog, specularEnable});
    out.push_back({kSpecularFog + 1, fogEnable});
    out.push_back({kSpecularFog + 2, fogTableMode});
    out.push_back({kSpecularFog + 3, FloatBits(fogDensity)});
    out.push_back({kFogRange, FloatBits(fogStart)});
    out.push_back({kFogRange + 1, FloatBits(fogEnd)});
    out.push_back({kFogRange + 2, FloatBits(fogColour[0])});
    out.push_back({kFogRange + 3, FloatBits(fogColour[1])});
    out.push_back({kFogAlpha, FloatBits(fogColour[2])});
    return out;
}

Outcome Evaluate(const PixelState& state, const PixelInput& input) {
    Outcome outcome;
    Registers r {};
    // The first stage sees the diffuse colour as current, and with no stage enabled that colour
    // goes straight on to specular and fog.
    r.diffuse = r.current = input.d0;
    r.specular = input.d1;
    r.factor = state.textureFactor;
    for (uint32_t s = 0; s < 4; ++s) {
        const auto& w = state.words[s];
        if (w[0] == kDisable) break;
        const combiner_reference::Lookup texel = Sample(state.scene.textures[s], input.t[s]);
        if (!texel.certain) outcome.certain = false;
        r.texel = texel.value;
        // All arguments are resolved before the result is stored, so a stage may read the register
        // it overwrites.
        const Vec4 c0 = Argument(r, w[1]), c1 = Argument(r, w[2]), c2 = Argument(r, w[3]);
        Vec4 result;
        for (int c = 0; c < 3; ++c) result[c] = Channel(w[0], c0, c1, c2, r, c);
        if (w[0] == kDotProduct3) {
            // The dot product fills alpha too, and this stage's alpha operation is ignored.
            result[3] = result[0];
        } else if (w[4] == kDisable) {
            result[3] = r.current[3];
        } else {
            // Spreading alpha over all channels lets operations that read channels 0 to 2, such as
            // kDotProduct3, work on alpha values.
            const Vec4 a0 = Splat(Argument(r, w[5])[3]), a1 = Splat(Argument(r, w[6])[3]);
            const Vec4 a2 = Splat(Argument(r, w[7])[3]);
            result[3] = Channel(w[4], a0, a1, a2, r, 3);
        }
        // Clamping here keeps overbright values from the next stage: kModulate4x of 0.8 and 0.8 is
        // 2.56 and goes on as 1.
        for (float& v : result) v = std::clamp(v, 0.0f, 1.0f);
        (w[8] == kTemp ? r.temp : r.current) = result;
    }
    Vec4 out = r.current;
    if (state.specularEnable) {
        for (int c = 0; c < 3; ++c) out[c] = std::clamp(out[c] + r.specular[c], 0.0f, 1.0f);
    }
    if (state.fogEnable) {
        const float d = input.fog;
        // In table modes 1 to 3 the fog input is a distance that yields the factor; otherwise it
        // is the factor itself.
        float f = d;
        if (state.fogTableMode == 1) {
            f = std::exp(-d * state.fogDensity);
        } else if (state.fogTableMode == 2) {
            f = std::exp(-(d * state.fogDensity) * (d * state.fogDensity));
        } else if (state.fogTableMode == 3) {
            // Start 0.2 and end 0.8 give 0.75 at d = 0.35. Equal limits would divide by zero, so
            // they act as a step instead.
            f = state.fogEnd != state.fogStart ? (state.fogEnd - d) / (state.fogEnd - state.fogStart)
                                               : (d <= state.fogStart ? 1.0f : 0.0f);
        }
        f = std::clamp(f, 0.0f, 1.0f);
        // Alpha is left out, so fog cannot change the alpha test below.
        for (int c = 0; c < 3; ++c) out[c] = state.fogColour[c] * (1 - f) + out[c] * f;
    }
    const auto& scene = state.scene;
    if (scene.alphaTestEnable) {
        if (NearByteEdge(out[3])) outcome.certain = false;
        const auto a = static_cast<uint32_t>(std::lround(std::clamp(out[3], 0.0f, 1.0f) * 255));
        const auto ref = static_cast<uint32_t>(std::lround(std::clamp(scene.alphaRef, 0.0f, 1.0f) * 255));
        bool pass = true;
        switch (scene.alphaFunc) {
        case 1: pass = false; break;
        case 2: pass = a < ref; break;
        case 3: pass = a == ref; break;
        case 4: pass = a <= ref; break;
        case 5: pass = a > ref; break;
        case 6: pass = a != ref; break;
        case 7: pass = a >= ref; break;
        default: break;
        }
        outcome.killed = !pass;
    }
    outcome.color = out;
    return outcome;
}

PixelState RandomState(std::mt19937& rng) {
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    auto unit = [&] { return std::uniform_real_distribution<float>(0, 1)(rng); };
    auto arg = [&] {
        uint32_t a = pick(0, 5);
        if (pick(0, 3) == 0) a |= kComplement;
        if (pick(0, 3) == 0) a |= kAlphaReplicate;
        return a;
    };
    PixelState state = PixelState::Disabled();
    const uint32_t stages = pick(1, 4);
    for (uint32_t s = 0; s < stages; ++s) {
        auto& w = state.words[s];
        // A braced list is evaluated left to right, which keeps the order of the draws fixed.
        // Colour operations start at 2, since a disabled one would end the chain before the chosen
        // number of stages.
        w = {pick(2, 24), arg(), arg(), arg(), pick(1, 24), arg(), arg(), arg(), pick(0, 3) == 0 ? kTemp : kCurrent};
        if (w[4] == kDisable && pick(0, 1)) w[4] = kSelect1;
        if (pick(0, 2) != 0) state.scene.textures[s] = combiner_reference::RandomTexture(rng, TextureKind::TwoD);
    }
    state.textureFactor = {unit(), unit(), unit(), unit()};
    state.specularEnable = pick(0, 1);
    state.fogEnable = pick(0, 1);
    state.fogTableMode = pick(0, 3);
    state.fogDensity = unit() * 2;
    state.fogStart = unit() * 0.5f;
    // Start is at most 0.5 and end at least 0.5, so the linear range does not run backwards.
    state.fogEnd = 0.5f + unit() * 0.5f;
    state.fogColour = {unit(), unit(), unit()};
    state.scene.alphaTestEnable = pick(0, 1);
    state.scene.alphaFunc = pick(1, 8);
    // A whole number of 255ths rounds back to exactly the drawn byte in Evaluate.
    state.scene.alphaRef = static_cast<float>(pick(0, 255)) / 255.0f;
    return state;
}

} // namespace ff_reference
