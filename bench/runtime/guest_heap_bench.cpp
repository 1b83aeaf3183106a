// The guest heap against glibc malloc on several operation streams, in
// alternating chunks of one run (bench/support/compare_in_chunks.h).
//
// Single thread, one heap per stream (a fresh arena each time, run exactly as
// GuestHeap::Alloc and GuestHeap::Free run the regular heap: the heap lock
// around the allocator call), so that no stream inherits another's
// fragmentation and the resident bytes are the stream's own:
//   mixed/fill:N        4096 working blocks of 16 B - 16 KiB replaced at
//                       random in a heap N % full of 64 B - 64 KiB blocks
//   small_objects       a million live objects of 16 - 256 B and eight 4 -
//                       32 MiB buffers; random objects replaced by new ones
//   past_quick_lists    1024 blocks of 16 - 256 KiB (beyond the quick lists)
//   big_buffers         32 buffers of 256 KiB - 16 MiB
//   random_free_order   16384 blocks of 16 B - 4 KiB allocated, then all
//                       freed in a random order
// One operation is one free plus one allocation; every block handed out is
// used as a program would use it (its first word and a byte in every further
// page written). Each stream first runs untimed until its pages are faulted
// in. Reported: `guest_ns`, `glibc_ns` per operation and their `ratio` (below
// 1 the guest heap is faster), and the resident bytes per live byte of each
// (`guest_resident`, `glibc_resident`: growth of the process's resident set
// while the stream was built and warmed, over the most bytes it held live).
//
// Four threads: each runs its own stream of replacements (16 B - 16 KiB)
// through GuestHeap::Alloc and GuestHeap::Free, against glibc behind one
// global mutex (the discipline the heap lock imposes on the guest heap) and,
// reported beside them, plain glibc (per-thread arenas, no common lock).
//
// The process is multi-threaded, like the program, so glibc takes its
// multi-threaded paths.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr int64_t kChunk = 1 << 16; // operations per allocator per round
constexpr int64_t kRounds = 24;
constexpr size_t kStreamLength = 1 << 16;
constexpr size_t kPageBytes = 4096;

// --------------------------------------------------------------- allocators

// A regular heap of its own, run as GuestHeap runs the real one.
class ArenaHeap {
public:
    explicit ArenaHeap(uint64_t bytes) : bytes_(bytes) {
        void* arena = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (arena == MAP_FAILED) return;
        arena_ = arena;
        heap_ = SegregatedHeapInit(arena, bytes);
    }
    ~ArenaHeap() {
        if (arena_) munmap(arena_, bytes_);
    }
    ArenaHeap(const ArenaHeap&) = delete;
    ArenaHeap& operator=(const ArenaHeap&) = delete;
    bool Ready() const { return heap_ != nullptr; }
    uint64_t Capacity() const { return SegregatedHeapGetDiagnostics(heap_).capacity; }
    void* Alloc(size_t n) {
        if (n == 0) n = 1;
        std::lock_guard lock(lock_);
        return SegregatedHeapAllocate(heap_, n);
    }
    void Free(void* p) {
        if (!p) return;
        std::lock_guard lock(lock_);
        SegregatedHeapFree(heap_, p);
    }

private:
    uint64_t bytes_;
    void* arena_ = nullptr;
    SegregatedHeap* heap_ = nullptr;
    HostCriticalSection lock_;
};

struct ArenaApi {
    ArenaHeap* heap;
    void* Alloc(size_t n) const { return heap->Alloc(n); }
    void Free(void* p) const { heap->Free(p); }
};
struct GuestApi {
    void* Alloc(size_t n) const { return GuestHeap::Alloc(n); }
    void Free(void* p) const { GuestHeap::Free(p); }
};
struct MallocApi {
    void* Alloc(size_t n) const { return std::malloc(n); }
    void Free(void* p) const { std::free(p); }
};
std::mutex gGlobalMallocLock;
struct LockedMallocApi {
    void* Alloc(size_t n) const {
        std::lock_guard lock(gGlobalMallocLock);
        return std::malloc(n);
    }
    void Free(void* p) const {
        std::lock_guard lock(gGlobalMallocLock);
        std::free(p);
    }
};

// ------------------------------------------------------------------ streams

