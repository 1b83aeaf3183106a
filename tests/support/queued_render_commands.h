// The render commands a test's thread produced, as the render thread would
// receive them: the calling thread's batch is moved to the queue, then
// everything queued is taken out in order. For test binaries without a
// render thread (link tw_gpu).
#pragma once

#include <cstdint>
#include <vector>

#include "gpu/render_command_queue.h"

// `waitMicroseconds` is how long an empty queue is waited on before the
// taking ends (0 for commands that are all queued already).
inline std::vector<RenderCommand> TakeQueuedRenderCommands(int64_t waitMicroseconds = 1000) {
    FlushRenderCommandBatch();
    std::vector<RenderCommand> taken;
    RenderCommand batch[kRenderCommandDequeueMax];
    while (uint32_t n = DequeueRenderCommandsTimed(batch, waitMicroseconds))
        taken.insert(taken.end(), batch, batch + n);
    return taken;
}

// The commands of one type among `commands`, in order.
inline std::vector<RenderCommand> CommandsOfType(const std::vector<RenderCommand>& commands, RenderCommandType type) {
    std::vector<RenderCommand> found;
    for (const RenderCommand& command : commands) {
        if (command.type == type) found.push_back(command);
    }
    return found;
}
