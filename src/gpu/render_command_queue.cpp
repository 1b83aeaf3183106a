#include "gpu/render_command_queue.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "base/log.h"

namespace {

// The library's defaults are the queue's contract: blocks of 32 records, an
// initial pool of 6 blocks, implicit producers only, a lightweight semaphore
// that spins 10,000 times before it blocks.
using CommandQueue = moodycamel::BlockingConcurrentQueue<RenderCommand>;
static_assert(moodycamel::ConcurrentQueueDefaultTraits::BLOCK_SIZE == 32);
static_assert(moodycamel::ConcurrentQueueDefaultTraits::MAX_SEMA_SPINS == 10000);

// Never destroyed: the render thread waits in it until the process ends, and
// threads that end during or after static destruction still flush into it.
CommandQueue& Queue() {
    static CommandQueue* queue = new CommandQueue(6 * CommandQueue::BLOCK_SIZE);
    return *queue;
}

// Made during static initialisation, before main (an allocation failure
// there stops the process before it starts).
[[maybe_unused]] CommandQueue& queueAtStart = Queue();

// Pause between attempts when the queue could not take a batch.
constexpr std::chrono::milliseconds kRetryDelay {1};

std::atomic<RenderCommandEnqueueHook> enqueueHook {nullptr};

thread_local RenderCommandBatch threadBatch;

bool TryEnqueue(const RenderCommandBatch& batch) {
    RenderCommandEnqueueHook hook = enqueueHook.load(std::memory_order_acquire);
    if (hook && !hook(batch.count, batch.commands)) return false;
    // Signals the semaphore by `count` when the records are in.
    return Queue().enqueue_bulk(batch.commands, batch.count);
}

void Flush(RenderCommandBatch& batch) {
    if (batch.count == 0) return;
    if (!TryEnqueue(batch)) {
        LogError("FlushRenderCommandBatch",
                 "The render-command queue cannot take {} commands (out of memory); retrying", batch.count);
        do {
            std::this_thread::sleep_for(kRetryDelay);
        } while (!TryEnqueue(batch));
    }
    batch.count = 0;
}

} // namespace

RenderCommandBatch::~RenderCommandBatch() {
    // The thread-exit hook, on the batch being destroyed.
    Flush(*this);
}

RenderCommandBatch& CurrentRenderCommandBatch() {
    return threadBatch;
}

RenderCommand& AppendRenderCommand(RenderCommandType type) {
    RenderCommandBatch& batch = threadBatch;
    if (batch.count == kRenderCommandBatchSize) Flush(batch);
    RenderCommand& slot = batch.commands[batch.count++];
    slot.type = type;
    return slot;
}

void EnqueueRenderState(uint32_t row, uint32_t value) {
    RenderCommand& command = AppendRenderCommand(RenderCommandType::SetRenderState);
    command.setRenderState.row = row;
    command.setRenderState.value = value;
}

void SubmitRenderCommand(const RenderCommand& command) {
    RenderCommandBatch& batch = threadBatch;
    if (batch.count == kRenderCommandBatchSize) Flush(batch);
    batch.commands[batch.count++] = command;
    Flush(batch);
}

void FlushRenderCommandBatch() {
    Flush(threadBatch);
}

void FlushRenderCommandBatchAtThreadExit() {
    Flush(threadBatch);
}

uint32_t DequeueRenderCommands(RenderCommand* out) {
    return static_cast<uint32_t>(Queue().wait_dequeue_bulk(out, kRenderCommandDequeueMax));
}

uint32_t DequeueRenderCommandsTimed(RenderCommand* out, int64_t timeoutMicroseconds) {
    return static_cast<uint32_t>(Queue().wait_dequeue_bulk_timed(out, kRenderCommandDequeueMax, timeoutMicroseconds));
}

void SetRenderCommandEnqueueHook(RenderCommandEnqueueHook hook) {
    enqueueHook.store(hook, std::memory_order_release);
}