// Log-uniform sizes in [lo, hi].
size_t LogUniform(std::mt19937_64& rng, double lo, double hi) {
    std::uniform_real_distribution<double> u(std::log(lo), std::log(hi));
    return static_cast<size_t>(std::exp(u(rng)));
}

struct SizeRange {
    double lo, hi;
};

// What a stream holds and does; every allocator gets the same requests
// (the same seed).
struct StreamShape {
    double fill = 0; // of the heap capacity, in ballast blocks of `ballast` sizes
    SizeRange ballast {64, 65536};
    size_t bigBuffers = 0; // live buffers of `big` sizes among the working blocks
    SizeRange big {0, 0};
    size_t slots = 4096;         // working blocks
    SizeRange sizes {16, 16384}; // of the working blocks and of every replacement
    bool batches = false;        // allocate all slots, then free all in random order
};

template <typename Api>
class Stream {
public:
    // Draws the requests; the bookkeeping is allocated here, before the
    // stream's own blocks, so it does not count as the allocator's.
    Stream(Api api, const StreamShape& shape) : api_(api), shape_(shape), rng_(2024) {
        victims_.resize(kStreamLength);
        sizes_.resize(kStreamLength);
        for (auto& s : sizes_) s = static_cast<uint32_t>(LogUniform(rng_, shape_.sizes.lo, shape_.sizes.hi));
        if (shape_.batches) {
            // Each batch frees its blocks in an order of its own.
            for (size_t at = 0; at + shape_.slots <= kStreamLength; at += shape_.slots) {
                auto from = victims_.begin() + static_cast<ptrdiff_t>(at);
                auto to = from + static_cast<ptrdiff_t>(shape_.slots);
                std::iota(from, to, 0u);
                std::shuffle(from, to, rng_);
            }
        } else {
            for (auto& v : victims_) v = static_cast<uint32_t>(rng_() % shape_.slots);
        }
        slots_.assign(shape_.slots, nullptr);
        slotSizes_.assign(shape_.slots, 0);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() {
        for (void* p : slots_) api_.Free(p);
        for (auto& b : ballast_) api_.Free(b.first);
    }

    // Builds the live set; false when the allocator ran out. `capacity` is
    // what the fill level is a share of.
    bool Build(uint64_t capacity) {
        const auto target = static_cast<uint64_t>(shape_.fill * static_cast<double>(capacity));
        const uint64_t overshoot = std::min(target / 8, (capacity - target) / 2);
        uint64_t ballastLive = 0;
        while (target && ballastLive < target + overshoot) {
            size_t n = LogUniform(rng_, shape_.ballast.lo, shape_.ballast.hi);
            if (!AddBallast(n)) return false;
            ballastLive += n;
        }
        while (ballastLive > target && !ballast_.empty()) {
            size_t k = rng_() % ballast_.size();
            api_.Free(ballast_[k].first);
            ballastLive -= ballast_[k].second;
            Count(-int64_t(ballast_[k].second));
            ballast_[k] = ballast_.back();
            ballast_.pop_back();
        }
        if (shape_.batches) return true; // the slots fill as the stream runs
        // The big buffers land at random points among the working blocks.
        std::vector<size_t> bigAt;
        for (size_t b = 0; b < shape_.bigBuffers; ++b) bigAt.push_back(rng_() % shape_.slots);
        std::sort(bigAt.begin(), bigAt.end());
        auto nextBig = bigAt.begin();
        for (size_t k = 0; k < shape_.slots; ++k) {
            if (!Place(k, LogUniform(rng_, shape_.sizes.lo, shape_.sizes.hi))) return false;
            for (; nextBig != bigAt.end() && *nextBig == k; ++nextBig) {
                if (!AddBallast(LogUniform(rng_, shape_.big.lo, shape_.big.hi))) return false;
            }
        }
        return true;
    }

    // `operations` frees and as many allocations.
    void Run(int64_t operations) {
        if (shape_.batches) {
            // A batch fills every slot in order, then frees them all in its
            // shuffled order: two steps make one operation.
            const uint64_t batch = shape_.slots;
            for (int64_t n = 0; n < 2 * operations; ++n, ++i_) {
                const uint64_t step = i_ % (2 * batch);
                const uint64_t first = (i_ / (2 * batch) * batch) % kStreamLength;
                if (step < batch) {
                    Place(step, sizes_[first + step]);
                } else {
                    uint32_t k = victims_[first + step - batch];
                    api_.Free(slots_[k]);
                    Count(-int64_t(slotSizes_[k]));
                    slots_[k] = nullptr;
                    slotSizes_[k] = 0;
                }
            }
            return;
        }
        for (int64_t n = 0; n < operations; ++n, ++i_) {
            uint32_t k = victims_[i_ % kStreamLength];
            api_.Free(slots_[k]);
            Count(-int64_t(slotSizes_[k]));
            Place(k, sizes_[i_ % kStreamLength]);
        }
    }

    // The most bytes the stream has held live at once (as requested).
    uint64_t PeakLiveBytes() const { return peakLive_; }

private:
    // A program uses the blocks it gets: a word at the start and a byte in
    // every further page, so the allocators pay for the pages they hand out
    // and the resident set counts memory in use.
    void Touch(void* p, size_t n) const {
        auto* bytes = static_cast<uint8_t*>(p);
        *reinterpret_cast<uint64_t*>(bytes) = i_;
        for (size_t at = kPageBytes; at < n; at += kPageBytes) bytes[at] = static_cast<uint8_t>(i_);
    }
    void Count(int64_t bytes) {
        live_ = static_cast<uint64_t>(static_cast<int64_t>(live_) + bytes);
        peakLive_ = std::max(peakLive_, live_);
    }
    bool AddBallast(size_t n) {
        void* p = api_.Alloc(n);
        if (!p) return false;
        Touch(p, n);
        ballast_.push_back({p, n});
        Count(int64_t(n));
        return true;
    }
    bool Place(size_t k, size_t n) {
        void* p = api_.Alloc(n);
        if (!p) return false;
        Touch(p, n);
        slots_[k] = p;
        slotSizes_[k] = static_cast<uint32_t>(n);
        Count(int64_t(n));
        return true;
    }

    Api api_;
    StreamShape shape_;
    std::mt19937_64 rng_;
    std::vector<std::pair<void*, size_t>> ballast_;
    uint64_t live_ = 0;
    uint64_t peakLive_ = 0;
    std::vector<void*> slots_;
    std::vector<uint32_t> slotSizes_;
    std::vector<uint32_t> victims_;
    std::vector<uint32_t> sizes_;
    uint64_t i_ = 0;
};

// The process's resident set in bytes.
uint64_t ResidentBytes() {
    unsigned long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%lu %lu", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// The regular heap's arena: the size the fill levels refer to.
constexpr uint64_t kArenaBytes = kGuestRegularHeapEnd - kGuestRegularHeapBegin;

void RunStream(benchmark::State& state, const StreamShape& shape, int64_t warmUp) {
    ArenaHeap arena(kArenaBytes);
    if (!arena.Ready()) return state.SkipWithError("no arena");
    Stream<ArenaApi> guest(ArenaApi {&arena}, shape);
    Stream<MallocApi> glibc(MallocApi {}, shape);
    // Glibc gives back what earlier streams freed, so its growth is this
    // stream's; the arena is new.
    malloc_trim(0);
    const uint64_t before = ResidentBytes();
    if (!guest.Build(arena.Capacity())) return state.SkipWithError("the guest heap ran out");
    guest.Run(warmUp);
    const uint64_t afterGuest = ResidentBytes();
    if (!glibc.Build(arena.Capacity())) return state.SkipWithError("glibc ran out");
    glibc.Run(warmUp);
    const uint64_t afterGlibc = ResidentBytes();

    CompareInChunks(
        state, kChunk, "guest", [&] { return Seconds([&] { guest.Run(kChunk); }); }, "glibc",
        [&] { return Seconds([&] { glibc.Run(kChunk); }); });
    state.counters["guest_resident"] = double(afterGuest - before) / double(guest.PeakLiveBytes());
    state.counters["glibc_resident"] = double(afterGlibc - afterGuest) / double(glibc.PeakLiveBytes());
}

// The streams besides the fill levels, and how many operations each runs
// before it is timed.
struct NamedStream {
    const char* name;
    StreamShape shape;
    int64_t warmUp;
};
StreamShape Shape(size_t slots, SizeRange sizes) {
    StreamShape shape;
    shape.slots = slots;
    shape.sizes = sizes;
    return shape;
}
StreamShape WithBigBuffers(StreamShape shape, size_t count, SizeRange big) {
    shape.bigBuffers = count;
    shape.big = big;
    return shape;
}
StreamShape InBatches(StreamShape shape) {
    shape.batches = true;
    return shape;
}
const NamedStream kStreams[] = {
    {"Stream/small_objects", WithBigBuffers(Shape(1'000'000, {16, 256}), 8, {4 << 20, 32 << 20}), 1 << 21},
    {"Stream/past_quick_lists", Shape(1024, {16 << 10, 256 << 10}), 1 << 18},
    {"Stream/big_buffers", Shape(32, {256 << 10, 16 << 20}), 1 << 14},
    {"Stream/random_free_order", InBatches(Shape(16384, {16, 4096})), 1 << 21},
};

void MixedSizes(benchmark::State& state) {
    StreamShape shape;
    shape.fill = static_cast<double>(state.range(0)) / 100.0;
    RunStream(state, shape, 1 << 22);
}

// ------------------------------------------------------------- four threads

constexpr int kThreads = 4;

// Workers that each run a stream of their own through one allocator at a
// time; a chunk starts them together and ends when the last is done.
class Team {
public:
    enum Way { kGuest, kLockedGlibc, kGlibc, kWays };

    Team() : start_(kThreads + 1), done_(kThreads + 1) {
        StreamShape shape;
        shape.sizes = {16, 16384};
        for (int t = 0; t < kThreads; ++t) {
            workers_.emplace_back([this, shape] {
                Stream<GuestApi> guest(GuestApi {}, shape);
                Stream<LockedMallocApi> locked(LockedMallocApi {}, shape);
                Stream<MallocApi> plain(MallocApi {}, shape);
                bool built = guest.Build(0) && locked.Build(0) && plain.Build(0);
                if (!built) failed_ = true;
                for (;;) {
                    start_.arrive_and_wait();
                    if (stop_) break;
                    if (built) {
                        switch (way_) {
                        case kGuest: guest.Run(operations_); break;
                        case kLockedGlibc: locked.Run(operations_); break;
                        case kGlibc: plain.Run(operations_); break;
                        case kWays: break;
                        }
                    }
                    done_.arrive_and_wait();
                }
            });
        }
    }
    ~Team() {
        stop_ = true;
        start_.arrive_and_wait();
        for (auto& w : workers_) w.join();
    }
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    // Seconds until every worker has run `operations` through `way`.
    double Chunk(Way way, int64_t operations) {
        way_ = way;
        operations_ = operations;
        return Seconds([&] {
            start_.arrive_and_wait();
            done_.arrive_and_wait();
        });
    }
    bool Failed() const { return failed_; }

private:
    std::barrier<> start_, done_;
    Way way_ = kGuest;       // written before the start barrier
    int64_t operations_ = 0; // likewise
    std::atomic<bool> failed_ {false};
    bool stop_ = false; // likewise
    std::vector<std::thread> workers_;
};

void FourThreads(benchmark::State& state) {
    Team team;
    for (int w = 0; w < Team::kWays; ++w) team.Chunk(static_cast<Team::Way>(w), 1 << 20); // warm-up
    if (team.Failed()) return state.SkipWithError("an allocator ran out");
    const int64_t perThread = kChunk / 2;
    CompareInChunks(
        state, double(perThread * kThreads), "guest", [&] { return team.Chunk(Team::kGuest, perThread); },
        "locked_glibc", [&] { return team.Chunk(Team::kLockedGlibc, perThread); }, "glibc",
        [&] { return team.Chunk(Team::kGlibc, perThread); });
}

} // namespace

int main(int argc, char** argv) {
    if (!ReserveGuestMemory()) return 1;
    GuestHeap::Init();
    std::thread([] {}).join(); // the program is multi-threaded; so is this run
    InChunks(benchmark::RegisterBenchmark("Stream/mixed", MixedSizes)->ArgName("fill")->Arg(1)->Arg(50)->Arg(95),
             kRounds);
    for (const NamedStream& stream : kStreams) {
        InChunks(
            benchmark::RegisterBenchmark(
                stream.name, [&stream](benchmark::State& state) { RunStream(state, stream.shape, stream.warmUp); }),
            kRounds);
    }
    InChunks(benchmark::RegisterBenchmark("Threads/four", FourThreads), kRounds);
    return RunRegisteredBenchmarks(argc, argv);
}
