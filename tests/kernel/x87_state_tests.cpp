// x87 state images: the 80-bit conversions against the host's own x87
// long double, the image layouts, and save/load round trips.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "kernel/x87_state.h"
#include "kernel_call_fixture.h"

static_assert(LDBL_MANT_DIG == 64, "the differential tests need the host's 80-bit x87 long double");

namespace {

struct Extended {
    uint64_t significand;
    uint16_t signExponent;
};

void Encode(const Extended& e, uint8_t* out) {
    std::memcpy(out, &e.significand, 8);
    std::memcpy(out + 8, &e.signExponent, 2);
}

Extended Decode(const uint8_t* in) {
    Extended e {};
    std::memcpy(&e.significand, in, 8);
    std::memcpy(&e.signExponent, in + 8, 2);
    return e;
}

double Read(const Extended& e) {
    uint8_t bytes[10];
    Encode(e, bytes);
    return ReadExtended80(bytes);
}

Extended Write(double d) {
    uint8_t bytes[10];
    WriteExtended80(d, bytes);
    return Decode(bytes);
}

// What the host processor makes of the same 80 bits.
double HostRead(const Extended& e) {
    long double ld = 0;
    std::memcpy(&ld, &e.significand, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&ld) + 8, &e.signExponent, 2);
    return static_cast<double>(ld);
}

Extended HostWrite(double d) {
    long double ld = d;
    uint8_t bytes[sizeof ld];
    std::memcpy(bytes, &ld, sizeof ld);
    return Decode(bytes);
}

uint64_t Bits(double d) {
    return std::bit_cast<uint64_t>(d);
}

// A format the processor loads as such: a zero exponent (denormals and
// pseudo-denormals) or the integer bit set. Unnormals, pseudo-infinities and
// pseudo-NaNs are refused by the processor and taken at face value here.
bool HostSupported(const Extended& e) {
    return (e.signExponent & 0x7FFF) == 0 || (e.significand >> 63) != 0;
}

void ExpectSameAsHost(const Extended& e) {
    double ours = Read(e), host = HostRead(e);
    if (std::isnan(host)) {
        EXPECT_TRUE(std::isnan(ours)) << std::hex << e.signExponent << ":" << e.significand;
        EXPECT_EQ(std::signbit(ours), std::signbit(host));
    } else {
        EXPECT_EQ(Bits(ours), Bits(host))
            << std::hex << e.signExponent << ":" << e.significand << " ours " << ours << " host " << host;
    }
}

TEST(Extended80, ReadMatchesTheHostOnRandomValues) {
    std::mt19937_64 rng(0x87'80);
    // Exponents around the whole double range, its subnormal and overflow
    // edges, and anywhere at all.
    std::uniform_int_distribution<int> nearDouble(16383 - 1100, 16383 + 1100);
    std::uniform_int_distribution<int> subnormalEdge(16383 - 1022 - 70, 16383 - 1022 + 2);
    std::uniform_int_distribution<int> anywhere(0, 0x7FFF);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        Extended e {rng(), 0};
        int pick = i % 4;
        int exponent = pick == 0 ? nearDouble(rng) : pick == 1 ? subnormalEdge(rng) : anywhere(rng);
        if (pick == 3) exponent = 16383 + 1023 + (i % 3); // overflow edge
        e.signExponent = static_cast<uint16_t>(exponent | ((rng() & 1) << 15));
        if (exponent != 0) e.significand |= 1ULL << 63;
        if ((i & 7) == 0) e.significand &= ~0ULL << (rng() % 64); // short significands make exact ties
        if (!HostSupported(e)) continue;
        ExpectSameAsHost(e);
        ++checked;
        if (HasFailure()) break;
    }
    EXPECT_GT(checked, 150000);
}

