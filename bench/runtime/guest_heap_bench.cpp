// Allocation and free of mixed sizes through the guest heap against glibc
// malloc in the same run, at 1 %, 50 % and 95 % fill of the regular heap.
//
// For each fill level both allocators get the same fragmented live set
// (blocks of 64 B to 64 KiB a little beyond the fill level, then random ones
// freed again down to it) and 4096 working blocks. Then both run the same
// stream of operations: free a random working block and allocate a new one
// of 16 B to 16 KiB in its place, writing its first word; one operation is
// one free plus one allocation. The stream runs once untimed (the pages the
// working set settles on are faulted in once, which is no operation's cost),
// then in alternating chunks, guest heap then malloc, so that both see the
// same load on the machine. Reported per fill level: ns per operation of
// each and their ratio (guest / glibc; below 1 the guest heap is faster).
//
// The process has a second thread, as the program does, so glibc runs its
// multi-threaded paths; the guest heap takes its lock for every call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "runtime/guest_heap.h"
#include "support/compare_in_chunks.h"
#include "runtime/guest_memory.h"

namespace {

constexpr size_t kWorkingSlots = 4096;
constexpr size_t kStreamLength = 1 << 16;
constexpr int64_t kChunk = 1 << 16;  // operations per allocator per round
constexpr int64_t kRounds = 32;
constexpr int64_t kWarmUp = 1 << 22; // until the working set has settled

struct GuestApi {
    static void* Alloc(size_t n) { return GuestHeap::Alloc(n); }
    static void Free(void* p) { GuestHeap::Free(p); }
};
struct MallocApi {
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};

// Log-uniform sizes in [lo, hi].
size_t LogUniform(std::mt19937_64& rng, double lo, double hi) {
    std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
    return static_cast<size_t>(std::exp(u(rng)));
}

uint64_t RegularCapacity() {
    return SegregatedHeapGetDiagnostics(GuestHeap::RegularInstance).capacity;
}

// One allocator's live set, working blocks and operation stream. Built from
// the same seed, so both allocators see identical requests.
template <typename Api>
class Workload {
public:
    bool Build(double fill) {
        std::mt19937_64 rng(2024);
        const uint64_t capacity = RegularCapacity();
        const auto target = static_cast<uint64_t>(fill * static_cast<double>(capacity));
        const uint64_t overshoot = std::min(target / 8, (capacity - target) / 2);
        uint64_t live = 0;
        while (live < target + overshoot) {
            size_t n = LogUniform(rng, 64, 65536);
            void* p = Api::Alloc(n);
            if (!p) return false;
            ballast_.push_back({p, n});
            live += n;
        }
        while (live > target && !ballast_.empty()) {
            size_t k = rng() % ballast_.size();
            Api::Free(ballast_[k].first);
            live -= ballast_[k].second;
            ballast_[k] = ballast_.back();
            ballast_.pop_back();
        }
        slots_.resize(kWorkingSlots);
        for (auto& s : slots_) s = Api::Alloc(LogUniform(rng, 16, 16384));
        victims_.resize(kStreamLength);
        sizes_.resize(kStreamLength);
        for (auto& v : victims_) v = static_cast<uint32_t>(rng() % kWorkingSlots);
        for (auto& s : sizes_) s = static_cast<uint32_t>(LogUniform(rng, 16, 16384));
        return true;
    }

    void Run(int64_t operations) {
        for (int64_t n = 0; n < operations; ++n, ++i_) {
            uint32_t k = victims_[i_ % kStreamLength];
            Api::Free(slots_[k]);
            void* p = Api::Alloc(sizes_[i_ % kStreamLength]);
            *static_cast<uint64_t*>(p) = i_;
            slots_[k] = p;
        }
    }

    ~Workload() {
        for (void* s : slots_) Api::Free(s);
        for (auto& b : ballast_) Api::Free(b.first);
    }

private:
    std::vector<std::pair<void*, size_t>> ballast_;
    std::vector<void*> slots_;
    std::vector<uint32_t> victims_;
    std::vector<uint32_t> sizes_;
    uint64_t i_ = 0;
};

void MixedSizes(benchmark::State& state) {
    const double fill = static_cast<double>(state.range(0)) / 100.0;
    Workload<GuestApi> guest;
    Workload<MallocApi> glibc;
    if (!guest.Build(fill) || !glibc.Build(fill)) {
        state.SkipWithError("could not reach the fill level");
        return;
    }
    guest.Run(kWarmUp);
    glibc.Run(kWarmUp);

    CompareInChunks(
        state, kChunk, "guest", [&] { return Seconds([&] { guest.Run(kChunk); }); },
        "glibc", [&] { return Seconds([&] { glibc.Run(kChunk); }); });
}

} // namespace

BENCHMARK(MixedSizes)
    ->ArgName("fill")
    ->Arg(1)
    ->Arg(50)
    ->Arg(95)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!ReserveGuestMemory()) return 1;
    GuestHeap::Init();
    std::thread([] {}).join(); // the program is multi-threaded; so is this run
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
