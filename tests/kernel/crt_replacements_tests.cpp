// The replaced C-library routines against glibc on the same bytes, their
// guest-call shape, strtok's per-thread position and the debug output.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/crt_replacements.h"
#include "kernel/guest_string.h"
#include "kernel_call_fixture.h"

namespace {

// The C standard fixes only the sign of a comparison result, not its size, so both sides are
// reduced to -1, 0 or 1 before they are compared.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

class CrtTest : public KernelCallTest {
protected:
    // The three buffers lie 4 KB apart. The longest string put in one is 255 bytes plus its
    // terminator, so a write to one cannot reach the next.
    static constexpr uint32_t kA = kScratch;
    static constexpr uint32_t kB = kScratch + 0x1000;
    static constexpr uint32_t kC = kScratch + 0x2000;

    // The guest address of a host result inside the copy at `host`, given
    // the guest copy at `guest`.
    static uint32_t Translate(const char* result, const char* host, uint32_t guest) {
        // A pointer three bytes into the host copy becomes kA + 3 for a guest copy at kA; a null
        // result becomes guest address 0.
        return result ? guest + static_cast<uint32_t>(result - host) : 0;
    }

    // Random strings over a small alphabet (so searches and comparisons hit)
    // with letters of both cases and bytes above 0x7F.
    std::string RandomString(size_t maxLength) {
        // '[', '`' and '{' sit right beside the ASCII letter ranges, so a case fold that is off by
        // one at either end shows up as a mismatch.
        static const char alphabet[] = "aAbB_zZ[`{\x80\xE9\xFF ,;";
        std::uniform_int_distribution<size_t> length(0, maxLength);
        // The bounds are inclusive and sizeof counts the terminator, hence the 2: no zero byte is
        // ever picked, and size() equals the C string's length.
        std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
        std::string s(length(rng), ' ');
        for (char& c : s) c = alphabet[pick(rng)];
        return s;
    }

