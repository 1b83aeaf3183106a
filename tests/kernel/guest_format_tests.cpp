// The guest formatter against the host's printf given the same values, and
// what it must never do: read host memory, write through %n, or grow without
// bound.
#include <gtest/gtest.h>

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kernel/guest_format.h"
#include "kernel_call_fixture.h"

namespace {

// Runs the formatter on a format string and argument words placed in guest memory, so the tests go
// through guest addresses rather than host pointers.
class GuestFormatTest : public KernelCallTest {
protected:
    // The three areas sit 0x1000 bytes apart, so a format with its terminator must fit in 4096
    // bytes and an argument list in 1024 words before one runs into the next.
    static constexpr uint32_t kFormat = kScratch;
    static constexpr uint32_t kArgs = kScratch + 0x1000;
    static constexpr uint32_t kStrings = kScratch + 0x2000;

    // Lays the words out back to back, four bytes each, as the argument list. A 64-bit value or a
    // double must be passed as two words, low half first. The area isn't cleared between calls, so
    // a conversion given too few words may read leftovers from an earlier call.
    std::string Format(const std::string& format, const std::vector<uint32_t>& words) {
        PutString(kFormat, format);
        for (size_t i = 0; i < words.size(); ++i) GuestStore<uint32_t>(base, kArgs + 4 * uint32_t(i), words[i]);
        GuestArgumentWords args(base, kArgs);
        return FormatGuestString(base, kFormat, args);
    }
};

// Output longer than 511 characters is cut. The longest plain %f of a double, a sign, 309 digits,
// the point and 6 decimals, still fits.
std::string Host(const char* format, ...) {
    char buffer[512];
    va_list list;
    va_start(list, format);
    std::vsnprintf(buffer, sizeof buffer, format, list);
    va_end(list);
    return buffer;
}

uint32_t Lo(uint64_t v) {
    return uint32_t(v);
}
uint32_t Hi(uint64_t v) {
    return uint32_t(v >> 32);
}

TEST_F(GuestFormatTest, IntegersAgreeWithTheHostOnRandomValues) {
    // The fixed seed repeats the same values on every run, so a failure can be reproduced.
    std::mt19937_64 rng(77);
    const char* formats32[] = {"%d",   "%i", "%5d", "%-5d|", "%05d", "%+d", "% d",
                               "%.3d", "%u", "%x",  "%#X",   "%o",   "%#o", "%08x"};
    for (int i = 0; i < 2000; ++i) {
        // The first eight rounds use edge values such as 0x80000000, the lowest int; later ones
        // are random.
        uint32_t v = i < 8 ? std::vector<uint32_t> {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 9, 10, 0xFFFF}[i]
                           : uint32_t(rng());
        for (const char* f : formats32) {
            // The '|' test is for "%-5d|", whose last character isn't its conversion letter.
            bool isSigned = f[std::strlen(f) - 1] == 'd' || f[std::strlen(f) - 1] == 'i' || std::strchr(f, '|');
            std::string expected = isSigned ? Host(f, int32_t(v)) : Host(f, v);
            ASSERT_EQ(Format(f, {v}), expected) << f << " " << v;
        }
        // Short and char sizes take the low bits of their word.
        ASSERT_EQ(Format("%hd %hu %hhd %hhx", {v, v, v, v}),
                  Host("%hd %hu %hhd %hhx", short(v), (unsigned short)v, (signed char)v, (unsigned char)v));
        uint64_t w = rng();
        ASSERT_EQ(Format("%lld|%I64u|%llx|%I64X|%qd|%jd",
                         {Lo(w), Hi(w), Lo(w), Hi(w), Lo(w), Hi(w), Lo(w), Hi(w), Lo(w), Hi(w), Lo(w), Hi(w)}),
                  Host("%lld|%llu|%llx|%llX|%lld|%lld", (long long)w, (unsigned long long)w, (unsigned long long)w,
                       (unsigned long long)w, (long long)w, (long long)w));
        // long, size_t and ptrdiff_t are 32-bit for the guest.
        ASSERT_EQ(Format("%ld %lu %zu %Iu %td|%d", {v, v, v, v, v, 5}),
                  Host("%d %u %u %u %d|%d", int32_t(v), v, v, v, int32_t(v), 5));
    }
}

TEST_F(GuestFormatTest, FloatsAgreeWithTheHostOnRandomValues) {
    std::mt19937_64 rng(78);
    const char* formats[] = {"%f", "%.3f", "%10.2e", "%-12g|", "%G", "%a", "%+.0f", "%#.0e", "%E", "%Lf"};
    for (int i = 0; i < 3000; ++i) {
        // Every third value is raw random bits, which can give NaNs, infinities and denormals. The
        // others are a random 64-bit integer scaled by 2^-100 to 2^-21, so they stay below about
        // 2^42.
        double d =
            i % 3 == 0 ? std::bit_cast<double>(rng()) : std::ldexp(double(int64_t(rng())), int(rng() % 80) - 100);
        uint64_t bits = std::bit_cast<uint64_t>(d);
        for (const char* f : formats) {
            // The guest's %Lf takes an ordinary 8-byte double, while the host's would expect its
            // own long double, so the host is asked for %f.
            std::string host = std::strcmp(f, "%Lf") == 0 ? Host("%f", d) : Host(f, d);
            // The trailing 99 comes out right only if the conversion took exactly two words.
            ASSERT_EQ(Format(std::string(f) + "|%d", {Lo(bits), Hi(bits), 99}), host + "|99") << f << " " << d;
        }
    }
}

TEST_F(GuestFormatTest, WidthsAndPrecisionsFromArguments) {
    EXPECT_EQ(Format("[%*d]", {6, 42}), Host("[%*d]", 6, 42));
    EXPECT_EQ(Format("[%-*d]", {6, 42}), Host("[%-*d]", 6, 42));
    EXPECT_EQ(Format("[%*d]", {uint32_t(-6), 42}), Host("[%*d]", -6, 42)); // negative: left-aligned
    EXPECT_EQ(Format("[%.*f]", {2, Lo(std::bit_cast<uint64_t>(3.14159)), Hi(std::bit_cast<uint64_t>(3.14159))}),
              "[3.14]");
    EXPECT_EQ(Format("[%.*d]", {uint32_t(-1), 7}), Host("[%.*d]", -1, 7)); // negative precision: none
    // Precision 3 leaves at most three characters and width 8 pads them, so with the brackets the
    // size is 10 whatever text lies there.
    EXPECT_EQ(Format("[%*.*s]", {8, 3, kStrings}).size(), 10u);
}

TEST_F(GuestFormatTest, StringsCharactersAndPointers) {
    PutString(kStrings, "guest text");
    // The last character needs a surrogate pair in UTF-16, so this also checks that two units are
    // joined into one UTF-8 sequence.
    const char16_t wide[] = u"wide \u00e9\u4e2d\U0001F600";
    std::memcpy(base + kStrings + 0x100, wide, sizeof wide);
    EXPECT_EQ(Format("<%s>", {kStrings}), "<guest text>");
    EXPECT_EQ(Format("<%.5s>", {kStrings}), "<guest>");
    EXPECT_EQ(Format("<%12s>", {kStrings}), "<  guest text>");
    EXPECT_EQ(Format("<%-12s>", {kStrings}), "<guest text  >");
    // A null string pointer prints as "(null)", and precision cuts that like any text.
    EXPECT_EQ(Format("<%s|%.3s>", {0, 0}), "<(null)|(nu>");
    EXPECT_EQ(Format("<%S|%ls|%ws|%hs>", {kStrings + 0x100, kStrings + 0x100, kStrings + 0x100, kStrings}),
              "<wide \u00e9\u4e2d\U0001F600|wide \u00e9\u4e2d\U0001F600|wide \u00e9\u4e2d\U0001F600|guest text>");
    EXPECT_EQ(Format("<%.4S>", {kStrings + 0x100}), "<wide>");
    EXPECT_EQ(Format("<%c%3c%-3c|%C%lc>", {'a', 'b', 'c', 0xE9, 0x4E2D}), "<a  bc  |\u00e9\u4e2d>");
    // Pointers print as eight uppercase hex digits without a prefix; width 10 then adds two
    // spaces.
    EXPECT_EQ(Format("%p %8p|%-10p|", {0x00401000, 0xFD000000, 0x1234}), "00401000 FD000000|00001234  |");
    EXPECT_EQ(Format("100%% %d%%", {5}), "100% 5%");
}

TEST_F(GuestFormatTest, NothingIsWrittenAndNothingOutsideGuestMemoryRead) {
    // %n consumes its word and stores nothing.
    GuestStore<uint32_t>(base, kStrings, 0x11223344);
    // If %n didn't take its word, %d would print the address instead of 9.
    EXPECT_EQ(Format("ab%ncd%d", {kStrings, 9}), "abcd9");
    EXPECT_EQ(GuestLoad<uint32_t>(base, kStrings), 0x11223344u);

    // A string running to the end of guest memory stops there.
    uint32_t last = uint32_t(kGuestMemorySize - 4);
    std::memcpy(base + last, "wxyz", 4);
    // No terminator follows the four bytes. Read as little-endian UTF-16, they are the two units
    // 0x7877 and 0x7A79.
    EXPECT_EQ(Format("%s|%S", {last, last}), "wxyz|\u7877\u7a79");
    std::memset(base + last, 0, 4);

    // Argument words past the end of guest memory read as 0.
    GuestStore<uint32_t>(base, uint32_t(kGuestMemorySize - 4), 0x600D);
    GuestArgumentWords tail(base, kGuestMemorySize - 4);
    EXPECT_EQ(tail.Next32(), 0x600Du);
    EXPECT_EQ(tail.Next32(), 0u);
    EXPECT_EQ(tail.Next64(), 0u);

    // Unknown conversions and a cut-off one are copied; huge widths are capped.
    EXPECT_EQ(Format("%y %k|%", {1, 2}), "%y %k|%");
    EXPECT_EQ(Format("%999999999d", {1}).size(), size_t(kGuestFormatMaxField));
    // The value is 0.0, so the two extra characters are the "0." before the capped decimals.
    EXPECT_EQ(Format("%.999999999f", {0, 0}).size(), size_t(kGuestFormatMaxField) + 2);
    // 0x80000000 as a signed width is -2147483648, whose negation doesn't fit in 32 bits; the
    // result must still be capped.
    EXPECT_EQ(Format("%*d", {0x80000000u, 1}).size(), size_t(kGuestFormatMaxField));
    GuestArgumentWords none(base, kArgs);
    EXPECT_EQ(FormatGuestString(base, 0, none), "(null)");
}

} // namespace
