/*
 * Computes on the CPU the colour, depth and kill result a pixel should get from a combiner
 * definition, and draws the random definitions, textures and pixels to try. Evaluate carries one
 * register array through the vertex inputs, the four texture stages, up to eight combiner stages,
 * the final combiner and the alpha test, in that order, since each step reads what earlier ones
 * left there. Helpers that turn a float into a byte, a texel or a cube face clear a shared certain
 * flag when the value lies near a step, and nothing here sets it again. The generators take all
 * randomness from the caller's engine, so the sequence of draws decides the scene.
 */
#include "combiner_reference.h"

#include <algorithm>
#include <cmath>

namespace combiner_reference {

namespace {

// How close to a step a value may lie before the GPU's rounding could take
// it across: texture coordinates in texels (the rasteriser may keep as few
// as four bits below the texel), bytes in units of 1/255, cube axes relative.
constexpr float kTexelMargin = 1.0f / 256;
constexpr float kEdgeMargin = 1e-3f;

using Registers = std::array<Vec4, 18>;

// Slots past the sixteen that a four-bit register field can name. FinalInput redirects c0 and c1
// here, so the final constants never overwrite the stage constants.
constexpr uint32_t kFC0 = 16, kFC1 = 17;

float Clamp01(float x) {
    return std::min(std::max(x, 0.0f), 1.0f);
}

// count must stay below 32, or the shift that builds the mask is undefined.
uint32_t Bits(uint32_t word, uint32_t shift, uint32_t count) {
    return (word >> shift) & ((1u << count) - 1);
}

// The 8-bit value kept of a component, and whether it is near a rounding step.
uint32_t ByteOf(float x, bool* certain) {
    // Example: 0.5 scales to 127.5, exactly on a step, so the result is 128 but certain is
    // cleared; 0.4 scales to 102, well away from the steps at 101.5 and 102.5.
    const float scaled = Clamp01(x) * 255.0f;
    if (std::fabs(scaled - std::floor(scaled) - 0.5f) < kEdgeMargin) *certain = false;
    return static_cast<uint32_t>(std::floor(scaled + 0.5f));
}

// The lowest byte becomes component 0 (red) and the highest becomes alpha, matching the component
// order the stages index.
Vec4 TexelValue(uint32_t texel) {
    return {(texel & 0xFF) / 255.0f, ((texel >> 8) & 0xFF) / 255.0f, ((texel >> 16) & 0xFF) / 255.0f,
            (texel >> 24) / 255.0f};
}

// The texel index along one axis for a normalised coordinate (nearest,
// clamped to the edge).
uint32_t TexelIndex(float coordinate, uint32_t side, bool* certain) {
    const float scaled = coordinate * static_cast<float>(side);
    if (!std::isfinite(scaled)) {
        *certain = false;
        // Infinity and NaN must leave here, because converting them to an integer below would be
        // undefined. The index is only a placeholder, as the lookup no longer counts as certain.
        return 0;
    }
    const float nearestEdge = std::round(scaled);
    // The outer edges 0 and side are exempt: clamping picks the same texel on both sides of them.
    // With side 4, coordinate 0.5 scales to 2.0 and is uncertain between texels 1 and 2, 0.625
    // scales to 2.5 and is surely texel 2, and 1.0 is surely texel 3.
    if (std::fabs(scaled - nearestEdge) < kTexelMargin && nearestEdge > 0 && nearestEdge < side) *certain = false;
    return static_cast<uint32_t>(std::clamp(std::floor(scaled), 0.0f, static_cast<float>(side - 1)));
}

// Input mappings of the combiners.
float MapInput(float x, uint32_t mapping) {
    // The mapping is compared as the top three bits of the input byte, left unshifted by
    // DecodeInput. Only the two signed mappings let a negative value through; the others first
    // raise it to 0, so -0.5 becomes -1 under kExpandNormal and 1 under kExpandNegate.
    switch (mapping) {
    case kUnsignedIdentity: return std::max(0.0f, x);
    case kUnsignedInvert: return 1.0f - Clamp01(x);
    case kExpandNormal: return 2.0f * std::max(0.0f, x) - 1.0f;
    case kExpandNegate: return 1.0f - 2.0f * std::max(0.0f, x);
    case kHalfBiasNormal: return std::max(0.0f, x) - 0.5f;
    case kHalfBiasNegate: return 0.5f - std::max(0.0f, x);
    case kSignedIdentity: return x;
    default: return -x;
    }
}

// Output mappings, by index: bias first, then the scale; then the register clamp.
float MapOutput(float x, uint32_t index) {
    // Bit 0 selects the bias and the two bits above it the scale, so index must be 0-7. Example:
    // index 3 turns 0.75 into (0.75 - 0.5) * 2 = 0.5.
    const bool bias = index & 1;
    static constexpr float kScales[4] = {1.0f, 2.0f, 4.0f, 0.5f};
    const float value = (bias ? x - 0.5f : x) * kScales[index >> 1];
    return std::min(std::max(value, -1.0f), 1.0f);
}

// Relies on t0 to r1 having consecutive numbers. A write to any other register, the zero register
// included, is dropped, which is how a stage discards an output.
bool Writable(uint32_t reg) {
    return reg == kV0 || reg == kV1 || (reg >= kT0 && reg <= kR1);
}

struct StageInput {
    uint32_t reg, alpha, mapping;
};
// The low four bits name the register, bit 4 selects alpha and the top three bits are the mapping.
// Alpha and mapping stay in place so they compare directly with the constants.
StageInput DecodeInput(uint32_t byte) {
    return {byte & 0x0F, byte & 0x10, byte & 0xE0};
}

// A colour-portion input as four lanes: rgb (or aaa) and, in the fourth, the
// blue (or alpha) a blue-to-alpha output takes.
Vec4 ColorInput(const Registers& regs, StageInput in) {
    // The zero register is replaced here and not read from the array, so its slot may hold
    // anything. The mapping still applies: zero under kUnsignedInvert is how a definition writes
    // the constant 1.
    const Vec4 raw = in.reg == kZero ? Vec4 {} : regs[in.reg];
    Vec4 lanes = in.alpha ? Vec4 {raw[3], raw[3], raw[3], raw[3]} : Vec4 {raw[0], raw[1], raw[2], raw[2]};
    for (float& lane : lanes) lane = MapInput(lane, in.mapping);
    return lanes;
}

float AlphaInput(const Registers& regs, StageInput in) {
    // Without the alpha bit, an alpha-portion input takes blue, not its own alpha.
    const Vec4 raw = in.reg == kZero ? Vec4 {} : regs[in.reg];
    return MapInput(in.alpha ? raw[3] : raw[2], in.mapping);
}

// The test is on the rounded byte, not the float. 0.4 gives 102, below 128 and even, so AB is
// taken in both modes; 0.6 gives 153, at least 128 and odd, so CD is taken in both.
bool MuxTakesCD(float r0Alpha, bool msb, bool* certain) {
    const uint32_t byte = ByteOf(r0Alpha, certain);
    return msb ? byte >= 128 : (byte & 1) != 0;
}

struct PortionOutputs {
    uint32_t ab, cd, sum, mapping;
    bool abDot, cdDot, mux, abBlueToAlpha, cdBlueToAlpha;
};
// The inverse of Out::Word; a change to the bit layout has to be made in both. The initialisers
// follow the field order of PortionOutputs, not the bit order.
PortionOutputs DecodeOutputs(uint32_t word) {
    return {Bits(word, 4, 4),       Bits(word, 0, 4),       Bits(word, 8, 4),
            Bits(word, 15, 3),      Bits(word, 13, 1) != 0, Bits(word, 12, 1) != 0,
            Bits(word, 14, 1) != 0, Bits(word, 19, 1) != 0, Bits(word, 18, 1) != 0};
}

// Reads regs and writes only to next, so no output of this stage can feed an input of the same
// stage.
void ColorPortion(const Registers& regs, Registers* next, uint32_t inputs, uint32_t outputs, bool muxMsb,
                  bool* certain) {
    const PortionOutputs o = DecodeOutputs(outputs);
    const Vec4 a = ColorInput(regs, DecodeInput(Bits(inputs, 24, 8)));
    const Vec4 b = ColorInput(regs, DecodeInput(Bits(inputs, 16, 8)));
    const Vec4 c = ColorInput(regs, DecodeInput(Bits(inputs, 8, 8)));
    const Vec4 d = ColorInput(regs, DecodeInput(Bits(inputs, 0, 8)));
    auto product = [](const Vec4& x, const Vec4& y, bool dot) {
        if (dot) {
            const float value = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
            // The dot product uses three lanes but fills all four, so a blue-to-alpha output
            // receives it as well.
            return Vec4 {value, value, value, value};
        }
        return Vec4 {x[0] * y[0], x[1] * y[1], x[2] * y[2], x[3] * y[3]};
    };
    const Vec4 ab = product(a, b, o.abDot), cd = product(c, d, o.cdDot);
    Vec4 third {};
    // The selector is r0's alpha from before the stage. MuxTakesCD runs only for a mux, so a sum
    // does not lose certainty over r0's alpha.
    const bool takesCD = o.mux && MuxTakesCD(regs[kR0][3], muxMsb, certain);
    for (int i = 0; i < 4; ++i) third[i] = o.mux ? (takesCD ? cd[i] : ab[i]) : ab[i] + cd[i];
    auto write = [&](uint32_t reg, const Vec4& value, bool blueToAlpha) {
        if (!Writable(reg)) return;
        for (int i = 0; i < 3; ++i) (*next)[reg][i] = MapOutput(value[i], o.mapping);
        // Lane 3 already holds the blue product, or the dot product. Without this flag the colour
        // portion leaves the register's alpha alone.
        if (blueToAlpha) (*next)[reg][3] = MapOutput(value[3], o.mapping);
    };
    // The order matters when two outputs name the same register: CD replaces AB, and the third
    // output replaces both.
    write(o.ab, ab, o.abBlueToAlpha);
    write(o.cd, cd, o.cdBlueToAlpha);
    // A dot product on either side leaves no third output, whatever register the word names for
    // it.
    if (!o.abDot && !o.cdDot) write(o.sum, third, false);
}

// Works like ColorPortion on a single lane. It runs second on the same next, so where it writes a
// register's alpha it replaces one left there by a blue-to-alpha output.
void AlphaPortion(const Registers& regs, Registers* next, uint32_t inputs, uint32_t outputs, bool muxMsb,
                  bool* certain) {
    const PortionOutputs o = DecodeOutputs(outputs);
    const float a = AlphaInput(regs, DecodeInput(Bits(inputs, 24, 8)));
    const float b = AlphaInput(regs, DecodeInput(Bits(inputs, 16, 8)));
    const float c = AlphaInput(regs, DecodeInput(Bits(inputs, 8, 8)));
    const float d = AlphaInput(regs, DecodeInput(Bits(inputs, 0, 8)));
    const float ab = a * b, cd = c * d;
    const float third = o.mux ? (MuxTakesCD(regs[kR0][3], muxMsb, certain) ? cd : ab) : ab + cd;
    auto write = [&](uint32_t reg, float value) {
        if (Writable(reg)) (*next)[reg][3] = MapOutput(value, o.mapping);
    };
    write(o.ab, ab);
    write(o.cd, cd);
    write(o.sum, third);
}

float FogFactor(const PixelConstantRegisters& k, float d) {
    using namespace pixel_register;
    // A factor of 1 means no fog: the default final combiner uses it to weight r0 against the fog
    // colour.
    if (k.registers[kFogEnable][0] == 0) return 1.0f;
    const auto mode = static_cast<uint32_t>(k.registers[kFogInfo][0]);
    const float density = k.registers[kFogInfo][1], start = k.registers[kFogInfo][2], end = k.registers[kFogInfo][3];
    // Modes other than 1-3 use the incoming value itself as the factor, clamped like the rest.
    float f = d;
    if (mode == 1) f = std::exp(-d * density);
    if (mode == 2) f = std::exp(-(d * density) * (d * density));
    // Linear fog with start 0.2 and end 1.0 gives (1.0 - 0.6) / 0.8 = 0.5 at d = 0.6. Equal start
    // and end would divide by zero, so they become a hard step at start.
    if (mode == 3) f = end != start ? (end - d) / (end - start) : (d <= start ? 1.0f : 0.0f);
    return Clamp01(f);
}

bool AlphaTestPasses(const Scene& scene, float alpha, bool* certain) {
    // Returns before any rounding, so a disabled test cannot make the pixel uncertain.
    if (scene.alphaTestEnable == 0) return true;
    // Both sides are compared as bytes, which makes the equality functions meaningful: alphas that
    // differ only by float noise count as equal unless one is near a rounding step.
    const uint32_t a = ByteOf(alpha, certain), reference = ByteOf(scene.alphaRef, certain);
    switch (scene.alphaFunc) {
    case 1: return false;
    case 2: return a < reference;
    case 3: return a == reference;
    case 4: return a <= reference;
    case 5: return a > reference;
    case 6: return a != reference;
    case 7: return a >= reference;
    default: return true;
    }
}

// Dot-product mappings of a texel (as bytes; a texel that did not come from
// texture bytes is rounded first).
std::array<float, 3> DotMap(uint32_t mapping, const Vec4& texel, bool* certain) {
    float byte[4];
    for (int i = 0; i < 4; ++i) byte[i] = static_cast<float>(ByteOf(texel[i], certain));
    // Modes 4-7 read the texel as two 16-bit numbers: alpha over red, and green over blue.
    const float hi = byte[3] * 256 + byte[0], lo = byte[1] * 256 + byte[2];
    // Rebuilds the third component of a unit vector from the other two. The clamp keeps the square
    // root real when those two are already longer than 1.
    auto hemisphere = [](float h, float l) {
        return std::array<float, 3> {h, l, std::sqrt(std::max(0.0f, 1 - h * h - l * l))};
    };
    std::array<float, 3> out {};
    switch (mapping) {
    case 0:
        for (int i = 0; i < 3; ++i) out[i] = texel[i];
        break;
    case 1:
        // Biased bytes: 128 maps to 0 and 255 to 1, while 0 would give -128/127 and is held at -1.
        for (int i = 0; i < 3; ++i) out[i] = std::max((byte[i] - 128) / 127, -1.0f);
        break;
    case 2:
        // Spans -1 to 1 evenly with no exact zero: 127 gives -1/255 and 128 gives 1/255.
        for (int i = 0; i < 3; ++i) out[i] = (2 * byte[i] - 255) / 255;
        break;
    case 3:
        // Two's complement bytes: 127 gives 1, 255 stands for -1 and gives -1/127, and 128 stands
        // for -128 and is held at -1.
        for (int i = 0; i < 3; ++i) out[i] = std::max((byte[i] >= 128 ? byte[i] - 256 : byte[i]) / 127, -1.0f);
        break;
    case 4: out = {hi / 65535, lo / 65535, 1.0f}; break;
    case 5: out = hemisphere(std::max((hi - 32768) / 32767, -1.0f), std::max((lo - 32768) / 32767, -1.0f)); break;
    case 6: out = hemisphere((2 * hi - 65535) / 65535, (2 * lo - 65535) / 65535); break;
    default:
        out = hemisphere(std::max((hi >= 32768 ? hi - 65536 : hi) / 32767, -1.0f),
                         std::max((lo >= 32768 ? lo - 65536 : lo) / 32767, -1.0f));
        break;
    }
    return out;
}

// The texture stages in order.
struct TextureStages {
    const Scene& scene;
    const PixelInput& input;
    Registers& regs;
    bool* certain;
    bool* killed;
    float* depth;
    float dots[4] = {0, 0, 0, 0};

