// Moving render commands from game threads to the render thread: the
// per-thread batch (append, a bulk enqueue every 20, a flush at the end)
// against producers that enqueue the same records one at a time into a raw
// BlockingConcurrentQueue, in the same run. In both, one consumer (the
// benchmark thread, as the render thread would) takes up to 30 at a time
// until every record has arrived. With 1 and 4 producers.
//
// The producers are the same threads for both ways and for every chunk (a
// new thread would give each queue a new implicit producer), released and
// collected by barriers. Reported: ns per record of each and their ratio
// (batch / raw); the target is at most 1.25 (at least 0.8x the raw
// throughput).
#include <benchmark/benchmark.h>

#include <functional>
#include <thread>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "gpu/render_command_queue.h"
#include "support/compare_in_chunks.h"
#include "support/worker_pool.h"

namespace {

constexpr uint32_t kRecordsPerChunk = 200'000;
constexpr int64_t kRounds = 20;

void BatchAgainstRawQueue(benchmark::State& state) {
    const auto producers = static_cast<uint32_t>(state.range(0));
    const uint32_t perProducer = kRecordsPerChunk / producers;
    const uint32_t total = perProducer * producers;
    WorkerPool pool(producers);
    moodycamel::BlockingConcurrentQueue<RenderCommand> raw;
    std::vector<RenderCommand> out(kRenderCommandDequeueMax);

    auto batched = [&] {
        return pool.Run(
            [perProducer](uint32_t producer) {
                for (uint32_t i = 0; i < perProducer; ++i) {
                    RenderCommand& command = AppendRenderCommand(RenderCommandType::SetRenderState);
                    command.setRenderState.row = producer;
                    command.setRenderState.value = i;
                }
                FlushRenderCommandBatch();
            },
            [&] {
                for (uint32_t received = 0; received < total;) received += DequeueRenderCommands(out.data());
            });
    };
    auto oneByOne = [&] {
        return pool.Run(
            [perProducer, &raw](uint32_t producer) {
                RenderCommand command = RenderCommand::Of(RenderCommandType::SetRenderState);
                for (uint32_t i = 0; i < perProducer; ++i) {
                    command.setRenderState.row = producer;
                    command.setRenderState.value = i;
                    raw.enqueue(command);
                }
            },
            [&] {
                for (uint32_t received = 0; received < total;) {
                    received += static_cast<uint32_t>(raw.wait_dequeue_bulk(out.data(), kRenderCommandDequeueMax));
                }
            });
    };
    // Both queues have made their blocks once before timing starts.
    batched();
    oneByOne();
    CompareInChunks(state, total, "batch", batched, "raw", oneByOne);
}

} // namespace

BENCHMARK(BatchAgainstRawQueue)
    ->Name("RenderCommands/batch_vs_raw_queue")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
