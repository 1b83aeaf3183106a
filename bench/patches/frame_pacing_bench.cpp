// The main loop's pacing and the fixed-rate object update.
//
// Frame-boundary error of PaceMainLoopTick at 60 and 144 Hz: 600 frames each
// with simulated work (a spin of 20-60 % of the period), the frame set-up and
// the pacing tick as the game's frame routine runs them, against
// clock_nanosleep to absolute deadlines one period apart, in alternating
// stretches of 50 frames so both meet the same load. The error of a frame is
// the time the tick returned minus the boundary it waited for (the tick's own
// work after its sleep included). Reported: median and 99th percentile in
// microseconds of each. The target: a median under 0.5 ms.
//
// RunUpdateAtFixedRate at 60 Hz, where it must fall through to the game's
// update after one lookup: the hook against the update alone, called the
// same way, in alternating chunks. Reported: ns per call and the ratio; the
// target is at most 1.1.
#include <benchmark/benchmark.h>

#include <time.h>

#include <bit>
#include <vector>

#include "config/config.h"
#include "gpu/frame_pacer.h"
#include "gpu/timer_resolution.h"
#include "patches/fixed_rate_updates.h"
#include "patches/frame_rate.h"
#include "patches/game_entries.h"
#include "runtime/game_data.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr int kFrames = 600;
constexpr int kStretch = 50;
constexpr uint32_t kStackTop = 0x00F00000;
constexpr int64_t kChunk = 200'000; // calls per way per round
constexpr int64_t kRounds = 30;
constexpr uint32_t kObject = 0x00E00000;
constexpr uint32_t kSubObject = 0x00E00400;

int64_t gLastDeadline = 0;

// The pacing's own sleep, remembering the boundary it waits for.
void RecordingSleep(int64_t deadline) {
    gLastDeadline = deadline;
    EnsureTimerResolution();
    HybridSleepUntil(deadline);
}

void Spin(int64_t ns) {
    const int64_t end = NowNs() + ns;
    while (NowNs() < end) {}
}

// Pseudo-random work of 20-60 % of the period.
int64_t Work(int frame, int64_t period) {
    return period / 5 + (period * 2 / 5) * ((frame * 7919) % 101) / 100;
}

void PacingBoundaryError(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int64_t period = 1'000'000'000 / rate;
    uint8_t* base = GuestMemoryBase;
    Config::FPS.SetValue(rate);
    Config::VSync.SetValue(false);
    MainLoopTimingHooks hooks;
    hooks.sleepUntil = &RecordingSleep;
    SetMainLoopTimingHooks(hooks);
    ResetMainLoopPacing();
    GuestStore<int32_t>(base, kGuestFrameIntervalWord, 1);
    std::vector<double> tickUs, sleepUs;
    X86Context ctx = MakeFreshContext();
    ctx.esp = kStackTop;
    for (auto _ : state) {
        for (int stretch = 0; stretch < kFrames / kStretch; ++stretch) {
            // The tick: the time since the other stretch is not counted.
            GuestStore<uint8_t>(base, kGuestTimingResetByte, 1);
            for (int frame = 0; frame < kStretch; ++frame) {
                Spin(Work(frame, period));
                UpdateFrameRateTarget(ctx, base);
                CallGuestInPlace(ctx, base, &PaceMainLoopTick, {}, GuestConvention::Cdecl);
                tickUs.push_back(double(NowNs() - gLastDeadline) / 1000.0);
            }
            // clock_nanosleep to absolute deadlines.
            int64_t deadline = NowNs();
            for (int frame = 0; frame < kStretch; ++frame) {
                Spin(Work(frame, period));
                deadline += period;
                timespec ts {deadline / 1'000'000'000, deadline % 1'000'000'000};
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {}
                sleepUs.push_back(double(NowNs() - deadline) / 1000.0);
            }
        }
    }
    SetMainLoopTimingHooks({});
    using compare_in_chunks_detail::Quantile;
    state.counters["tick_median_us"] = Quantile(tickUs, 0.5);
    state.counters["tick_p99_us"] = Quantile(tickUs, 0.99);
    state.counters["nanosleep_median_us"] = Quantile(sleepUs, 0.5);
    state.counters["nanosleep_p99_us"] = Quantile(sleepUs, 0.99);
}

double UpdateChunk(GuestFunction* fn) {
    X86Context ctx = MakeFreshContext();
    ctx.esp = kStackTop;
    const uint32_t step = std::bit_cast<uint32_t>(1.0f / 60.0f);
    return Seconds([&] {
        for (int64_t i = 0; i < kChunk; ++i) {
            ctx.ecx = kObject;
            CallGuestInPlace(ctx, GuestMemoryBase, fn, {step}, GuestConvention::Stdcall);
        }
        benchmark::DoNotOptimize(ctx.eax);
    });
}

void FixedRateUpdateAt60Hz(benchmark::State& state) {
    uint8_t* base = GuestMemoryBase;
    GuestStore<float>(base, kGuestFrameTimeAddress, 1.0f / 60.0f);
    GuestStore<uint32_t>(base, kObject + 0x9C, kSubObject);
    ResetFixedRateUpdates();
    CompareInChunks(
        state, kChunk, "hook", [] { return UpdateChunk(&RunUpdateAtFixedRate); }, "update",
        [] { return UpdateChunk(&sub_0x0024B6F0); });
}

} // namespace

int main(int argc, char** argv) {
    if (!ReserveGuestMemory()) return 1;
    benchmark::RegisterBenchmark("PaceMainLoopTick/boundary_error", PacingBoundaryError)
        ->ArgName("hz")
        ->Arg(60)
        ->Arg(144)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    InChunks(benchmark::RegisterBenchmark("RunUpdateAtFixedRate/at_60_hz", FixedRateUpdateAt60Hz), kRounds);
    return RunRegisteredBenchmarks(argc, argv);
}
