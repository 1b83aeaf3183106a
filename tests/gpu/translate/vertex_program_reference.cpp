/*
 * Runs vertex program words on the CPU as a reference for GPU results, carrying an error bound
 * along with every component. Instruction packs operands and masks into the four words through
 * SetField, and Execute unpacks them with GetField, so both depend on the same field table.
 * RunVertexProgram fills a Machine with inputs and constants, executes the words in order on that
 * shared state, and then applies the position, colour and texture coordinate steps. Matches
 * finally compares a GPU value with the result, using the bound as tolerance; where the bound
 * became unknown, nothing is compared.
 */
#include "vertex_program_reference.h"

#include <algorithm>
#include <cmath>

namespace vp_reference {

namespace {

// Place of a field: word index, lowest bit and bit count. The table built from it is indexed by
// Field, so its rows must follow the enum's order. The four swizzle fields of an operand must come
// right after its negate field, because ReadOperand and Operand reach them as negate + 1 to negate
// + 4.
struct Bits {
    uint32_t word, shift, width;
};

// The instruction format's field table.
// clang-format off
constexpr Bits kFields[kFieldCount] = {
    {1, 25, 3}, {1, 21, 4}, {1, 13, 8}, {1, 9, 4},
    {1, 8, 1}, {1, 6, 2}, {1, 4, 2}, {1, 2, 2}, {1, 0, 2}, {2, 28, 4}, {2, 26, 2},
    {2, 25, 1}, {2, 23, 2}, {2, 21, 2}, {2, 19, 2}, {2, 17, 2}, {2, 13, 4}, {2, 11, 2},
    {2, 10, 1}, {2, 8, 2}, {2, 6, 2}, {2, 4, 2}, {2, 2, 2}, {2, 0, 2}, {3, 30, 2}, {3, 28, 2},
    {3, 24, 4}, {3, 20, 4}, {3, 16, 4}, {3, 12, 4}, {3, 11, 1}, {3, 3, 8}, {3, 2, 1}, {3, 1, 1}, {3, 0, 1},
};
// clang-format on

constexpr float kUlp = 1.0f / 8388608.0f;           // 2^-23: one ulp at 1
// This is a relative error and is eight times kUlp. It is added for operations that a GPU
// approximates rather than rounds correctly.
constexpr float kApproximation = 1.0f / 1048576.0f; // 2^-20: GPU exp2, log2, rsq, rcp
// Limits for the magnitude of a reciprocal. With them the reciprocal of zero is a large finite
// number instead of infinity.
constexpr float kRcpMin = 5.42101e-020f, kRcpMax = 1.84467e+019f;
constexpr float kLitLimit = 128.0f - 1.0f / 256.0f;
// An 8-bit constant field plus or minus 1024 lies outside 0 to 191 in any case, so limiting a0
// does not change what an out-of-range read returns, while it keeps the conversion from float to
// int defined.
constexpr int kA0Limit = 1024;

Bound Exact(float v) {
    return {v, 0};
}
// Unknown is an infinite error, so it spreads through the arithmetic by itself: a sum with it
// stays infinite and ends as unknown in Make.
Bound Unknown() {
    return {0, kUnknown};
}
bool IsUnknown(const Bound& b) {
    return std::isinf(b.e);
}
float Abs(float v) {
    return std::fabs(v);
}

// Error bounds are added as doubles and turn into "unknown" when they do not fit.
Bound Make(float v, double e) {
    // The test is written as a negation so that a NaN error is caught too. That happens for 0
    // times an unknown value, where the error term is 0 x infinity.
    if (!(e < 1e30) || std::isnan(v)) return {v, kUnknown};
    // The third value is false for a computed zero, whose sign may differ on the GPU. Rcp needs
    // that sign and gives up without it.
    return {v, static_cast<float>(e), v != 0};
}

// The rounding of a result: none for an infinity, which exact inputs give
// alike on both sides.
double Rounding(float v) {
    return std::isinf(v) ? 0.0 : double(kUlp) * Abs(v);
}

// magnitude x error, where an exact value contributes nothing even beside an
// infinite magnitude.
double Scaled(float magnitude, float error) {
    // Without the test, an infinite magnitude times an error of 0 would be NaN, and Make would
    // turn an exact result into unknown.
    return error == 0 ? 0.0 : double(Abs(magnitude)) * error;
}

Bound Add(Bound a, Bound b) {
    float v = a.v + b.v;
    // Rounding is charged on the operands and not on the sum, so cancellation does not shrink the
    // allowance: 1 + -1 gives 0 with a bound of 2 x 2^-23.
    return Make(v, double(a.e) + b.e + Rounding(a.v) + Rounding(b.v));
}

Bound Mul(Bound a, Bound b) {
    float v = a.v * b.v;
    // The terms of (a ± ea)(b ± eb) plus one rounding. For 2 ± 0.1 times an exact 3 this is 3 x
    // 0.1 = 0.3, plus 6 x 2^-23.
    return Make(v, Scaled(a.v, b.e) + Scaled(b.v, a.e) + double(a.e) * b.e + Rounding(v));
}

Bound Neg(Bound a) {
    return {-a.v, a.e};
}

// a * b + c, fused or not.
Bound Mad(Bound a, Bound b, Bound c) {
    float product = a.v * b.v;
    float v = product + c.v;
    // Product, addend and sum each add a rounding, which covers a separate multiply and add; a
    // fused one rounds less.
    double e =
        Scaled(a.v, b.e) + Scaled(b.v, a.e) + double(a.e) * b.e + c.e + Rounding(product) + Rounding(c.v) + Rounding(v);
    return Make(v, e);
}

// Sum of products in order, any grouping or fusion.
Bound Dot(const BoundVec& a, const BoundVec& b, int n) {
    float v = 0;
    double e = 0, magnitude = 0;
    for (int i = 0; i < n; ++i) {
        v += a[i].v * b[i].v;
        e += Scaled(a[i].v, b[i].e) + Scaled(b[i].v, a[i].e) + double(a[i].e) * b[i].e;
        magnitude += Rounding(a[i].v * b[i].v);
    }
    // The allowance grows with the sizes of the single products and not just with the sum, since
    // large products may cancel and the order of adding then matters. For n = 4 the factor is 8.
    return Make(v, e + 2.0 * n * (magnitude + Rounding(v)));
}

Bound MinMax(Bound a, Bound b, bool max) {
    if (std::isnan(a.v) || std::isnan(b.v)) return Unknown();
    float v = max ? std::max(a.v, b.v) : std::min(a.v, b.v);
    // Moving both inputs within their errors moves the result by no more than the larger error,
    // whichever input is picked.
    return {v, std::max(a.e, b.e), v != 0};
}

// 1 when a < b (or a >= b): unknown when the two may be in either order.
Bound Compare(Bound a, Bound b, bool less) {
    double slack = double(a.e) + b.e;
    if (std::isnan(a.v) || std::isnan(b.v)) return Unknown();
    // Exact inputs skip this test, so equal values still give a definite answer: 2 < 2 is 0 and 2
    // >= 2 is 1. With 1 ± 0.01 against 1.005 the distance 0.005 is within the slack and either
    // answer is possible.
    if (slack > 0 && std::fabs(double(a.v) - b.v) <= slack) return Unknown();
    bool result = less ? a.v < b.v : a.v >= b.v;
    return Exact(result ? 1.0f : 0.0f);
}

// floor(x + 0.001), unknown when x may lie on either side of a step.
Bound FloorStep(Bound x) {
    // The small offset lifts values just below an integer: 2.9995 becomes 3.0005 and gives 3.
    float t = x.v + 0.001f;
    float f = std::floor(t);
    if (std::isnan(t)) return Unknown();
    if (x.e > 0) {
        double slack = double(x.e) + kUlp * Abs(t);
        // Both ends of the range must fall on the same step. For 2.999 ± 0.0005 the ends are about
        // 2.9995 and 3.0005, which floor to 2 and 3, so the result is unknown.
        if (std::floor(t - slack) != std::floor(t + slack)) return Unknown();
    }
    return Exact(f);
}

// Divides by an exact divisor (the constants of the post-program steps).
Bound DivideExact(Bound a, float divisor) {
    float v = a.v / divisor;
    // Two roundings leave room for a division done as a rounded reciprocal followed by a rounded
    // multiply.
    return Make(v, double(a.e) / Abs(divisor) + 2.0 * Rounding(v));
}

Bound Saturate(Bound a) {
    if (std::isnan(a.v)) return Unknown();
    float v = std::clamp(a.v, 0.0f, 1.0f);
    // When the whole range lies beyond a limit the result is exact: 1.2 ± 0.1 gives exactly 1,
    // while 1.05 ± 0.1 gives 1 and keeps its error of 0.1.
    if (a.v - a.e >= 1.0f || a.v + a.e <= 0.0f) return {v, 0, v != 0};
    return {v, a.e, v != 0};
}

Bound Rcp(Bound s) {
    // If the range reaches zero, the reciprocal may be huge and of either sign, so no useful bound
    // exists.
    if (std::isnan(s.v) || (s.e > 0 && Abs(s.v) <= s.e)) return Unknown();
    // The reciprocals of +0 and -0 end at opposite limits, so a zero of uncertain sign has no
    // single answer.
    if (s.v == 0 && !s.zeroSignKnown) return Unknown();
    float r = 1.0f / s.v;
    r = r >= 0 ? std::clamp(r, kRcpMin, kRcpMax) : std::clamp(r, -kRcpMax, -kRcpMin);
    // The worst case is the end of the range nearest zero. For 2 ± 0.5, 1/1.5 is a third larger
    // than 1/2, and 0.5 / (2 - 0.5) gives that third.
    double relative = s.e > 0 ? double(s.e) / (Abs(s.v) - s.e) : 0.0;
    return Make(r, Abs(r) * (relative + kApproximation));
}

Bound Rsq(Bound s) {
    float a = Abs(s.v);
    if (std::isnan(a) || (s.e > 0 && a <= s.e)) return Unknown();
    float r = 1.0f / std::sqrt(a);
    // An exact zero gives infinity here, with no clamp as in Rcp, and Matches then demands the
    // same infinity.
    if (std::isinf(r)) return Exact(r);
    double relative = s.e > 0 ? 0.5 * s.e / (a - s.e) : 0.0;
    return Make(r, Abs(r) * (relative + kApproximation));
}

// 2^x from an approximate exp2.
Bound Exp2(Bound x) {
    float v = std::exp2(x.v);
    if (std::isinf(v)) return Unknown();
    // An error e in the exponent scales the result by up to 2^e, and expm1(e ln 2) is 2^e - 1
    // without losing digits when e is tiny.
    double relative = std::expm1(double(x.e) * std::log(2.0)) + kApproximation;
    // The absolute 1e-37 leaves room for results so small that a GPU may flush them to zero, where
    // a relative bound would be too tight.
    return Make(v, Abs(v) * relative + 1e-37);
}

// Returns 2^floor, the fraction, the full 2^s and 1. For s = 2.5 that is 4, 0.5, about 5.657 and
// 1. Because of the offset in FloorStep the fraction can be slightly negative: 2.9995 gives 8 and
// -0.0005.
BoundVec Expp(Bound s) {
    Bound f = FloorStep(s);
    // With the floor in doubt, x and y are lost, but 2^s does not depend on it and can still be
    // checked.
    if (IsUnknown(f)) return {Unknown(), Unknown(), Exp2(s), Exact(1)};
    Bound whole = Exp2(f);
    Bound fraction = Make(s.v - f.v, double(s.e) + kUlp * Abs(s.v));
    return {whole, fraction, Exp2(s), Exact(1)};
}

// Returns exponent, mantissa, log2 of the magnitude and 1, with the mantissa in the frexp range of
// 0.5 up to 1 and carrying the sign. For -10 that is 4, -0.625 and about 3.32.
BoundVec Logp(Bound s) {
    const float a = Abs(s.v);
    if (std::isnan(s.v) || std::isinf(s.v)) return {Unknown(), Unknown(), Unknown(), Exact(1)};
    Bound exponent = Unknown(), mantissa = Unknown(), logarithm = Unknown();
    int e = 0;
    float m = std::frexp(s.v, &e);
    // The exponent steps at powers of two and at zero.
    bool certain = s.e == 0;
    if (!certain && a > s.e) {
        int low = 0, high = 0;
        std::frexp(a - s.e, &low);
        std::frexp(a + s.e, &high);
        // The exponent holds if both ends of the range share it. For 8 ± 0.5 the ends 7.5 and 8.5
        // have exponents 3 and 4, so exponent and mantissa stay unknown while the logarithm is
        // still bounded.
        certain = low == high;
    }
    if (certain) {
        exponent = Exact(static_cast<float>(e));
        mantissa = Make(m, std::ldexp(double(s.e), -e));
    }
    if (a == 0 && s.e == 0) {
        logarithm = Exact(-std::numeric_limits<float>::infinity());
    } else if (a > s.e) {
        float l = std::log2(a);
        double spread = s.e > 0 ? std::log2(double(a) / (a - s.e)) : 0.0;
        // The error is at least kApproximation in absolute terms, since near a = 1 the logarithm
        // approaches 0 and a purely relative bound would vanish.
        logarithm = Make(l, spread + kApproximation * std::max(1.0f, Abs(l)));
    }
    return {exponent, mantissa, logarithm, Exact(1)};
}

// Three-valued x > 0.
enum class Truth { False, True, Unknown };
Truth Positive(Bound x) {
    if (std::isnan(x.v)) return Truth::Unknown;
    // A range that touches zero may be on either side, while an exact zero counts as not positive.
    if (x.e > 0 && Abs(x.v) <= x.e) return Truth::Unknown;
    return x.v > 0 ? Truth::True : Truth::False;
}

// Returns 1, max(x, 0), the power y^w and 1, where the power is 0 unless both x and y are
// positive. For x = 1, y = 2, w = 3 that is 1, 1, 8, 1.
BoundVec Lit(const BoundVec& s) {
    Bound y = s[0].v + s[0].e < 0 ? Exact(0) : MinMax(Exact(0), s[0], true);
    Truth xPositive = Positive(s[0]), yPositive = Positive(s[1]);
    Bound z = Exact(0);
    // One factor known not to be positive settles z as 0, even when the other one is unknown.
    if (xPositive == Truth::False || yPositive == Truth::False) {
        z = Exact(0);
    } else if (xPositive == Truth::Unknown || yPositive == Truth::Unknown) {
        z = Unknown();
    } else {
        float w = std::clamp(s[3].v, -kLitLimit, kLitLimit);
        float v = std::pow(s[1].v, w);
        if (std::isinf(v) || std::isnan(v)) {
            z = Unknown();
        } else {
            double logY = std::log2(double(s[1].v));
            double yRelative = s[1].e > 0 ? double(s[1].e) / (s[1].v - s[1].e) : 0.0;
            // The bound follows pow as exp2(w * log2(y)): the error of log2(y) is scaled by w, the
            // error of w by log2(y), and the exp2 step adds its own. The divisions are sound
            // because y is known to be above its error here.
            double exponentError =
                Abs(w) * (yRelative / std::log(2.0) + kApproximation * std::max(1.0, std::fabs(logY))) +
                std::fabs(logY) * s[3].e + kApproximation;
            z = Make(v, Abs(v) * std::expm1(exponentError * std::log(2.0)) + 1e-37);
        }
    }
    return {Exact(1), y, z, Exact(1)};
}

BoundVec Splat(Bound b) {
    return {b, b, b, b};
}
BoundVec Zero4() {
    return {Exact(0), Exact(0), Exact(0), Exact(0)};
}
BoundVec Unknown4() {
    return {Unknown(), Unknown(), Unknown(), Unknown()};
}
BoundVec ExactVec(const std::array<float, 4>& v) {
    return {Exact(v[0]), Exact(v[1]), Exact(v[2]), Exact(v[3])};
}

// State of one vertex while its program runs. When a0Known is false, a0 holds a stale value that
// must not be used.
struct Machine {
    std::array<BoundVec, 12> r {}; // r0-r11; r12 is o[0]
    std::array<BoundVec, 16> o {}; // output registers by index
    std::array<BoundVec, 16> v {};
    std::array<BoundVec, 192> c {}; // per-vertex copy of the game's constants
    int a0 = 0;
    bool a0Known = true;
};

BoundVec ReadOperand(const Machine& m, const VertexProgramInstruction& w, Field kindField, Field negateField,
                     uint32_t temp) {
    // Zero remains the result for an operand of no kind, for r13 to r15 and for a constant index
    // outside 0 to 191.
    BoundVec value = Zero4();
    const uint32_t kind = GetField(w, kindField);
    const int constant = static_cast<int>(GetField(w, kConstantIndex)) - 96;
    if (kind == kKindTemp) {
        if (temp <= 11) value = m.r[temp];
        if (temp == 12) value = m.o[0];
    } else if (kind == kKindInput) {
        value = m.v[GetField(w, kInputIndex)];
    } else if (kind == kKindConstant) {
        // With an uncertain a0 the register itself is uncertain, so no component can be given a
        // bound.
        if (GetField(w, kRelative) && !m.a0Known) return Unknown4();
        int index = constant + 96 + (GetField(w, kRelative) ? m.a0 : 0);
        if (index >= 0 && index < 192) value = m.c[index];
    }
    BoundVec result;
    for (uint32_t i = 0; i < 4; ++i) {
        // The swizzle picks the component first and the sign is applied to what was picked.
        Bound b = value[GetField(w, static_cast<Field>(negateField + 1 + i))];
        result[i] = GetField(w, negateField) ? Neg(b) : b;
    }
    return result;
}

void WriteMasked(BoundVec& dest, uint32_t mask, const BoundVec& value) {
    for (uint32_t i = 0; i < 4; ++i) {
        // Mask bit 8 stands for x and bit 1 for w, so a mask of 10 writes x and z.
        if (mask & (8u >> i)) dest[i] = value[i];
    }
}

void WriteTemp(Machine& m, uint32_t temp, uint32_t mask, const BoundVec& value) {
    if (temp <= 11) WriteMasked(m.r[temp], mask, value);
    if (temp == 12) WriteMasked(m.o[0], mask, value);
}

void WriteOutput(Machine& m, const VertexProgramInstruction& w, const BoundVec& value) {
    const uint32_t mask = GetField(w, kOutputMask);
    const uint32_t address = GetField(w, kOutputAddress);
    // An empty mask writes nothing, and that holds for oFog as well, although its mask letters are
    // otherwise ignored.
    if (mask == 0) return;
    if (GetField(w, kOutputBank) == 0) {
        // The write goes to this vertex's own copy, so later instructions see it and the caller's
        // constants stay unchanged. Addresses from 192 up are dropped.
        if (address < 192) WriteMasked(m.c[address], mask, value);
        return;
    }
    const uint32_t index = address & 15;
    if (index == 5) {
        m.o[5][0] = value[0]; // oFog takes x whatever the mask
    } else if (index == 0 || (index >= 3 && index <= 12)) {
        WriteMasked(m.o[index], mask, value);
    }
}

// Add takes its second operand from c and not from b. Dot products and ARL are spread to four
// components so the write mask can pick any of them.
BoundVec RunMac(uint32_t op, const BoundVec& a, const BoundVec& b, const BoundVec& c) {
    BoundVec r;
    switch (op) {
    case kMov: return a;
    case kMul:
        for (int i = 0; i < 4; ++i) r[i] = Mul(a[i], b[i]);
        return r;
    case kAdd:
        for (int i = 0; i < 4; ++i) r[i] = Add(a[i], c[i]);
        return r;
    case kMad:
        for (int i = 0; i < 4; ++i) r[i] = Mad(a[i], b[i], c[i]);
        return r;
    case kDp3: return Splat(Dot(a, b, 3));
    case kDph: return Splat(Add(Dot(a, b, 3), b[3]));
    case kDp4: return Splat(Dot(a, b, 4));
    case kDst: return {Exact(1), Mul(a[1], b[1]), a[2], b[3]};
    case kMin:
        for (int i = 0; i < 4; ++i) r[i] = MinMax(a[i], b[i], false);
        return r;
    case kMax:
        for (int i = 0; i < 4; ++i) r[i] = MinMax(a[i], b[i], true);
        return r;
    case kSlt:
        for (int i = 0; i < 4; ++i) r[i] = Compare(a[i], b[i], true);
        return r;
    case kSge:
        for (int i = 0; i < 4; ++i) r[i] = Compare(a[i], b[i], false);
        return r;
    case kArl: return Splat(FloorStep(a[0]));
    default: return Zero4();
    }
}

// The ILU has c as its sole operand, and its scalar operations use the first component after the
// swizzle.
BoundVec RunIlu(uint32_t op, const BoundVec& c) {
    switch (op) {
    case kIMov: return c;
    case kRcp:
    case kRcc: return Splat(Rcp(c[0]));
    case kRsq: return Splat(Rsq(c[0]));
    case kExpp: return Expp(c[0]);
    case kLogp: return Logp(c[0]);
    case kLit: return Lit(c);
    default: return Zero4();
    }
}

// Operands are read and both results computed before the first write, so the MAC and the ILU see
// the same old registers even when one overwrites a source of the other.
void Execute(Machine& m, const VertexProgramInstruction& w) {
    const uint32_t mac = GetField(w, kMacOp), ilu = GetField(w, kIluOp), temp = GetField(w, kTempWritten);
    // MAC codes 14 and 15 compute and write nothing, but as nonzero codes they still send the ILU
    // result to r1 below.
    const bool macActive = mac >= 1 && mac <= 13;
    const BoundVec a = ReadOperand(m, w, kAKind, kANegate, GetField(w, kATemp));
    const BoundVec b = ReadOperand(m, w, kBKind, kBNegate, GetField(w, kBTemp));
    const BoundVec c = ReadOperand(m, w, kCKind, kCNegate, GetField(w, kCTempHigh) * 4 + GetField(w, kCTempLow));
    const BoundVec macResult = macActive ? RunMac(mac, a, b, c) : Zero4();
    const BoundVec iluResult = ilu ? RunIlu(ilu, c) : Zero4();
    if (macActive) {
        if (mac == kArl) {
            Bound f = macResult[0];
            m.a0Known = !IsUnknown(f);
            if (m.a0Known) {
                m.a0 = (f.v >= -kA0Limit && f.v <= kA0Limit) ? static_cast<int>(f.v) : (f.v > 0 ? kA0Limit : -kA0Limit);
            }
        } else if (!(ilu != 0 && temp == 1)) {
            // This write is skipped when an ILU operation runs and the target is r1, because a
            // paired ILU owns r1. The skip does not depend on the ILU mask.
            WriteTemp(m, temp, GetField(w, kMacMask), macResult);
        }
        // ARL gets here too: it writes no temporary, but its floor value can still go to an output
        // or constant.
        if (!GetField(w, kOutputFromIlu)) WriteOutput(m, w, macResult);
    }
    if (ilu) {
        // Beside a MAC code the ILU writes r1; on its own it writes the register named in the
        // instruction.
        WriteTemp(m, mac != 0 ? 1 : temp, GetField(w, kIluMask), iluResult);
        if (GetField(w, kOutputFromIlu)) WriteOutput(m, w, iluResult);
    }
}

BoundVec InputRegister(const ReferenceInput& input, const ReferenceConstants& k, int i) {
    // The flags are packed four to a constant: input 6 uses component 2 of constant 209, and its
    // fallback value is constant 198.
    const float flag = k[208 + i / 4][i % 4];
    BoundVec result;
    for (int j = 0; j < 4; ++j) {
        const float stream = input.v[i][j], fallback = k[192 + i][j];
        if (flag == 0.0f) {
            result[j] = Exact(stream);
        } else {
            float value = stream + flag * (fallback - stream);
            // A flag of 1 gives the fallback value, but the blend computed on the GPU may round,
            // so the bound stays above zero for nonzero values.
            result[j] = Make(flag == 1.0f ? fallback : value, 2.0 * kUlp * (double(Abs(stream)) + Abs(fallback)));
        }
    }
    return result;
}

} // namespace

uint32_t GetField(const VertexProgramInstruction& words, Field field) {
    const Bits& b = kFields[field];
    return (words[b.word] >> b.shift) & ((1u << b.width) - 1u);
}

void SetField(VertexProgramInstruction& words, Field field, uint32_t value) {
    const Bits& b = kFields[field];
    const uint32_t mask = ((1u << b.width) - 1u) << b.shift;
    // Bits of the value beyond the field's width are cut off, and the other fields in the word
    // keep their contents.
    words[b.word] = (words[b.word] & ~mask) | ((value << b.shift) & mask);
}

Source R(int index, std::string swizzle) {
    return {kKindTemp, index, false, std::move(swizzle)};
}
Source V(int index, std::string swizzle) {
    return {kKindInput, index, false, std::move(swizzle)};
}
Source C(int index, std::string swizzle) {
    return {kKindConstant, index, false, std::move(swizzle)};
}
// Toggles the sign, so applying it twice gives the source back.
Source Neg(Source source) {
    source.negate = !source.negate;
    return source;
}

uint32_t MaskBits(const std::string& letters) {
    uint32_t mask = 0;
    // The letter w comes before x in the character set and needs its own case. "xz" gives 8 + 2 =
    // 10 and an empty string gives 0; other letters are not handled.
    for (char letter : letters) mask |= 8u >> (letter == 'w' ? 3 : letter - 'x');
    return mask;
}

Instruction& Instruction::Mac(uint32_t op) {
    return Set(kMacOp, op);
}
Instruction& Instruction::Ilu(uint32_t op) {
    return Set(kIluOp, op);
}
Instruction& Instruction::A(const Source& s) {
    Operand(kANegate, kAKind, kATemp, s);
    return *this;
}
Instruction& Instruction::B(const Source& s) {
    Operand(kBNegate, kBKind, kBTemp, s);
    return *this;
}
Instruction& Instruction::Cs(const Source& s) {
    Operand(kCNegate, kCKind, kCTempHigh, s);
    return *this;
}

void Instruction::Operand(Field negate, Field kind, Field temp, const Source& source) {
    SetField(words_, kind, source.kind);
    SetField(words_, negate, source.negate ? 1 : 0);
    // A short swizzle is filled up with its last letter, so "w" becomes wwww and "xy" becomes
    // xyyy. It needs at least one letter, because back() of an empty string is undefined.
    std::string swizzle = source.swizzle;
    while (swizzle.size() < 4) swizzle += swizzle.back();
    for (uint32_t i = 0; i < 4; ++i) {
        SetField(words_, static_cast<Field>(negate + 1 + i), swizzle[i] == 'w' ? 3 : swizzle[i] - 'x');
    }
    if (source.kind == kKindTemp) {
        // The register number of the third operand is split over two words: 14 is stored as 3 in
        // the high part and 2 in the low part.
        if (temp == kCTempHigh) {
            SetField(words_, kCTempHigh, static_cast<uint32_t>(source.index) >> 2);
            SetField(words_, kCTempLow, static_cast<uint32_t>(source.index) & 3);
        } else {
            SetField(words_, temp, static_cast<uint32_t>(source.index));
        }
    }
    // An instruction has one input index and one constant index shared by its three operands. Two
    // operands that name different v or different c registers would both read the one set last.
    if (source.kind == kKindInput) SetField(words_, kInputIndex, static_cast<uint32_t>(source.index));
    if (source.kind == kKindConstant) SetField(words_, kConstantIndex, static_cast<uint32_t>(source.index + 96));
}

// The two masks share one register number; when a MAC is paired with an ILU, the ILU mask applies
// to r1 instead.
Instruction& Instruction::Temp(uint32_t temp, const std::string& macMask, const std::string& iluMask) {
    SetField(words_, kTempWritten, temp);
    SetField(words_, kMacMask, MaskBits(macMask));
    return Set(kIluMask, MaskBits(iluMask));
}

// There is one output slot per instruction, so a later Out or ConstantOut call replaces this one.
Instruction& Instruction::Out(uint32_t address, const std::string& mask, bool fromIlu) {
    SetField(words_, kOutputBank, 1);
    SetField(words_, kOutputAddress, address);
    SetField(words_, kOutputMask, MaskBits(mask));
    return Set(kOutputFromIlu, fromIlu ? 1 : 0);
}

Instruction& Instruction::ConstantOut(int n, const std::string& mask, bool fromIlu) {
    SetField(words_, kOutputBank, 0);
    SetField(words_, kOutputAddress, static_cast<uint32_t>(n + 96));
    SetField(words_, kOutputMask, MaskBits(mask));
    return Set(kOutputFromIlu, fromIlu ? 1 : 0);
}

// The flag covers every constant operand of the instruction; it cannot be set for one of them
// alone.
Instruction& Instruction::Relative() {
    return Set(kRelative, 1);
}
Instruction& Instruction::End() {
    return Set(kEnd, 1);
}

Instruction& Instruction::Set(Field field, uint32_t value) {
    SetField(words_, field, value);
    return *this;
}

ReferenceVertex RunVertexProgram(std::span<const VertexProgramInstruction> program, int type,
                                 const ReferenceInput& input, const ReferenceConstants& constants) {
    Machine m;
    for (int i = 0; i < 12; ++i) m.r[i] = Zero4();
    // Outputs the program leaves unwritten keep these starting values and still go through the
    // steps after it.
    for (auto& output : m.o) output = ExactVec({0, 0, 0, 1});
    m.o[5] = ExactVec({1, 1, 1, 1}); // oFog
    m.o[6] = Zero4();                // oPts
    for (int i = 0; i < 192; ++i) m.c[i] = ExactVec(constants[i]);
    for (int i = 0; i < 16; ++i) m.v[i] = InputRegister(input, constants, i);
    // Bone indices replace whatever the stream gave for v2, so this has to come after the loop
    // that fills the inputs.
    if (type == 1) m.v[2] = ExactVec({float(input.bones[0]), float(input.bones[1]), 0, 1});
    if (type == 2) {
        m.v[2] = ExactVec({float(input.bones[0]), float(input.bones[1]), float(input.bones[2]), float(input.bones[3])});
    }
    // The end bit is not looked at: the whole span runs, and the caller must pass exactly the
    // program's instructions.
    for (const VertexProgramInstruction& words : program) Execute(m, words);

    ReferenceVertex out;
    const auto& scale = constants[212];
    const auto& offset = constants[213];
    BoundVec position;
    // Takes the offset off and divides by the scale: with offset 320 and scale 320, an output of
    // 480 becomes 0.5.
    for (int i = 0; i < 4; ++i) position[i] = DivideExact(Add(m.o[0][i], Exact(-offset[i])), scale[i]);
    Bound& w = position[3];
    // If w may be zero, it is unclear whether the replacement by 1 below applies, and x, y and z
    // depend on it.
    if (w.e > 0 && Abs(w.v) <= w.e) {
        position = Unknown4();
    } else {
        // Because w is a reference into position, the replacement also reaches the returned
        // position.
        if (w.v == 0) w = Exact(1);
        // The rasterizer divides by w later, so multiplying here makes that division return the x,
        // y and z computed above.
        for (int i = 0; i < 3; ++i) position[i] = Mul(position[i], w);
    }
    position[1] = Neg(position[1]); // the compile's y flip
    out.pos = position;
    for (int i = 0; i < 4; ++i) {
        out.d0[i] = Saturate(m.o[3][i]);
        out.d1[i] = Saturate(m.o[4][i]);
        out.b0[i] = Saturate(m.o[7][i]);
        out.b1[i] = Saturate(m.o[8][i]);
        for (int stage = 0; stage < 4; ++stage) {
            // A scale component of 0 reads as 1: nothing is divided by zero.
            const float scale = constants[214 + stage][i];
            // Stage 2, for example, takes output 11 and divides it by constant 216.
            out.t[stage][i] = DivideExact(m.o[9 + stage][i], scale == 0.0f ? 1.0f : scale);
        }
    }
    out.fog = m.o[5][0];
    out.pts = m.o[6][0];
    return out;
}

// False for components that Matches would accept without comparing them.
bool Checked(const Bound& expected) {
    return !IsUnknown(expected) && !std::isnan(expected.v);
}

bool Matches(const Bound& expected, float gpu) {
    if (!Checked(expected)) return true;
    // Infinities are compared directly, since their difference would be NaN and fail the tolerance
    // test.
    if (std::isinf(expected.v)) return gpu == expected.v;
    constexpr double kSmallestNormal = 1.1754943508222875e-38;
    // Adds half an ulp for the final rounding and the smallest normal number, so a tiny result
    // flushed to zero still matches. For an exact 1 the slack is about 6e-8. A NaN from the GPU
    // fails the comparison whenever a value is expected.
    double slack = double(expected.e) + 0.5 * kUlp * Abs(expected.v) + kSmallestNormal;
    return std::fabs(double(gpu) - expected.v) <= slack;
}

} // namespace vp_reference
