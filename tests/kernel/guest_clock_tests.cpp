// The guest clocks: their arithmetic, and their readings against
// clock_gettime taken around them over a measured interval.
#include <gtest/gtest.h>

#include <time.h>

#include "kernel/guest_clock.h"
#include "kernel_call_fixture.h"

namespace {

int64_t HostNs() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SleepMs(int ms) {
    timespec ts {0, ms * 1'000'000L};
    nanosleep(&ts, nullptr);
}

TEST(GuestClockArithmetic, SplitsAtWholeSeconds) {
    EXPECT_EQ(GuestTicksFromNs(1'500'000'000), 1'099'999'999u);
    EXPECT_EQ(GuestTicksFromNs(1'000'000'000), 733'333'333u);
    EXPECT_EQ(GuestTicksFromNs(0), 0u);
    EXPECT_EQ(GuestTicksFromNs(999'999'999), 733'333'332u);
    EXPECT_EQ(GuestMicrosecondsFromNs(1'500'000'999), 1'500'000u);
    // A year of run time stays exact (no overflow in the products).
    constexpr int64_t kYearNs = 365LL * 86400 * 1'000'000'000;
    EXPECT_EQ(GuestTicksFromNs(kYearNs + 500'000'000), 365ULL * 86400 * 733'333'333 + 366'666'666);
    EXPECT_EQ(GuestMicrosecondsFromNs(kYearNs + 1'999), 365ULL * 86400 * 1'000'000 + 1);
}

class GuestClockTest : public KernelCallTest {
protected:
    // Calls `fn` with `args` and returns edx:eax, bracketed by host readings.
    struct Reading {
        int64_t before, after;
        uint64_t value;
    };
    Reading Read(GuestFunction* fn, std::initializer_list<uint32_t> args, uint32_t popped) {
        PushCall(args);
        Reading r {};
        r.before = HostNs();
        fn(ctx, base);
        r.after = HostNs();
        r.value = (uint64_t(ctx.edx) << 32) | ctx.eax;
        EXPECT_EQ(Popped(), popped);
        return r;
    }
    static constexpr uint32_t kCounter = kScratch;
};

TEST_F(GuestClockTest, ReadingsLieBetweenTheHostClockAroundThem) {
    // Each guest reading must equal the conversion of some host time between
    // the host readings taken around the call: the conversions are monotonic,
    // so it lies between their values at both ends.
    for (int round = 0; round < 2; ++round) {
        Reading us = Read(GuestMicroseconds, {}, 4);
        EXPECT_GE(us.value, GuestMicrosecondsFromNs(us.before - GuestTimeBase));
        EXPECT_LE(us.value, GuestMicrosecondsFromNs(us.after - GuestTimeBase));

        Reading ticks = Read(ReadGuestTimeStamp, {}, 4);
        EXPECT_GE(ticks.value, GuestTicksFromNs(ticks.before - GuestTimeBase));
        EXPECT_LE(ticks.value, GuestTicksFromNs(ticks.after - GuestTimeBase));

        GuestStore<uint64_t>(base, kCounter, 0);
        ctx.edx = 0x5555;
        Reading qpc = Read(XapiQueryPerformanceCounter, {kCounter}, 8);
        EXPECT_EQ(ctx.eax, 1u);
        EXPECT_EQ(ctx.edx, 0x5555u); // only eax is written
        uint64_t counter = GuestLoad<uint64_t>(base, kCounter);
        EXPECT_GE(counter, GuestTicksFromNs(qpc.before - GuestTimeBase));
        EXPECT_LE(counter, GuestTicksFromNs(qpc.after - GuestTimeBase));

        ctx.edx = 0x5555;
        Reading tick = Read(XapiGetTickCount, {}, 4);
        EXPECT_EQ(ctx.edx, 0x5555u);
        EXPECT_GE(tick.value & 0xFFFFFFFF, uint32_t(tick.before / 1'000'000));
        EXPECT_LE(tick.value & 0xFFFFFFFF, uint32_t(tick.after / 1'000'000));
        SleepMs(30);
    }
}

TEST_F(GuestClockTest, IntervalsMatchTheHostClock) {
    int64_t h0 = HostNs();
    Reading t0 = Read(ReadGuestTimeStamp, {}, 4);
    Reading u0 = Read(GuestMicroseconds, {}, 4);
    SleepMs(40);
    Reading t1 = Read(ReadGuestTimeStamp, {}, 4);
    Reading u1 = Read(GuestMicroseconds, {}, 4);
    int64_t h1 = HostNs();
    // The measured interval, at the guest rates, bounds the guest intervals.
    double hostSeconds = double(h1 - h0) / 1e9;
    EXPECT_GT(hostSeconds, 0.039);
    double tickSeconds = double(t1.value - t0.value) / double(kGuestTicksPerSecond);
    double usSeconds = double(u1.value - u0.value) / 1e6;
    EXPECT_LE(tickSeconds, hostSeconds);
    EXPECT_LE(usSeconds, hostSeconds);
    EXPECT_GE(tickSeconds, double(t1.before - t0.after) / 1e9 - 1e-8);
    EXPECT_GE(usSeconds, double(u1.before - u0.after) / 1e9 - 1e-6);
}

TEST_F(GuestClockTest, CounterAndTimeStampNeverGoBackwards) {
    uint64_t last = 0;
    for (int i = 0; i < 20000; ++i) {
        Reading stamp = Read(ReadGuestTimeStamp, {}, 4);
        ASSERT_GE(stamp.value, last);
        Read(XapiQueryPerformanceCounter, {kCounter}, 8);
        uint64_t counter = GuestLoad<uint64_t>(base, kCounter);
        ASSERT_GE(counter, stamp.value);
        last = counter;
    }
}

} // namespace
