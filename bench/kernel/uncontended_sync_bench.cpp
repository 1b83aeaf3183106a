// The uncontended paths the translated code has inline: entering and leaving
// a free guest critical section, and setting an auto-reset event that nobody
// waits on and taking the signal back with a zero-timeout wait. Nobody ever
// waits, so none of them may need the kernel; the baseline is an uncontended
// std::mutex lock and unlock (glibc: two atomic operations, no system call),
// in alternating chunks of the same run. Reported: ns per enter + leave or
// set + take, and the ratio to the mutex. The guest paths are three atomic
// read-modify-writes (the wake's look for waiters is one) and two calls; the
// target is a ratio of at most 6. A wake that makes a system call every time
// shows as a ratio in the hundreds. Part of tw_kernel_event_bench, whose
// main reserves guest memory and sets the heaps up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>

#include "kernel/guest_critical_section.h"
#include "kernel/kernel_event.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr int64_t kChunk = 200'000; // operations per way per round
constexpr int64_t kRounds = 20;
constexpr uint32_t kSection = 0x00700000;  // a game record in guest data
constexpr uint32_t kIdentity = 0x01700000; // the owner's thread block

template <typename Body>
double Time(Body&& body) {
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < kChunk; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double MutexChunk() {
    static std::mutex mutex;
    return Time([] {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    });
}

void CriticalSectionAgainstMutex(benchmark::State& state) {
    auto* section = GuestToHost<GuestCriticalSection>(kSection);
    InitializeGuestCriticalSection(section);
    CompareInChunks(
        state, kChunk, "guest",
        [&] {
            return Time([&] {
                EnterGuestCriticalSection(section, kIdentity);
                benchmark::ClobberMemory();
                LeaveGuestCriticalSection(section);
            });
        },
        "mutex", MutexChunk);
}

void EventAgainstMutex(benchmark::State& state) {
    uint32_t handle = 0;
    NtCreateEvent(&handle, 0, kSynchronizationEvent, 0);
    Event* event = GuestToHost<Event>(handle);
    CompareInChunks(
        state, kChunk, "guest",
        [&] {
            return Time([&] {
                event->Set();
                benchmark::DoNotOptimize(event->Wait(0));
            });
        },
        "mutex", MutexChunk);
    NtClose(handle);
}

} // namespace

BENCHMARK(CriticalSectionAgainstMutex)
    ->Name("Uncontended/critical_section")
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EventAgainstMutex)
    ->Name("Uncontended/event_set_and_take")
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
