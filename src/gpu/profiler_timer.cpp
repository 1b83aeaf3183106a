/*
 * Fills each timer's value in one of two ways: a span, by Start then Stop, or a per-frame sum, by
 * Add calls that PublishTotal ends.
 */
#include "gpu/profiler_timer.h"

#include "os/os.h"

namespace {

constexpr double kNsPerMs = 1'000'000.0;

} // namespace

// Indexed by ProfilerRow, so the order must match the enum; a missing name would still compile, as
// an empty one.
const std::array<std::string_view, kProfilerTimerCount> ProfilerRowNames = {
    "GPU Frame",
    "Present",
    "Game Thread",
    "Render-Thread Work",
    "Frame Fence",
    "Present Wait",
    "Swap Chain Acquire",
    "Frame End Wait",
    "PSO Work",
    "Per-Draw Flush",
    "Draw Calls (API)",
    "queue wait, all",
    "Queue Wait (idle)",
    "Draw Recording",
    "State Flush",
    "Other Cmds",
    "Draw Handlers (total)",
    "Begin CmdList Work",
};

std::array<ProfilerTimer, kProfilerTimerCount> ProfilerTimers;
std::atomic<bool> ProfilerEnabled {false};
std::atomic<double> PresentFramePeriodMs {0.0};
std::atomic<uint32_t> BufferUploadCount {0};

void ProfilerTimer::Start() {
    startNs = os::MonotonicNs();
    active.store(1, std::memory_order_relaxed);
    running.store(1, std::memory_order_relaxed);
}

void ProfilerTimer::Stop() {
    // Before the first Start, startNs is 0 and the difference would be the whole clock reading.
    if (!active.load(std::memory_order_relaxed)) return;
    value.exchange(static_cast<double>(os::MonotonicNs() - startNs) / kNsPerMs);
    running.store(0, std::memory_order_relaxed);
}

void ProfilerTimer::Add(double ms) {
    if (!ProfilerEnabled.load(std::memory_order_relaxed)) return;
    double sum = accumulatorMs.load(std::memory_order_relaxed);
    // A failed exchange reloads sum, so concurrent Adds are not lost.
    while (!accumulatorMs.compare_exchange_weak(sum, sum + ms, std::memory_order_relaxed)) {}
}

void ProfilerTimer::PublishTotal() {
    // Reading and zeroing in one step puts a racing Add in this total or the next.
    value.exchange(accumulatorMs.exchange(0.0));
}
