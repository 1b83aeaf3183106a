/*
 * Makes one request to the host however often it is asked, until a restore clears the flags and
 * releases what was requested.
 */
#include "gpu/timer_resolution.h"

#include <atomic>

#include "os/os.h"

namespace {
constexpr double kDefaultResolutionMs = 0.5;
std::atomic<bool> gQueried {false};
std::atomic<bool> gSet {false};
std::atomic<double> gResolutionMs {kDefaultResolutionMs};
} // namespace

double EnsureTimerResolution() {
    if (gQueried.exchange(true)) return gResolutionMs.load();
    // The host reports its resolution in 100 ns units.
    uint32_t units = os::RequestFinestTimerResolution();
    gSet = true;
    // Ten thousand units of 100 ns make a millisecond, so 5000 units give 0.5.
    gResolutionMs = units / 10'000.0;
    return gResolutionMs.load();
}

void RestoreTimerResolution() {
    if (gSet.exchange(false)) os::ReleaseTimerResolution();
    gQueried = false;
    gResolutionMs = kDefaultResolutionMs;
}