    const PixelShaderDefinition& words() const { return scene.definition; }
    uint32_t Mode(uint32_t s) const { return Bits(words().textureModes, 5 * s, 5); }
    // The stage whose result a dependent mode reads. Stage 0 has none (-1), stage 1 can only use
    // stage 0, and stages 2 and 3 choose by fields of inputTexture.
    int SourceStage(uint32_t s) const {
        if (s == 0) return -1;
        if (s == 1) return 0;
        if (s == 2) return static_cast<int>(Bits(words().inputTexture, 16, 1));
        return static_cast<int>(Bits(words().inputTexture, 20, 2));
    }
    // This and the two helpers below accept stage numbers outside 0-3 and yield zero, so Run can
    // ask for one or two stages back without checking.
    Vec4 TexReg(int s) const { return s >= 0 && s <= 3 ? regs[kT0 + s] : Vec4 {}; }
    float DotBefore(int s) const { return s >= 0 && s <= 3 ? dots[s] : 0.0f; }
    float W(int s) const { return s >= 0 && s <= 3 ? input.t[s][3] : 0.0f; }
    // Dot product of this stage's coordinates with the mapped source texel. Stage 0 has no source,
    // so its result is zero. The value is only returned; Run stores it in dots when later stages
    // need it.
    float StageDot(uint32_t s) const {
        if (s > 3) return 0.0f;
        const uint32_t mapping = s == 0 ? 0 : Bits(words().dotMapping, 4 * (s - 1), 3);
        const std::array<float, 3> mapped = DotMap(mapping, TexReg(SourceStage(s)), certain);
        const Vec4& tc = input.t[s];
        return tc[0] * mapped[0] + tc[1] * mapped[1] + tc[2] * mapped[2];
    }
    Vec4 Take(const Lookup& lookup) const {
        if (!lookup.certain) *certain = false;
        return lookup.value;
    }
    // Reflects e about n as 2n(n.e)/(n.n) - e; dividing by n.n means n need not be unit length.
    // Example: n = (0, 0, 2) and e = (0, 0, 1) give 2 * 2 * 2 / 4 - 1 = 1, so (0, 0, 1). A zero
    // normal would divide by zero and returns -e instead.
    Vec4 Reflect(float n0, float n1, float n2, float e0, float e1, float e2) const {
        const float nn = n0 * n0 + n1 * n1 + n2 * n2;
        if (nn == 0) return {-e0, -e1, -e2, 0};
        const float ne = n0 * e0 + n1 * e1 + n2 * e2;
        return {2 * n0 * ne / nn - e0, 2 * n1 * ne / nn - e1, 2 * n2 * ne / nn - e2, 0};
    }