TEST(Extended80, ReadMatchesTheHostOnSpecialValues) {
    const Extended cases[] = {
        {0, 0},                                // +0
        {0, 0x8000},                           // -0
        {0x8000000000000000ULL, 0x7FFF},       // +inf
        {0x8000000000000000ULL, 0xFFFF},       // -inf
        {0xC000000000000000ULL, 0x7FFF},       // quiet NaN
        {0xC000000000000000ULL, 0xFFFF},       // negative quiet NaN
        {0x8000000000000001ULL, 0x7FFF},       // signalling NaN
        {1, 0},                                // smallest extended denormal: reads as 0
        {0x7FFFFFFFFFFFFFFFULL, 0},            // largest extended denormal
        {0x8000000000000000ULL, 0},            // pseudo-denormal
        {0xFFFFFFFFFFFFFFFFULL, 0x43FE},       // largest significand, exponent 0x43FE: infinity
        {0xFFFFFFFFFFFFF800ULL, 0x43FE},       // DBL_MAX exactly
        {0xFFFFFFFFFFFFFBFFULL, 0x43FE},       // just below the tie with infinity: DBL_MAX
        {0xFFFFFFFFFFFFFC00ULL, 0x43FE},       // the tie: infinity (even)
        {0x8000000000000000ULL, 16383 - 1022}, // DBL_MIN
        {0x8000000000000000ULL, 16383 - 1074}, // smallest subnormal
        {0x8000000000000000ULL, 16383 - 1075}, // half of it: tie, rounds to 0
        {0x8000000000000001ULL, 16383 - 1075}, // just above half: rounds up
        {0xC000000000000000ULL, 16383 - 1075}, // 0.75 of it: rounds up
        {0xFFFFFFFFFFFFFFFFULL, 16383 - 1023}, // rounds up across into DBL_MIN
        {0x8000000000000C00ULL, 16383 - 1030}, // subnormal exact tie patterns
        {0x8000000000000400ULL, 16383},        // 1 + half ulp: tie to even (1)
        {0x8000000000000C00ULL, 16383},        // 1 + 1.5 ulp: tie to even (1 + 2 ulp)
        {0xFFFFFFFFFFFFFFFFULL, 16383},        // rounds up to 2
    };
    for (const Extended& e : cases) ExpectSameAsHost(e);
}

TEST(Extended80, ReadOfTheDescribedEdges) {
    EXPECT_EQ(Read({0xFFFFFFFFFFFFFFFFULL, 0x43FE}), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Bits(Read({1, 0})), 0u);
    EXPECT_EQ(Read({0x8000000000000000ULL, 0x3FFF}), 1.0);
    EXPECT_EQ(Read({0x8000000000000000ULL, 0xC000}), -2.0);
    // Formats the processor refuses are taken at face value: an unnormal is
    // its significand times the scale, a pseudo-infinity is an infinity.
    EXPECT_EQ(Read({0x4000000000000000ULL, 0x3FFF}), 0.5);
    EXPECT_EQ(Read({0, 0x3FFF}), 0.0);
    EXPECT_EQ(Read({0, 0xFFFF}), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(Read({0x4000000000000000ULL, 0x7FFF})));
}

TEST(Extended80, WriteMatchesTheHostOnRandomAndSpecialValues) {
    std::mt19937_64 rng(0x80'87);
    auto check = [](double d) {
        Extended ours = Write(d);
        if (std::isnan(d)) {
            EXPECT_EQ(ours.significand, 0xC000000000000000ULL);
            EXPECT_EQ(ours.signExponent, std::signbit(d) ? 0xFFFF : 0x7FFF);
            return;
        }
        Extended host = HostWrite(d);
        EXPECT_EQ(ours.significand, host.significand) << d;
        EXPECT_EQ(ours.signExponent, host.signExponent) << d;
        EXPECT_EQ(Bits(Read(ours)), Bits(d)) << d; // every double survives the round trip
    };
    for (int i = 0; i < 200000 && !testing::Test::HasFailure(); ++i) {
        uint64_t bits = rng();
        if (i % 3 == 0) bits &= 0x800FFFFFFFFFFFFFULL; // subnormals
        check(std::bit_cast<double>(bits));
    }
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               -2.0,
                               DBL_MIN,
                               -DBL_MIN,
                               DBL_MAX,
                               -DBL_MAX,
                               DBL_TRUE_MIN,
                               -DBL_TRUE_MIN,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(),
                               std::bit_cast<double>(0x7FF0000000000001ULL),
                               std::bit_cast<double>(0x000FFFFFFFFFFFFFULL)};
    for (double d : specials) check(d);
}

TEST(Extended80, WriteOfTheDescribedValues) {
    Extended one = Write(1.0), minusTwo = Write(-2.0), minusZero = Write(-0.0);
    EXPECT_EQ(one.significand, 0x8000000000000000ULL);
    EXPECT_EQ(one.signExponent, 0x3FFF);
    EXPECT_EQ(minusTwo.significand, 0x8000000000000000ULL);
    EXPECT_EQ(minusTwo.signExponent, 0xC000);
    EXPECT_EQ(minusZero.significand, 0u);
    EXPECT_EQ(minusZero.signExponent, 0x8000);
    EXPECT_TRUE(std::signbit(Read(minusZero)));
    Extended nan = Write(-std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.significand, 0xC000000000000000ULL);
    EXPECT_EQ(nan.signExponent, 0xFFFF);
}

