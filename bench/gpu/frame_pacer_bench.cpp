// Wake-up error of FramePacer::Wait in modes 0 (hybrid), 1 (yielding) and 2
// (timer) at 60 and 120 Hz: 600 frames each with simulated work (a spin of
// 20-60 % of the period), against clock_nanosleep to the same absolute
// deadlines (start + k periods), in the same run, in alternating stretches
// of 50 frames so both meet the same load. The error of a frame is its
// wake-up time minus its deadline. Reported per case: median and 99th
// percentile in microseconds of each. The target: a median under 0.5 ms in
// modes 0 and 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "gpu/frame_pacer.h"
#include "support/compare_in_chunks.h"
#include "support/simulated_frame_work.h"

namespace {

constexpr int kFrames = 600;
constexpr int kStretch = 50;

void PacerWakeError(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    const int64_t period = 1'000'000'000 / rate;
    std::vector<double> pacerUs, sleepUs;
    for (auto _ : state) {
        FramePacer pacer;
        pacer.period = period;
        for (int stretch = 0; stretch < kFrames / kStretch; ++stretch) {
            // The pacer: its deadline is the previous one plus a period; its
            // lateness after a wait without backlog is exactly the error.
            pacer.last = NowNs();
            pacer.lateness = 0;
            for (int frame = 0; frame < kStretch; ++frame) {
                Spin(FrameWork(frame, period));
                pacer.Wait(mode);
                pacerUs.push_back(double(pacer.lateness) / 1000.0);
            }
            // clock_nanosleep to absolute deadlines.
            NanosleepFrames(kStretch, period, sleepUs);
        }
    }
    using compare_in_chunks_detail::Quantile;
    state.counters["pacer_median_us"] = Quantile(pacerUs, 0.5);
    state.counters["pacer_p99_us"] = Quantile(pacerUs, 0.99);
    state.counters["nanosleep_median_us"] = Quantile(sleepUs, 0.5);
    state.counters["nanosleep_p99_us"] = Quantile(sleepUs, 0.99);
}

} // namespace

BENCHMARK(PacerWakeError)
    ->Name("FramePacer/wake_error")
    ->ArgNames({"mode", "hz"})
    ->ArgsProduct({{0, 1, 2}, {60, 120}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
