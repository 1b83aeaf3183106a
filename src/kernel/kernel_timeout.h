// Guest wait and delay timeouts: a pointer to a signed 64-bit count of
// 100-ns units (negative: relative to now; positive: an absolute system time,
// 100-ns units since 1601; null: no limit), as the waits and delays take it.
#pragma once

#include <cstdint>

#include "kernel/kernel_object.h"

// A millisecond in the guest's 100-ns units and in the host clock's nanoseconds.
constexpr int64_t k100nsPerMs = 10'000;
constexpr int64_t kNsPerMs = 1'000'000;
// The longest finite wait: a longer one is cut to this, never to "no limit".
constexpr uint32_t kLongestFiniteWaitMs = 0xFFFFFFFE;

// Milliseconds to wait: null gives kWaitInfinite; a relative t gives
// -(t / 10000), truncated toward zero (-10000 gives 1, -9999 gives 0, a mere
// test); an absolute t gives the time left until it, the same way (0 once
// it has passed). At most kLongestFiniteWaitMs. Any thread.
uint32_t GuestTimeoutToMs(const int64_t* timeout);

// The same for a given system time `now` (100-ns units since 1601).
uint32_t GuestTimeoutToMs(int64_t timeout, int64_t now);