    // Seeded with a constant, and gtest builds a new fixture for each test, so a failing iteration
    // comes back with the same strings on the next run.
    std::mt19937 rng {1122};
};

TEST_F(CrtTest, ComparisonsAgreeWithGlibc) {
    for (int i = 0; i < 20000; ++i) {
        std::string a = RandomString(6), b = i % 4 == 0 ? a : RandomString(6);
        // Flipping bit 0x20 turns 'a' into 'A', but also '[' into '{', a pair that must still
        // differ when case is ignored.
        if (i % 5 == 0 && !b.empty()) b[rng() % b.size()] ^= 0x20; // same but for case
        PutString(kA, a);
        PutString(kB, b);
        // From 0 to 7 against strings of at most 6 characters, so the limit falls at zero, inside
        // the string and past its terminator.
        size_t n = rng() % 8;
        ASSERT_EQ(Sign(int(CallCdecl(GuestStrcmp, {kA, kB}))), Sign(std::strcmp(a.c_str(), b.c_str())))
            << a << "|" << b;
        ASSERT_EQ(Sign(int(CallCdecl(GuestStrncmp, {kA, kB, uint32_t(n)}))),
                  Sign(std::strncmp(a.c_str(), b.c_str(), n)));
        ASSERT_EQ(Sign(int(CallCdecl(GuestStricmp, {kA, kB}))), Sign(strcasecmp(a.c_str(), b.c_str())))
            << a << "|" << b;
    }
    PutString(kA, "abc");
    PutString(kB, "ABC");
    EXPECT_EQ(CallCdecl(GuestStricmp, {kA, kB}), 0u);
    EXPECT_GT(int(CallCdecl(GuestStrcmp, {kA, kB})), 0);
    // Lower-case folding: '_' sorts before letters, as in the game's library.
    PutString(kA, "_");
    // '_' is 0x5F, between 'A' (0x41) and 'a' (0x61); folding to upper case would reverse the
    // sign.
    PutString(kB, "A");
    EXPECT_LT(int(CallCdecl(GuestStricmp, {kA, kB})), 0);
}

TEST_F(CrtTest, SearchesAgreeWithGlibc) {
    for (int i = 0; i < 20000; ++i) {
        std::string s = RandomString(12), sub = RandomString(2);
        // Every seventh search is for the terminator. 'x' is not in the alphabet, so it is a
        // certain miss.
        char c = i % 7 == 0 ? 0 : "aAzZ\xE9,x"[rng() % 7];
        // The cast to uint8_t keeps a negative char such as 0xE9 from sign-extending over the
        // filler in the upper bits.
        uint32_t cWord = uint8_t(c) | 0xABCD'0000u; // only the low byte counts
        PutString(kA, s);
        PutString(kB, sub);
        ASSERT_EQ(CallCdecl(GuestStrchr, {kA, cWord}), Translate(std::strchr(s.c_str(), c), s.c_str(), kA)) << s;
        ASSERT_EQ(CallCdecl(GuestStrrchr, {kA, cWord}), Translate(std::strrchr(s.c_str(), c), s.c_str(), kA)) << s;
        // The substring may be empty, in which case the match is the start of the string.
        ASSERT_EQ(CallCdecl(GuestStrstr, {kA, kB}), Translate(std::strstr(s.c_str(), sub.c_str()), s.c_str(), kA));
        CallCdecl(GuestStrlen, {kA});
        ASSERT_EQ(ctx.eax, s.size());
        ASSERT_EQ(ctx.edx, 0u);
    }
    PutString(kA, "abc");
    EXPECT_EQ(CallCdecl(GuestStrchr, {kA, 0}), kA + 3); // the terminator itself
    EXPECT_EQ(CallCdecl(GuestStrchr, {kA, 'q'}), 0u);
    PutString(kA, "");
    // Planted so that the zero checked below has to come from the call.
    ctx.edx = 0xDEAD;
    EXPECT_EQ(CallCdecl(GuestStrlen, {kA}), 0u);
    EXPECT_EQ(ctx.edx, 0u);
}

TEST_F(CrtTest, CopiesAgreeWithGlibc) {
    for (int i = 0; i < 5000; ++i) {
        std::string dst = RandomString(10), src = RandomString(10);
        // Up to 13 against sources of at most 10 characters: strncpy both cuts off without a
        // terminator and pads with zeros.
        uint32_t n = rng() % 14;
        // Host reference buffers padded with a marker to catch overruns.
        auto run = [&](GuestFunction* fn, std::initializer_list<uint32_t> args, auto reference) {
            // The longest result is 10 + 10 characters and a terminator, 21 bytes, so the rest of
            // the 64 must still hold the marker.
            std::vector<char> host(64, '#');
            std::copy(dst.begin(), dst.end(), host.begin());
            host[dst.size()] = 0;
            std::memset(base + kA, '#', 64);
            PutString(kA, dst);
            PutString(kB, src);
            ASSERT_EQ(CallCdecl(fn, args), kA);
            reference(host.data());
            ASSERT_EQ(std::memcmp(base + kA, host.data(), 64), 0) << dst << "|" << src << "|" << n;
        };
        run(GuestStrcpy, {kA, kB}, [&](char* h) { std::strcpy(h, src.c_str()); });
        run(GuestStrncpy, {kA, kB, n}, [&](char* h) { std::strncpy(h, src.c_str(), n); });
        run(GuestStrcat, {kA, kB}, [&](char* h) { std::strcat(h, src.c_str()); });
        run(GuestStrncat, {kA, kB, n}, [&](char* h) { std::strncat(h, src.c_str(), n); });
        // The fill value carries filler above its low byte, which memset must ignore.
        run(GuestMemset, {kA, 0x1234'5600u | uint8_t(n), n}, [&](char* h) { std::memset(h, uint8_t(n), n); });
        // An ASSERT inside the lambda returns from the lambda alone, so the test has to stop
        // itself here.
        if (HasFailure()) return;
    }
}

TEST_F(CrtTest, CaseChangesTouchOnlyAsciiLetters) {
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(char(c));
    std::string upper = all, lower = all;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    PutString(kA, all);
    EXPECT_EQ(CallCdecl(GuestStrupr, {kA}), kA);
    EXPECT_EQ(std::string(HostString(kA)), upper);
    // Runs on the upper-cased buffer; lowering that gives the same bytes as lowering the original.
    EXPECT_EQ(CallCdecl(GuestStrlwr, {kA}), kA);
    EXPECT_EQ(std::string(HostString(kA)), lower);
}

TEST_F(CrtTest, MemcpyCopiesOverlappingRangesAsMemmove) {
    // Both directions of overlap: with 4 the target is bytes 20 to 51 and the source 16 to 47, so
    // a plain forward copy would overwrite source bytes not yet read.
    for (int shift : {4, -4, 1, -7}) {
        for (uint32_t i = 0; i < 64; ++i) base[kA + i] = uint8_t(i);
        std::vector<uint8_t> expected(base + kA, base + kA + 64);
        std::memmove(expected.data() + 16 + shift, expected.data() + 16, 32);
        EXPECT_EQ(CallCdecl(GuestMemcpy, {kA + 16 + shift, kA + 16, 32}), kA + 16 + shift);
        EXPECT_EQ(std::memcmp(base + kA, expected.data(), 64), 0) << shift;
    }
}

TEST_F(CrtTest, StrtokAgreesWithGlibcAndKeepsAPositionPerThread) {
    for (int i = 0; i < 3000; ++i) {
        // With no delimiters the whole string is one token.
        std::string s = RandomString(16), delimiters = i % 9 == 0 ? std::string() : RandomString(3);
        PutString(kA, s);
        PutString(kB, delimiters);
        std::vector<char> host(s.begin(), s.end());
        host.push_back(0);
        char* save = nullptr;
        // Only the first call passes the string; later ones pass null and go on from the saved
        // position, until both sides report the end together.
        for (bool first = true;; first = false) {
            char* expected = strtok_r(first ? host.data() : nullptr, delimiters.c_str(), &save);
            uint32_t token = CallCdecl(GuestStrtok, {first ? kA : 0, kB});
            ASSERT_EQ(token, Translate(expected, host.data(), kA)) << s << "|" << delimiters;
            if (!expected) break;
        }
        // Tokenising writes zeros over delimiters, so the altered buffers must match too.
        ASSERT_EQ(std::memcmp(base + kA, host.data(), host.size()), 0);
    }

    // Another thread tokenising its own string does not move this thread's position.
    PutString(kA, "one two three");
    PutString(kB, " ");
    PutString(kC, "x,y");
    EXPECT_EQ(CallCdecl(GuestStrtok, {kA, kB}), kA);
    std::thread([&] {
        X86Context other = MakeFreshContext();
        // A stack pointer of its own keeps this thread's arguments off the other's stack; they
        // start at esp + 4, above the return address slot.
        other.esp = kStackTop - 0x1000;
        GuestStore<uint32_t>(base, other.esp + 4, kC);
        GuestStore<uint32_t>(base, other.esp + 8, kC + 0x100);
        PutString(kC + 0x100, ",");
        GuestStrtok(other, base);
        EXPECT_EQ(other.eax, kC);
    }).join();
    // The thread has been joined by now, so a shared position would continue in "x,y" instead of
    // at "two".
    EXPECT_EQ(CallCdecl(GuestStrtok, {0, kB}), kA + 4);
    EXPECT_EQ(CallCdecl(GuestStrtok, {0, kB}), kA + 8);
    EXPECT_EQ(CallCdecl(GuestStrtok, {0, kB}), 0u);
}

TEST_F(CrtTest, DebugStringIsStdcallAndLeavesEax) {
    PutString(kA, "debug text\n");
    ctx.eax = 0x1234;
    // The routine returns nothing, so the value set in EAX must survive the call.
    EXPECT_EQ(CallStdcall(XapiOutputDebugStringA, {kA}), 0x1234u);
    CallStdcall(XapiOutputDebugStringA, {0});
}

TEST_F(CrtTest, GuestStringLengthStopsAtTheEndOfGuestMemory) {
    // The last eight bytes of guest memory, filled without a terminator: the count must stop at 8
    // and not read beyond the block.
    uint32_t last = uint32_t(kGuestMemorySize - 8);
    std::memset(base + last, 'x', 8);
    EXPECT_EQ(BoundedGuestStringLength(base, last), 8u);
    base[last + 3] = 0;
    EXPECT_EQ(BoundedGuestStringLength(base, last), 3u);
    std::memset(base + last, 0, 8);
}

} // namespace
