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
// The fixed-rate object update at 60 Hz, where it must fall through to the
// game's update after at most one lookup: RunObjectUpdateAtFixedRate around
// an object update of a size the game's whole-object updates exceed (it
// integrates 32 parts of the object: 192 floats read and written, about
// 100-200 ns here), against that update
// alone, called the same way, in alternating chunks. Once with no record in
// the map (a game that always ran at 60 Hz), once with 500 records of other
// objects (one that ran at another rate before). Reported: ns per call and
// the ratio (the difference of the two is the driver's own cost per call);
// the target is at most 1.1.
#include <benchmark/benchmark.h>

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
#include "support/compare_in_chunks.h"
#include "support/simulated_frame_work.h"

namespace {

constexpr int kFrames = 600;
constexpr int kStretch = 50;
constexpr uint32_t kStackTop = 0x00F00000;
constexpr int64_t kChunk = 200'000; // calls per way per round
constexpr int64_t kRounds = 30;
constexpr uint32_t kObject = 0x00E00000;
constexpr uint32_t kSubObject = 0x00E00800;
constexpr uint32_t kParts = 0x200; // 32 parts of 32 bytes: position, velocity
constexpr uint32_t kPartCount = 32;
constexpr uint32_t kPartSize = 0x20;
constexpr uint32_t kOtherObjects = 0x00E10000;
constexpr uint32_t kOtherObjectCount = 500;
constexpr uint32_t kOtherObjectSize = 0x600;

int64_t gLastDeadline = 0;

// The pacing's own sleep, remembering the boundary it waits for.
void RecordingSleep(int64_t deadline) {
    gLastDeadline = deadline;
    EnsureTimerResolution();
    HybridSleepUntil(deadline);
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
                Spin(FrameWork(frame, period));
                UpdateFrameRateTarget(ctx, base);
                CallGuestInPlace(ctx, base, &PaceMainLoopTick, {}, GuestConvention::Cdecl);
                tickUs.push_back(double(NowNs() - gLastDeadline) / 1000.0);
            }
            // clock_nanosleep to absolute deadlines.
            NanosleepFrames(kStretch, period, sleepUs);
        }
    }
    SetMainLoopTimingHooks({});
    using compare_in_chunks_detail::Quantile;
    state.counters["tick_median_us"] = Quantile(tickUs, 0.5);
    state.counters["tick_p99_us"] = Quantile(tickUs, 0.99);
    state.counters["nanosleep_median_us"] = Quantile(sleepUs, 0.5);
    state.counters["nanosleep_p99_us"] = Quantile(sleepUs, 0.99);
}

// An object update of the game's kind: each part's velocity damped and pulled
// down, its position moved by it, for the step argument.
void ObjectUpdate(X86Context& ctx, uint8_t* base) {
    const uint32_t o = ctx.ecx;
    const float step = std::bit_cast<float>(GuestArg(ctx, base, 0));
    for (uint32_t part = 0; part < kPartCount; ++part) {
        const uint32_t at = o + kParts + kPartSize * part;
        for (uint32_t axis = 0; axis < 3; ++axis) {
            float v = GuestLoad<float>(base, at + 12 + 4 * axis) * 0.98f - (axis == 1 ? 9.8f * step : 0.0f);
            GuestStore<float>(base, at + 12 + 4 * axis, v);
            GuestStore<float>(base, at + 4 * axis, GuestLoad<float>(base, at + 4 * axis) + v * step);
        }
    }
    GuestReturnStdcall(ctx, 1);
}
void ObjectPost(X86Context& ctx, uint8_t*) {
    GuestReturnStdcall(ctx, 1);
}
// The update through the fixed-rate driver, as RunUpdateAtFixedRate runs the
// game's.
void ObjectUpdateAtFixedRate(X86Context& ctx, uint8_t* base) {
    if (!RunObjectUpdateAtFixedRate(ctx, base, 0x9C, &ObjectUpdate, &ObjectPost, nullptr, false))
        ObjectUpdate(ctx, base);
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

// `records` other objects with a record, made by a frame at 30 Hz each.
void MakeRecords(uint32_t records) {
    uint8_t* base = GuestMemoryBase;
    ResetFixedRateUpdates();
    GuestStore<float>(base, kGuestFrameTimeAddress, 1.0f / 30.0f);
    X86Context ctx = MakeFreshContext();
    ctx.esp = kStackTop;
    for (uint32_t i = 0; i < records; ++i) {
        const uint32_t other = kOtherObjects + kOtherObjectSize * i;
        GuestStore<uint32_t>(base, other + 0x9C, kSubObject);
        ctx.ecx = other;
        CallGuestInPlace(ctx, base, &ObjectUpdateAtFixedRate, {std::bit_cast<uint32_t>(1.0f / 30.0f)},
                         GuestConvention::Stdcall);
    }
    GuestStore<float>(base, kGuestFrameTimeAddress, 1.0f / 60.0f);
}

void FixedRateUpdateAt60Hz(benchmark::State& state) {
    GuestStore<uint32_t>(GuestMemoryBase, kObject + 0x9C, kSubObject);
    MakeRecords(static_cast<uint32_t>(state.range(0)));
    CompareInChunks(
        state, kChunk, "hook", [] { return UpdateChunk(&ObjectUpdateAtFixedRate); }, "update",
        [] { return UpdateChunk(&ObjectUpdate); });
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
    InChunks(benchmark::RegisterBenchmark("RunObjectUpdateAtFixedRate/at_60_hz", FixedRateUpdateAt60Hz)
                 ->ArgName("records")
                 ->Arg(0)
                 ->Arg(kOtherObjectCount),
             kRounds);
    return RunRegisteredBenchmarks(argc, argv);
}
