// Guest timeouts in milliseconds.
#include <gtest/gtest.h>

#include "kernel/kernel_timeout.h"
#include "os/os.h"

TEST(GuestTimeout, Conversions) {
    constexpr int64_t now = 133'000'000'000'000'000; // a system time in 2022
    struct Case {
        int64_t timeout;
        uint32_t ms;
    } cases[] = {
        {-10'000, 1},
        {-9'999, 0},  // under a millisecond: a mere test
        {-19'999, 1}, // truncated toward zero
        {-1, 0},
        {0, 0},
        {-50 * 10'000, 50},
        {-10'000LL * 0xFFFFFFFFLL, 0xFFFFFFFE}, // never "no limit"
        {INT64_MIN, 0xFFFFFFFE},
        {now + 250 * 10'000, 250}, // absolute: the time left
        {now + 250 * 10'000 + 9'999, 250},
        {now, 0},
        {now - 10'000'000, 0}, // already past
        {1, 0},                // the year 1601
        {INT64_MAX, 0xFFFFFFFE},
    };
    for (const Case& c : cases) EXPECT_EQ(GuestTimeoutToMs(c.timeout, now), c.ms) << c.timeout;
}

TEST(GuestTimeout, PointerForm) {
    EXPECT_EQ(GuestTimeoutToMs(nullptr), 0xFFFFFFFFu);
    int64_t relative = -10'000;
    EXPECT_EQ(GuestTimeoutToMs(&relative), 1u);
    relative = -9'999;
    EXPECT_EQ(GuestTimeoutToMs(&relative), 0u);
    // An absolute time 300 ms from now, against the host's clock.
    int64_t absolute = os::SystemTime100ns() + 300 * 10'000;
    uint32_t ms = GuestTimeoutToMs(&absolute);
    EXPECT_LE(ms, 300u);
    EXPECT_GE(ms, 250u);
    // Unaligned, as guest records may place it.
    alignas(8) unsigned char bytes[12] = {};
    relative = -70'000;
    std::memcpy(bytes + 1, &relative, sizeof relative);
    EXPECT_EQ(GuestTimeoutToMs(reinterpret_cast<const int64_t*>(bytes + 1)), 7u);
}