class X87ImageTest : public KernelCallTest {
protected:
    static constexpr uint32_t kImage = kScratch;

    // A state with distinct values in every physical register.
    void FillState(uint16_t top) {
        const double values[8] = {1.0,
                                  -0.0,
                                  3.25,
                                  -1e300,
                                  DBL_TRUE_MIN,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  0.1};
        for (int i = 0; i < 8; ++i) ctx.st[i] = values[i];
        ctx.x87Top = top;
        ctx.x87Control = 0x027F;
        ctx.x87Status = 0x4123 | 0x3800; // stale TOP bits must be replaced
        const uint8_t tags[8] = {0, 1, 0, 0, 2, 2, 2, 3};
        std::memcpy(ctx.x87Tags, tags, 8);
    }
};

TEST_F(X87ImageTest, SaveWritesTheLayoutOfBothForms) {
    struct Form {
        bool form32;
        uint32_t size, status, tags, registers;
    };
    for (Form f : {Form {true, kX87StateImageSize32, 4, 8, 28}, Form {false, kX87StateImageSize16, 2, 4, 14}}) {
        std::memset(base + kImage, 0x5A, 128);
        FillState(5);
        SaveX87StateImage(ctx, kImage, base, f.form32);
        EXPECT_EQ(GuestLoad<uint16_t>(base, kImage), 0x027F);
        EXPECT_EQ(GuestLoad<uint16_t>(base, kImage + f.status), (0x4123 & 0xC7FF) | (5 << 11));
        EXPECT_EQ(GuestLoad<uint16_t>(base, kImage + f.tags), 0b11'10'10'10'00'00'01'00);
        for (int i = 0; i < 8; ++i) {
            Extended e = Decode(base + kImage + f.registers + 10 * i);
            Extended expected = Write(ctx.st[(5 + i) & 7]);
            EXPECT_EQ(e.significand, expected.significand) << i;
            EXPECT_EQ(e.signExponent, expected.signExponent) << i;
        }
        // Pointer fields, the reserved halves and everything past the image stay.
        std::vector<uint32_t> untouched;
        if (f.form32) untouched = {2, 3, 6, 7, 10, 11};
        for (uint32_t b = f.tags + 2; b < f.registers; ++b) untouched.push_back(b);
        for (uint32_t b = f.size; b < 128; ++b) untouched.push_back(b);
        for (uint32_t b : untouched)
            EXPECT_EQ(base[kImage + b], 0x5A) << (f.form32 ? "32-bit form byte " : "16-bit form byte ") << b;
    }
}

TEST_F(X87ImageTest, LoadRestoresWhatSaveWrote) {
    for (bool form32 : {true, false}) {
        FillState(5);
        SaveX87StateImage(ctx, kImage, base, form32);
        X86Context saved = ctx;
        X86Context loaded = MakeFreshContext();
        LoadX87StateImage(loaded, kImage, base, form32);
        EXPECT_EQ(loaded.x87Top, 5);
        EXPECT_EQ(loaded.x87Control, saved.x87Control);
        EXPECT_EQ(loaded.x87Status, (saved.x87Status & 0xC7FF) | (5 << 11));
        EXPECT_EQ(std::memcmp(loaded.x87Tags, saved.x87Tags, 8), 0);
        for (int i = 0; i < 8; ++i) {
            if (std::isnan(saved.st[i])) {
                EXPECT_TRUE(std::isnan(loaded.st[i])) << i;
            } else {
                EXPECT_EQ(Bits(loaded.st[i]), Bits(saved.st[i])) << i;
            }
        }
    }
}

TEST_F(X87ImageTest, LoadTakesTopAndTagsFromTheImage) {
    // An image written by hand: TOP 2, ST(0) = 1.0 lands in physical register 2.
    std::memset(base + kImage, 0, kX87StateImageSize32);
    GuestStore<uint16_t>(base, kImage, 0x037F);
    GuestStore<uint16_t>(base, kImage + 4, 2 << 11);
    GuestStore<uint16_t>(base, kImage + 8, 0xFFFC); // register 0 valid, the rest empty
    Encode({0x8000000000000000ULL, 0x3FFF}, base + kImage + 28);
    Encode({0xC000000000000000ULL, 0x4000}, base + kImage + 38); // ST(1) = 3.0
    LoadX87StateImage(ctx, kImage, base, true);
    EXPECT_EQ(ctx.x87Top, 2);
    EXPECT_EQ(ctx.st[2], 1.0);
    EXPECT_EQ(ctx.st[3], 3.0);
    EXPECT_EQ(ctx.x87Tags[0], 0);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(ctx.x87Tags[i], 3);
}

} // namespace