    Vec4 Run(uint32_t s) {
        const ReferenceTexture& tex = scene.textures[s];
        const Vec4& tc = input.t[s];
        // A zero q counts as 1 to avoid a division by zero. Only modes 1 and 2 divide by q.
        const float q = tc[3] != 0 ? tc[3] : 1.0f;
        const Vec4 source = TexReg(SourceStage(s));
        const float* bem = scene.constants.registers[pixel_register::kBem + s];
        const float* lum = scene.constants.registers[pixel_register::kLum + s];
        const int is = static_cast<int>(s);
        switch (Mode(s)) {
        case 0: return {};
        case 1: return Take(Sample2D(tex, tc[0] / q, tc[1] / q));
        case 2: return Take(Sample3D(tex, tc[0] / q, tc[1] / q, tc[2] / q));
        case 3: return Take(SampleCube(tex, tc[0], tc[1], tc[2]));
        case 4: return {Clamp01(tc[0]), Clamp01(tc[1]), Clamp01(tc[2]), Clamp01(tc[3])};
        case 5:
            for (uint32_t c = 0; c < 4; ++c) {
                // Each stage owns four bits, one per coordinate: component 1 of stage 2 is bit 9.
                // A set bit kills on zero or above, a clear bit on below zero, so near zero the
                // sign decides the outcome and the pixel is marked uncertain.
                const bool discardWhenPositive = Bits(words().compareMode, 4 * s + c, 1);
                if (std::fabs(tc[c]) < 1e-6f) *certain = false;
                if (discardWhenPositive ? tc[c] >= 0 : tc[c] < 0) *killed = true;
            }
            return {};
        case 6:
        case 7: {
            const float du = source[2], dv = source[1];
            // Blue and green of the source texel are offsets, turned by the 2x2 matrix in bem
            // before they move the coordinates. With an identity matrix, u moves by blue and v by
            // green.
            Vec4 value = Take(Sample2D(tex, tc[0] + bem[0] * du + bem[2] * dv, tc[1] + bem[1] * du + bem[3] * dv));
            if (Mode(s) == 7) {
                // Mode 7 also scales the colour, but not the alpha, by a luminance from the
                // source's red. With lum = (1.5, -0.25), a red of 0.5 gives 0.5.
                const float scale = Clamp01(source[0] * lum[0] + lum[1]);
                for (int i = 0; i < 3; ++i) value[i] *= scale;
            }
            return value;
        }
        case 8: {
            // Uses the results of the two preceding stages whatever inputTexture says.
            const Vec4 eye = TexReg(is - 2), light = TexReg(is - 1);
            return Take(Sample3D(tex, eye[0], light[0], light[1] - eye[1]));
        }
        case 9: dots[s] = StageDot(s); return Take(Sample2D(tex, DotBefore(is - 1), dots[s]));
        case 10:
            dots[s] = StageDot(s);
            *depth = dots[s] != 0 ? Clamp01(DotBefore(is - 1) / dots[s]) : 1.0f;
            return {};
        // Needs the next stage's dot product before that stage has run, so it is computed ahead
        // here without being stored. In stage 3 there is no next stage and the third component is
        // zero.
        case 11: dots[s] = StageDot(s); return Take(SampleCube(tex, DotBefore(is - 1), dots[s], StageDot(s + 1)));
        case 12: {
            dots[s] = StageDot(s);
            // The eye vector is made of the fourth coordinates of this stage and the two before
            // it, and the normal of their three dot products.
            const Vec4 r = Reflect(DotBefore(is - 2), DotBefore(is - 1), dots[s], W(is - 2), W(is - 1), W(is));
            return Take(SampleCube(tex, r[0], r[1], r[2]));
        }
        case 13: dots[s] = StageDot(s); return Take(Sample3D(tex, DotBefore(is - 2), DotBefore(is - 1), dots[s]));
        case 14: dots[s] = StageDot(s); return Take(SampleCube(tex, DotBefore(is - 2), DotBefore(is - 1), dots[s]));
        case 15: return Take(Sample2D(tex, source[3], source[0]));
        case 16: return Take(Sample2D(tex, source[1], source[2]));
        // Samples nothing; it leaves its dot product for a later stage to combine with its own.
        case 17: dots[s] = StageDot(s); return {};
        case 18: {
            dots[s] = StageDot(s);
            // Same as mode 12, with a constant eye vector of (0, 0, 1).
            const Vec4 r = Reflect(DotBefore(is - 2), DotBefore(is - 1), dots[s], 0, 0, 1);
            return Take(SampleCube(tex, r[0], r[1], r[2]));
        }
        // Mode numbers above 18 have no defined result here, so the pixel is not held to the zero
        // returned.
        default: *certain = false; return {};
        }
    }
};

// In the final combiner c0 and c1 mean its own two constants. The shift keeps them apart from the
// values the last stage left in the kC0 and kC1 slots.
StageInput FinalInput(uint32_t byte) {
    StageInput in = DecodeInput(byte);
    if (in.reg == kC0 || in.reg == kC1) in.reg += kFC0 - kC0;
    return in;
}

float FinalMap(float x, uint32_t mapping) {
    return MapInput(x, mapping);
}

std::array<float, 3> FinalColorInput(const Registers& regs, StageInput in) {
    const Vec4 raw = in.reg == kZero ? Vec4 {} : regs[in.reg];
    std::array<float, 3> out {};
    for (int i = 0; i < 3; ++i) out[i] = FinalMap(in.alpha ? raw[3] : raw[i], in.mapping);
    return out;
}

} // namespace

uint32_t Out::Word() const {
    // Fields are joined without masking, so a register above 15 or a mapping above 7 would spill
    // into its neighbour.
    return cd | ab << 4 | sum << 8 | uint32_t(cdDot) << 12 | uint32_t(abDot) << 13 | uint32_t(mux) << 14 |
           mapping << 15 | uint32_t(cdBlueToAlpha) << 18 | uint32_t(abBlueToAlpha) << 19;
}

uint32_t TextureModes(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3) {
    // Five bits per stage: four times mode 4 gives 0x21084. A mode above 31 would run into the
    // next stage's field.
    return m0 | m1 << 5 | m2 << 10 | m3 << 15;
}

uint32_t ReferenceTexture::StateKind() const {
    switch (kind) {
    case TextureKind::None: return 0;
    case TextureKind::TwoD: return 3;
    case TextureKind::ThreeD: return 4;
    case TextureKind::Cube: return 5;
    }
    return 0;
}

Lookup Sample2D(const ReferenceTexture& texture, float u, float v) {
    Lookup lookup;
    // A stage with no texture, or one of another kind, returns the default lookup before texels is
    // indexed, since the vector may be empty or laid out for another shape.
    if (texture.kind != TextureKind::TwoD) return lookup;
    const uint32_t x = TexelIndex(u, texture.side, &lookup.certain);
    const uint32_t y = TexelIndex(v, texture.side, &lookup.certain);
    // Rows are stored one after another. With side 4, (0.625, 0.125) is column 2 of row 0, so
    // texel 2.
    lookup.value = TexelValue(texture.texels[y * texture.side + x]);
    return lookup;
}

Lookup Sample3D(const ReferenceTexture& texture, float u, float v, float w) {
    Lookup lookup;
    if (texture.kind != TextureKind::ThreeD) return lookup;
    const uint32_t n = texture.side;
    const uint32_t x = TexelIndex(u, n, &lookup.certain), y = TexelIndex(v, n, &lookup.certain);
    const uint32_t z = TexelIndex(w, n, &lookup.certain);
    // Slices follow each other, each stored by rows: x = 1, y = 2, z = 3 with side 4 is texel (3 *
    // 4 + 2) * 4 + 1 = 57.
    lookup.value = TexelValue(texture.texels[(z * n + y) * n + x]);
    return lookup;
}

Lookup SampleCube(const ReferenceTexture& texture, float x, float y, float z) {
    Lookup lookup;
    if (texture.kind != TextureKind::Cube) return lookup;
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    const float largest = std::max({ax, ay, az});
    // Written as a negated comparison so that NaN is caught along with zero. A zero direction
    // points at no face and would divide by zero below.
    if (!(largest > 0) || !std::isfinite(largest)) {
        lookup.certain = false;
        return lookup;
    }
    // Two axes nearly tied: either face may be chosen.
    const float second = ax == largest ? std::max(ay, az) : ay == largest ? std::max(ax, az) : std::max(ax, ay);
    if (largest - second < kEdgeMargin * largest) lookup.certain = false;
    uint32_t face;
    float sc, tc, ma;
    // The largest axis picks the face, with exact ties going to x, then y. Example: (1, 0.25,
    // -0.25) selects face 0 with sc = 0.25 and tc = -0.25, so u = 0.625 and v = 0.375, which with
    // side 4 is column 2 of row 1.
    if (ax >= ay && ax >= az) {
        face = x >= 0 ? 0 : 1;
        sc = x >= 0 ? -z : z;
        tc = -y;
        ma = ax;
    } else if (ay >= az) {
        face = y >= 0 ? 2 : 3;
        sc = x;
        tc = y >= 0 ? z : -z;
        ma = ay;
    } else {
        face = z >= 0 ? 4 : 5;
        sc = z >= 0 ? x : -x;
        tc = -y;
        ma = az;
    }
    const float u = (sc / ma + 1) * 0.5f, v = (tc / ma + 1) * 0.5f;
    const uint32_t n = texture.side;
    const uint32_t i = TexelIndex(u, n, &lookup.certain), j = TexelIndex(v, n, &lookup.certain);
    lookup.value = TexelValue(texture.texels[(face * n + j) * n + i]);
    return lookup;
}

// The inverse of the face selection in SampleCube: a direction through the centre of texel (i, j).
// Face 0, i = 2, j = 1 and side 4 give s = 0.25 and t = -0.25, so (1, 0.25, -0.25). Aiming at
// centres keeps the other axes below 1 and so away from a tie between faces.
Vec4 CubeTexelDirection(uint32_t face, uint32_t i, uint32_t j, uint32_t side) {
    const float s = 2 * (i + 0.5f) / side - 1, t = 2 * (j + 0.5f) / side - 1;
    switch (face) {
    case 0: return {1, -t, -s, 1};
    case 1: return {-1, -t, s, 1};
    case 2: return {s, 1, t, 1};
    case 3: return {s, -1, -t, 1};
    case 4: return {s, -t, 1, 1};
    default: return {-s, -t, -1, 1};
    }
}

PixelTranslationState Scene::TranslationState() const {
    PixelTranslationState state {};
    for (uint32_t s = 0; s < 4; ++s) {
        state.textureKind[s] = textures[s].StateKind();
        state.alphaKill[s] = alphaKill[s];
    }
    state.fogEnable = fogEnable;
    state.specularEnable = specularEnable;
    state.textureModes = definition.textureModes;
    return state;
}

Outcome Evaluate(const Scene& scene, const PixelInput& input) {
    using namespace pixel_register;
    const PixelShaderDefinition& w = scene.definition;
    const PixelConstantRegisters& k = scene.constants;
    auto constant = [&](uint32_t reg) {
        return Vec4 {k.registers[reg][0], k.registers[reg][1], k.registers[reg][2], k.registers[reg][3]};
    };
    Outcome outcome;
    Registers regs {};
    // The factor says which facing takes the back colours: 1 gives them to back faces, -1 to front
    // faces, and 0 to neither because the product is never below zero.
    const bool back = k.registers[kFrontFaceFactor][0] * (input.frontFacing ? 1.0f : -1.0f) < 0;
    regs[kV0] = back ? input.b0 : input.d0;
    regs[kV1] = back ? input.b1 : input.d1;
    regs[kFog] = {k.registers[kFogColor][0], k.registers[kFogColor][1], k.registers[kFogColor][2],
                  FogFactor(k, input.fog)};
    // The plain name is the slot in regs and the qualified one the index in the shader's
    // constants; the numbering of the two is separate.
    regs[kFC0] = constant(pixel_register::kFC0);
    regs[kFC1] = constant(pixel_register::kFC1);

    TextureStages stages {scene, input, regs, &outcome.certain, &outcome.killed, &outcome.depth};
    for (uint32_t s = 0; s < 4; ++s) {
        regs[kT0 + s] = stages.Run(s);
        // Tests for an alpha of exactly zero, so a stage whose mode returns zeros, such as mode
        // 17, is killed as well. Evaluation continues after a kill.
        if (scene.alphaKill[s] && regs[kT0 + s][3] == 0) outcome.killed = true;
    }
    // r0 and r1 start with the alpha of t0 and t1 and with zero colour, so this has to follow the
    // texture stages and precede the first combiner.
    regs[kR0][3] = regs[kT0][3];
    regs[kR1][3] = regs[kT1][3];

    // The field can hold up to 15, but there are only eight stages of inputs. Zero skips the
    // combiners altogether. Example: 0x1102 means two stages, a mux on the high bit, and a
    // separate c0 for each stage.
    const uint32_t count = std::min(Bits(w.combinerCount, 0, 4), 8u);
    const bool muxMsb = Bits(w.combinerCount, 8, 1), uniqueC0 = Bits(w.combinerCount, 12, 1);
    const bool uniqueC1 = Bits(w.combinerCount, 16, 1);
    for (uint32_t i = 0; i < count; ++i) {
        // Without the unique flag every stage reads the first constant; with it, stage i reads the
        // i-th.
        regs[kC0] = constant(pixel_register::kC0 + (uniqueC0 ? i : 0));
        regs[kC1] = constant(pixel_register::kC1 + (uniqueC1 ? i : 0));
        // Both portions read the registers as they stood before the stage and write to this copy.
        // Starting from a full copy keeps the registers that neither portion writes.
        Registers next = regs;
        ColorPortion(regs, &next, w.rgbInputs[i], w.rgbOutputs[i], muxMsb, &outcome.certain);
        AlphaPortion(regs, &next, w.alphaInputs[i], w.alphaOutputs[i], muxMsb, &outcome.certain);
        regs = next;
    }

    // The final combiner (the library's default when the shader has none).
    std::array<StageInput, 7> in;
    // Both words at zero mean no final combiner. The default then gives fog.a * r0 + (1 - fog.a) *
    // fog colour + v1, with r0's alpha. Without fog, C is r0 too and the blend returns r0
    // unchanged.
    const bool defined = w.finalCombinerInputsABCD != 0 || w.finalCombinerInputsEFG != 0;
    if (defined) {
        // Input A is in the top byte, so the shift falls from 24 to 0. In the second word the same
        // order gives E, F and G, and leaves the lowest byte for the settings.
        for (int i = 0; i < 4; ++i) in[i] = FinalInput(Bits(w.finalCombinerInputsABCD, 24 - 8 * i, 8));
        for (int i = 0; i < 3; ++i) in[4 + i] = FinalInput(Bits(w.finalCombinerInputsEFG, 24 - 8 * i, 8));
    } else {
        in = {StageInput {kFog, kAlpha, 0},
              StageInput {kR0, 0, 0},
              StageInput {scene.fogEnable ? kFog : kR0, 0, 0},
              StageInput {scene.specularEnable ? kV1 : kZero, 0, 0},
              StageInput {kZero, 0, 0},
              StageInput {kZero, 0, 0},
              StageInput {kR0, kAlpha, 0}};
    }
    // The settings invert r0 or v1 within the sum and clamp it. The default combiner leaves them
    // all off, because its EFG word is zero.
    const uint32_t settings = Bits(w.finalCombinerInputsEFG, 0, 8);
    for (int i = 0; i < 4; ++i) {
        const float r0 = settings & 0x20 ? 1 - regs[kR0][i] : regs[kR0][i];
        const float v1 = settings & 0x40 ? 1 - regs[kV1][i] : regs[kV1][i];
        // The sum must be ready before E and F are read, and the product before A to D and G,
        // since those inputs may name kSum or kProd.
        regs[kSum][i] = settings & 0x80 ? Clamp01(r0 + v1) : r0 + v1;
    }
    const auto e = FinalColorInput(regs, in[4]), f = FinalColorInput(regs, in[5]);
    regs[kProd] = {e[0] * f[0], e[1] * f[1], e[2] * f[2], e[2] * f[2]};
    const auto a = FinalColorInput(regs, in[0]), b = FinalColorInput(regs, in[1]);
    const auto c = FinalColorInput(regs, in[2]), d = FinalColorInput(regs, in[3]);
    const Vec4 g = in[6].reg == kZero ? Vec4 {} : regs[in[6].reg];
    // A blends between B and C, then D is added: a = 0.25, b = 1, c = 0.2 and d = 0.1 give 0.25 +
    // 0.15 + 0.1 = 0.5. The clamp comes only after the addition.
    for (int i = 0; i < 3; ++i) outcome.color[i] = Clamp01(a[i] * b[i] + (1 - a[i]) * c[i] + d[i]);
    outcome.color[3] = Clamp01(FinalMap(in[6].alpha ? g[3] : g[2], in[6].mapping));

    if (!AlphaTestPasses(scene, outcome.color[3], &outcome.certain)) outcome.killed = true;
    return outcome;
}

namespace {

// Every entry is equally likely, so repeating a value raises its odds. The list must not be empty.
uint32_t Pick(std::mt19937& rng, std::initializer_list<uint32_t> values) {
    std::uniform_int_distribution<size_t> index(0, values.size() - 1);
    return values.begin()[index(rng)];
}

bool Chance(std::mt19937& rng, double p) {
    return std::bernoulli_distribution(p)(rng);
}

float Uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

uint32_t RandomByte(std::mt19937& rng) {
    // Drawn as uint32_t because the standard distribution is not defined for byte types.
    return std::uniform_int_distribution<uint32_t>(0, 255)(rng);
}

// Registers a combiner stage may read and write.
uint32_t StageSourceRegister(std::mt19937& rng) {
    return Pick(rng, {kZero, kC0, kC1, kFog, kV0, kV1, kT0, kT1, kT2, kT3, kR0, kR1, kR0, kR1});
}
uint32_t StageDestination(std::mt19937& rng) {
    // The zero register is listed twice so that a fair share of outputs are discarded; r0 and r1
    // are doubled to make later stages more likely to have something to read.
    return Pick(rng, {kZero, kZero, kV0, kV1, kT0, kT1, kT2, kT3, kR0, kR1, kR0, kR1});
}
uint32_t StageInputByte(std::mt19937& rng) {
    return StageSourceRegister(rng) | (Chance(rng, 0.3) ? kAlpha : 0) | (RandomByte(rng) & 0xE0);
}
uint32_t RandomInputs(std::mt19937& rng) {
    return Inputs(StageInputByte(rng), StageInputByte(rng), StageInputByte(rng), StageInputByte(rng));
}

Out RandomOutputs(std::mt19937& rng, bool colorPortion) {
    Out out;
    out.ab = StageDestination(rng);
    out.cd = StageDestination(rng);
    out.mapping = std::uniform_int_distribution<uint32_t>(0, 7)(rng);
    if (colorPortion) {
        out.abDot = Chance(rng, 0.2);
        out.cdDot = Chance(rng, 0.2);
        out.abBlueToAlpha = Chance(rng, 0.15);
        out.cdBlueToAlpha = Chance(rng, 0.15);
    }
    // A third output and a mux are drawn only without a dot product, matching ColorPortion, which
    // drops the third output otherwise.
    if (!out.abDot && !out.cdDot) {
        out.sum = StageDestination(rng);
        out.mux = Chance(rng, 0.3);
    }
    return out;
}

// Final-combiner inputs: the stage registers, sum, prod and the final
// constants, with the two mappings the final combiner has (the signed ones
// are written bare or negated, so they are tried too).
uint32_t FinalInputByte(std::mt19937& rng, bool productInput) {
    // E and F are the factors of the product, so kProd is not offered to them; it has no value
    // until both have been read.
    const uint32_t reg = productInput
                             ? Pick(rng, {kZero, kC0, kC1, kFog, kV0, kV1, kT0, kT1, kT2, kT3, kR0, kR1, kSum})
                             : Pick(rng, {kZero, kC0, kC1, kFog, kV0, kV1, kT0, kT1, kT2, kT3, kR0, kR1, kSum, kProd});
    return reg | (Chance(rng, 0.3) ? kAlpha : 0) |
           Pick(rng, {kUnsignedIdentity, kUnsignedIdentity, kUnsignedInvert, kSignedIdentity, kSignedNegate});
}

} // namespace

ReferenceTexture RandomTexture(std::mt19937& rng, TextureKind kind) {
    ReferenceTexture texture;
    texture.kind = kind;
    texture.side = 4;
    // With side 4 this is 4 * 4 texels, 4 * 4 * 4, or six faces of 16. Callers handle
    // TextureKind::None themselves, as it would fall into the cube case.
    const uint32_t count = kind == TextureKind::TwoD ? 16 : kind == TextureKind::ThreeD ? 64 : 96;
    for (uint32_t i = 0; i < count; ++i) {
        texture.texels.push_back(Rgba8(RandomByte(rng), RandomByte(rng), RandomByte(rng), RandomByte(rng)));
    }
    return texture;
}

// Has to agree with the sampling call each mode makes in TextureStages::Run: a texture of the
// wrong kind is never read there and yields the default lookup. Modes that sample nothing return
// None.
TextureKind KindForTextureMode(uint32_t mode) {
    switch (mode) {
    case 1:
    case 6:
    case 7:
    case 9:
    case 15:
    case 16: return TextureKind::TwoD;
    case 2:
    case 8:
    case 13: return TextureKind::ThreeD;
    case 3:
    case 11:
    case 12:
    case 14:
    case 18: return TextureKind::Cube;
    default: return TextureKind::None;
    }
}

namespace {

void RandomColor(std::mt19937& rng, float* out) {
    UnpackPixelShaderColor(Rgba8(RandomByte(rng), RandomByte(rng), RandomByte(rng), RandomByte(rng)), out);
}

} // namespace

// Each draw moves the shared engine on, so adding, removing or reordering one changes everything a
// given seed produces after it.
Scene RandomScene(std::mt19937& rng, bool allTextureModes) {
    Scene scene;
    PixelShaderDefinition& w = scene.definition;
    const uint32_t count = std::uniform_int_distribution<uint32_t>(0, 8)(rng);
    w.combinerCount = count | (Chance(rng, 0.5) ? 1u << 8 : 0) | (Chance(rng, 0.5) ? 1u << 12 : 0) |
                      (Chance(rng, 0.5) ? 1u << 16 : 0);
    for (uint32_t i = 0; i < count; ++i) {
        w.rgbInputs[i] = RandomInputs(rng);
        w.rgbOutputs[i] = RandomOutputs(rng, true).Word();
        w.alphaInputs[i] = RandomInputs(rng);
        w.alphaOutputs[i] = RandomOutputs(rng, false).Word();
    }
    // The remaining 30% leave both words at zero and so exercise the default final combiner.
    if (Chance(rng, 0.7)) {
        w.finalCombinerInputsABCD = Inputs(FinalInputByte(rng, false), FinalInputByte(rng, false),
                                           FinalInputByte(rng, false), FinalInputByte(rng, false));
        // The last byte holds the settings, and the mask keeps the three bits that Evaluate reads.
        w.finalCombinerInputsEFG = Inputs(FinalInputByte(rng, true), FinalInputByte(rng, true),
                                          FinalInputByte(rng, false), RandomByte(rng) & 0xE0);
    }
    // Texture modes: stage 0 samples or passes; later stages may depend on
    // earlier ones.
    for (uint32_t s = 0; s < 4; ++s) {
        uint32_t mode = Pick(rng, {0, 1, 1, 2, 3, 4, 5});
        if (allTextureModes && s > 0 && Chance(rng, 0.5)) {
            // Stage 1 gets only the dependent modes that work from stage 0's texel, plus the bare
            // dot product. The others need a stored dot product or a result from two stages back,
            // which stage 0 cannot supply.
            mode = s == 1 ? Pick(rng, {6, 7, 15, 16, 17}) : std::uniform_int_distribution<uint32_t>(6, 18)(rng);
        }
        w.textureModes |= mode << (5 * s);
        scene.textures[s] = KindForTextureMode(mode) == TextureKind::None
                                ? ReferenceTexture {}
                                : RandomTexture(rng, KindForTextureMode(mode));
        scene.alphaKill[s] = Chance(rng, 0.1);
    }
    w.compareMode = std::uniform_int_distribution<uint32_t>(0, 0xFFFF)(rng);
    w.dotMapping = std::uniform_int_distribution<uint32_t>(0, 0x777)(rng) & 0x777;
    // Stops at 2, so stage 3 always names an earlier stage as its source.
    w.inputTexture = (Chance(rng, 0.5) ? 1u << 16 : 0) | std::uniform_int_distribution<uint32_t>(0, 2)(rng) << 20;
    // Constant colours of the definition (they reach the shader as constants).
    for (uint32_t i = 0; i < 8; ++i) {
        // Evaluate takes its constants from scene.constants and never reads these packed words, so
        // they do not affect the expected colour.
        w.constant0[i] = Rgba8(RandomByte(rng), RandomByte(rng), RandomByte(rng), RandomByte(rng));
        w.constant1[i] = Rgba8(RandomByte(rng), RandomByte(rng), RandomByte(rng), RandomByte(rng));
    }

    using namespace pixel_register;
    PixelConstantRegisters& k = scene.constants;
    for (uint32_t reg = kC0; reg <= kFogColor; ++reg) RandomColor(rng, k.registers[reg]);
    for (uint32_t s = 0; s < 4; ++s) {
        for (int i = 0; i < 4; ++i) k.registers[kBem + s][i] = Uniform(rng, -0.5f, 0.5f);
        k.registers[kLum + s][0] = Uniform(rng, 0.0f, 2.0f);
        k.registers[kLum + s][1] = Uniform(rng, -0.5f, 0.5f);
    }
    // Pick handles only unsigned values, so 0, 1 and 2 are shifted down to -1, 0 and 1, covering
    // every case of the facing test.
    k.registers[kFrontFaceFactor][0] = static_cast<float>(Pick(rng, {0, 1, 2})) - 1.0f;
    k.registers[kFogEnable][0] = Chance(rng, 0.6) ? 1.0f : 0.0f;
    k.registers[kFogInfo][0] = static_cast<float>(Pick(rng, {0, 1, 2, 3}));
    k.registers[kFogInfo][1] = Uniform(rng, 0.0f, 3.0f);
    // Start is at most 0.4 and end at least 0.6, so linear fog divides by at least 0.2 and stays
    // well conditioned.
    k.registers[kFogInfo][2] = Uniform(rng, 0.0f, 0.4f);
    k.registers[kFogInfo][3] = Uniform(rng, 0.6f, 1.2f);
    scene.fogEnable = Chance(rng, 0.5);
    scene.specularEnable = Chance(rng, 0.5);
    scene.alphaTestEnable = Chance(rng, 0.3);
    scene.alphaFunc = Pick(rng, {1, 2, 3, 4, 5, 6, 7, 8});
    // A whole number of 255ths lies midway between rounding steps, so the reference value itself
    // never makes the alpha test uncertain.
    scene.alphaRef = RandomByte(rng) / 255.0f;
    return scene;
}

PixelInput RandomPixelInput(std::mt19937& rng, const Scene& scene) {
    PixelInput input;
    for (Vec4* colour : {&input.d0, &input.d1, &input.b0, &input.b1}) {
        for (float& c : *colour) c = Uniform(rng, 0.0f, 1.0f);
    }
    // Reaches beyond both ends of the fog range, so the clamped factors are tried too.
    input.fog = Uniform(rng, -0.1f, 1.3f);
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t mode = Bits(scene.definition.textureModes, 5 * s, 5);
        const uint32_t side = scene.textures[s].side;
        Vec4& t = input.t[s];
        // Texel centres are as far from an edge as possible, so direct lookups stay certain. Only
        // modes with a texture may call this: a side of zero would wrap the range.
        auto centre = [&] { return (std::uniform_int_distribution<uint32_t>(0, side - 1)(rng) + 0.5f) / side; };
        // Always 0.5, 1, 2 or 4. Multiplying and dividing by a power of two is exact, so the
        // projected coordinate returns precisely to the texel centre.
        const float q = static_cast<float>(Pick(rng, {1, 1, 2, 4})) * (Chance(rng, 0.25) ? 0.5f : 1.0f);
        if (mode == 1 || mode == 2) {
            t = {centre() * q, centre() * q, mode == 2 ? centre() * q : Uniform(rng, -1, 1), q};
        } else if (mode == 3) {
            const Vec4 direction = CubeTexelDirection(std::uniform_int_distribution<uint32_t>(0, 5)(rng),
                                                      std::uniform_int_distribution<uint32_t>(0, side - 1)(rng),
                                                      std::uniform_int_distribution<uint32_t>(0, side - 1)(rng), side);
            // A positive q stretches the direction without changing its face or texel.
            t = {direction[0] * q, direction[1] * q, direction[2] * q, Uniform(rng, -1, 1)};
        } else if (mode == 5) {
            // At least 0.05 from zero on either side, so the sign test in mode 5 is never in
            // doubt.
            for (float& c : t) c = (Chance(rng, 0.5) ? 1 : -1) * Uniform(rng, 0.05f, 1.0f);
        } else {
            // Runs a little outside 0 to 1 so that pass-through clamping and lookups beyond the
            // texture's edge also occur.
            for (float& c : t) c = Uniform(rng, -0.25f, 1.25f);
        }
    }
    return input;
}

} // namespace combiner_reference
