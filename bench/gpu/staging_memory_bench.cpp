// Draw-sized staging requests on four threads: AllocateStaging (the thread's
// 64 KiB block, the frame's allocator for the larger ones) against glibc
// malloc of the same sizes, each block freed when the frame that took it is
// reused three frames later, as staging memory is. Both meet at a frame
// boundary every 2,500 requests a thread (staging resets the next frame's
// allocator there). The same four threads run both, in alternating chunks.
// Reported: ns per request of each and their ratio (staging / malloc); the
// target is at most 1 (no slower).
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "gpu/staging_memory.h"
#include "support/compare_in_chunks.h"
#include "support/worker_pool.h"

namespace {

constexpr uint32_t kThreads = 4;
constexpr uint32_t kRequestsPerThread = 50'000;
constexpr uint32_t kRequestsPerFrame = 2500;
constexpr int64_t kRounds = 20;

// A draw's vertex copy or run of constants: 64 bytes to 24 KiB, most small.
uint32_t DrawSize(uint32_t i) {
    static constexpr uint32_t kSizes[] = {64, 112, 256, 448, 1024, 2048, 3600, 28 * 36, 5000, 24576};
    return kSizes[(i * 7) % std::size(kSizes)];
}

void StagingAgainstMalloc(benchmark::State& state) {
    WorkerPool workers(kThreads);
    std::atomic<uint32_t> frame {1000};
    // The frame boundary: the last thread to arrive resets the next frame's allocator.
    auto nextFrame = [&]() noexcept { ResetStagingForFrame(frame.fetch_add(1) + 1); };
    std::barrier frameEnd(static_cast<std::ptrdiff_t>(kThreads), nextFrame);
    auto staging = [&] {
        return workers.Run([&](uint32_t) {
            for (uint32_t i = 0; i < kRequestsPerThread; ++i) {
                const uint32_t size = DrawSize(i);
                auto* piece = static_cast<uint8_t*>(AllocateStaging(size));
                piece[0] = static_cast<uint8_t>(i);
                piece[size - 1] = static_cast<uint8_t>(i);
                benchmark::DoNotOptimize(piece);
                if ((i + 1) % kRequestsPerFrame == 0) frameEnd.arrive_and_wait();
            }
        });
    };
    // The same frame boundaries, where nothing is reset.
    auto noReset = []() noexcept {};
    std::barrier heapFrameEnd(static_cast<std::ptrdiff_t>(kThreads), noReset);
    // Each thread keeps its blocks of the last three frames and frees the
    // oldest frame's at each boundary.
    std::vector<std::vector<std::vector<void*>>> kept(kThreads, std::vector<std::vector<void*>>(3));
    auto heap = [&] {
        return workers.Run([&](uint32_t t) {
            uint32_t slot = 0;
            for (uint32_t i = 0; i < kRequestsPerThread; ++i) {
                const uint32_t size = DrawSize(i);
                auto* piece = static_cast<uint8_t*>(std::malloc(size));
                piece[0] = static_cast<uint8_t>(i);
                piece[size - 1] = static_cast<uint8_t>(i);
                benchmark::DoNotOptimize(piece);
                kept[t][slot].push_back(piece);
                if ((i + 1) % kRequestsPerFrame == 0) {
                    heapFrameEnd.arrive_and_wait();
                    slot = (slot + 1) % 3;
                    for (void* old : kept[t][slot]) std::free(old);
                    kept[t][slot].clear();
                }
            }
        });
    };
    staging();
    heap();
    CompareInChunks(state, double(kThreads) * kRequestsPerThread, "staging", staging, "malloc", heap);
    for (auto& slots : kept)
        for (auto& blocks : slots)
            for (void* block : blocks) std::free(block);
}

} // namespace

BENCHMARK(StagingAgainstMalloc)
    ->Name("Staging/draw_sized_4_threads_vs_malloc")
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
