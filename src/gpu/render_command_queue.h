// How render commands reach the render thread: every producing thread writes
// them into its own batch of 20, and moves a batch into the one process-wide
// queue with a single bulk enqueue (one semaphore signal per move). The
// render thread is the queue's only consumer and takes up to 30 at a time.
// Commands of one thread arrive in the order they were appended; there is no
// order between threads.
#pragma once

#include <cstdint>

#include "gpu/render_command.h"

constexpr uint32_t kRenderCommandBatchSize = 20;
constexpr uint32_t kRenderCommandDequeueMax = 30;

// The calling thread's pending commands. Made on the thread's first append;
// its destructor (run at thread exit) is FlushRenderCommandBatchAtThreadExit,
// so commands still pending when a thread ends are delivered.
struct RenderCommandBatch {
    RenderCommand commands[kRenderCommandBatchSize];
    uint32_t count = 0;

    ~RenderCommandBatch();
};

// The calling thread's batch (made on first use). Producers that fill
// several commands in a row may work on it directly; the batch is the
// thread's own, so no lock is needed.
RenderCommandBatch& CurrentRenderCommandBatch();

// The inline append: moves a full batch to the queue first, then hands out
// the next slot with its type set. The caller fills the type's parameters
// before its next render-command call; the slot's other bytes are stale.
// Any thread; never fails (a failed move is retried, see FlushRenderCommandBatch).
RenderCommand& AppendRenderCommand(RenderCommandType type);

// Appends SetRenderState {row, value} as AppendRenderCommand does. Called by
// the render-state sync with this ordinary signature; any thread.
void EnqueueRenderState(uint32_t row, uint32_t value);

// Appends a copy of all 104 bytes of `command` (moving a full batch first),
// then moves the whole batch at once, so the render thread sees it promptly.
// For Present, DrawImGui, releases, clears, texture uploads, buffer copies
// and InstallPipeline. Any thread.
void SubmitRenderCommand(const RenderCommand& command);

// Moves the calling thread's pending commands into the queue with one bulk
// enqueue and raises the semaphore by their number; the batch is then empty.
// An empty batch moves nothing. When the queue cannot take them (it could not
// allocate a block) the commands stay in the batch, an error is logged and
// the move is retried until it succeeds: a lost Present would leave its game
// thread waiting for ever. Works on the calling thread's batch; the draw
// entries call it after every draw.
void FlushRenderCommandBatch();

// The thread-exit hook: moves what the ending thread still has pending.
void FlushRenderCommandBatchAtThreadExit();

// The consumer's blocking bulk dequeue: waits (spinning first) until at least
// one command is queued, then takes up to kRenderCommandDequeueMax into `out`
// and returns how many (at least 1). Render thread only.
uint32_t DequeueRenderCommands(RenderCommand* out);

// As DequeueRenderCommands, but gives up after `timeoutMicroseconds` (0: do
// not wait) and returns 0 then. For shutdown paths and tests.
uint32_t DequeueRenderCommandsTimed(RenderCommand* out, int64_t timeoutMicroseconds);

// Test seam: called before every bulk enqueue with the number of commands
// and the calling thread's batch; returning false makes that attempt fail as
// a failed block allocation would. Null (the default) calls nothing. Set it
// while no producer runs.
using RenderCommandEnqueueHook = bool (*)(uint32_t count, const RenderCommand* commands);
void SetRenderCommandEnqueueHook(RenderCommandEnqueueHook hook);
