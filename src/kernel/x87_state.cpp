#include "kernel/x87_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Where the fields lie in the two image forms.
struct X87ImageLayout {
    uint32_t control;
    uint32_t status;
    uint32_t tags;
    uint32_t registers;
};
constexpr X87ImageLayout kImage32 {0, 4, 8, 28};
constexpr X87ImageLayout kImage16 {0, 2, 4, 14};
constexpr uint32_t kExtendedSize = 10;

constexpr uint16_t kStatusTopMask = 0x3800; // status word bits 11-13
constexpr unsigned kStatusTopShift = 11;

// 80-bit extended format.
constexpr uint16_t kExtendedSign = 0x8000;
constexpr int kExtendedExponentMax = 0x7FFF;
constexpr int kExtendedBias = 16383;
constexpr uint64_t kExtendedIntegerBit = 0x8000000000000000ULL;
constexpr uint64_t kExtendedQuietNan = 0xC000000000000000ULL;

// IEEE double format.
constexpr uint64_t kDoubleSign = 0x8000000000000000ULL;
constexpr uint64_t kDoubleInfinity = 0x7FF0000000000000ULL;
constexpr uint64_t kDoubleQuietNan = 0x7FF8000000000000ULL;
constexpr int kDoubleBias = 1023;
constexpr int kDoubleExponentMin = -1022; // of the smallest normal
constexpr int kDoubleExponentMax = 1023;
constexpr unsigned kDoubleDroppedBits = 11; // 64-bit significand down to 53 bits

const X87ImageLayout& LayoutOf(bool form32) {
    return form32 ? kImage32 : kImage16;
}

} // namespace

double ReadExtended80(const uint8_t* value) {
    uint64_t significand;
    uint16_t signExponent;
    std::memcpy(&significand, value, sizeof significand);
    std::memcpy(&signExponent, value + 8, sizeof signExponent);
    const uint64_t sign = (signExponent & kExtendedSign) ? kDoubleSign : 0;
    const int exponent = signExponent & kExtendedExponentMax;

    if (exponent == kExtendedExponentMax) {
        bool infinity = (significand & ~kExtendedIntegerBit) == 0;
        return std::bit_cast<double>(sign | (infinity ? kDoubleInfinity : kDoubleQuietNan));
    }
    if (significand == 0) return std::bit_cast<double>(sign);

    // value = significand * 2^(max(exponent, 1) - 16383 - 63). Normalise the
    // significand so its top bit is set; k is then the value's binary
    // exponent (value = 1.f * 2^k).
    const int leadingZeros = std::countl_zero(significand);
    significand <<= leadingZeros;
    const int k = std::max(exponent, 1) - kExtendedBias - leadingZeros;
    if (k > kDoubleExponentMax) return std::bit_cast<double>(sign | kDoubleInfinity);

    // Keep 53 bits for a normal result, fewer for a subnormal one, and round
    // the dropped bits once, to nearest with ties to even (as the processor
    // does; rounding to 53 bits first and scaling afterwards would round a
    // subnormal result twice).
    const bool normal = k >= kDoubleExponentMin;
    const unsigned dropped = normal ? kDoubleDroppedBits : kDoubleDroppedBits + unsigned(kDoubleExponentMin - k);
    if (dropped > 64) return std::bit_cast<double>(sign); // below half the smallest subnormal
    uint64_t mantissa = dropped == 64 ? 0 : significand >> dropped;
    const uint64_t rest = dropped == 64 ? significand : significand & ((uint64_t(1) << dropped) - 1);
    const uint64_t half = uint64_t(1) << (dropped - 1);
    if (rest > half || (rest == half && (mantissa & 1))) ++mantissa;

    // A normal mantissa holds its integer bit at bit 52; adding it onto the
    // exponent field one below carries a rounding overflow into the exponent
    // (up to infinity). A subnormal that rounds up to 2^52 becomes the
    // smallest normal the same way.
    uint64_t bits = normal ? (uint64_t(k + kDoubleBias - 1) << 52) + mantissa : mantissa;
    return std::bit_cast<double>(sign | bits);
}

void WriteExtended80(double value, uint8_t* out) {
    uint16_t signExponent = std::signbit(value) ? kExtendedSign : 0;
    uint64_t significand = 0;
    if (std::isnan(value)) {
        signExponent |= kExtendedExponentMax;
        significand = kExtendedQuietNan;
    } else if (std::isinf(value)) {
        signExponent |= kExtendedExponentMax;
        significand = kExtendedIntegerBit;
    } else if (value != 0) {
        int e = 0;
        double f = std::frexp(std::fabs(value), &e); // f in [0.5, 1), exact, denormals too
        significand = static_cast<uint64_t>(std::ldexp(f, 64));
        signExponent |= static_cast<uint16_t>(e + kExtendedBias - 1);
    }
    std::memcpy(out, &significand, sizeof significand);
    std::memcpy(out + 8, &signExponent, sizeof signExponent);
}

void SaveX87StateImage(const X86Context& ctx, uint32_t address, uint8_t* base, bool form32) {
    const X87ImageLayout& layout = LayoutOf(form32);
    uint8_t* image = base + address;
    const unsigned top = ctx.x87Top & 7;
    uint16_t status = static_cast<uint16_t>((ctx.x87Status & ~kStatusTopMask) | (top << kStatusTopShift));
    uint16_t tags = 0;
    for (unsigned i = 0; i < 8; ++i) tags |= static_cast<uint16_t>((ctx.x87Tags[i] & 3) << (2 * i));
    std::memcpy(image + layout.control, &ctx.x87Control, 2);
    std::memcpy(image + layout.status, &status, 2);
    std::memcpy(image + layout.tags, &tags, 2);
    for (unsigned i = 0; i < 8; ++i)
        WriteExtended80(ctx.st[(top + i) & 7], image + layout.registers + kExtendedSize * i);
}

void LoadX87StateImage(X86Context& ctx, uint32_t address, uint8_t* base, bool form32) {
    const X87ImageLayout& layout = LayoutOf(form32);
    const uint8_t* image = base + address;
    uint16_t tags = 0;
    std::memcpy(&ctx.x87Control, image + layout.control, 2);
    std::memcpy(&ctx.x87Status, image + layout.status, 2);
    std::memcpy(&tags, image + layout.tags, 2);
    const unsigned top = (ctx.x87Status & kStatusTopMask) >> kStatusTopShift;
    ctx.x87Top = static_cast<uint16_t>(top);
    for (unsigned i = 0; i < 8; ++i) ctx.x87Tags[i] = static_cast<uint8_t>((tags >> (2 * i)) & 3);
    for (unsigned i = 0; i < 8; ++i)
        ctx.st[(top + i) & 7] = ReadExtended80(image + layout.registers + kExtendedSize * i);
}
