#include "kernel/kernel_timeout.h"

#include <algorithm>
#include <cstring>

#include "os/os.h"

uint32_t GuestTimeoutToMs(int64_t timeout, int64_t now) {
    // A positive count is a point in time: wait for what is left of it.
    // (Taken as a relative count it would be a negative, near-endless wait.)
    int64_t relative = timeout > 0 ? std::min<int64_t>(now - timeout, 0) : timeout;
    int64_t ms = -(relative / k100nsPerMs);
    return static_cast<uint32_t>(std::min<int64_t>(ms, kLongestFiniteWaitMs));
}

uint32_t GuestTimeoutToMs(const int64_t* timeout) {
    if (!timeout) return kWaitInfinite;
    int64_t t;
    std::memcpy(&t, timeout, sizeof t); // guest memory: may be unaligned
    return GuestTimeoutToMs(t, t > 0 ? os::SystemTime100ns() : 0);
}
