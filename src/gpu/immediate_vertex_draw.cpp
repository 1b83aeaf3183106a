/*
 * Turns vertices the caller holds into one queued draw; the command points at the staging copy,
 * not at the caller's memory.
 */
#include "gpu/immediate_vertex_draw.h"

#include <cstring>

#include "gpu/render_command_queue.h"
#include "gpu/staging_memory.h"

namespace {
constexpr uint8_t kPushBufferDraw = 2;
} // namespace

void QueueImmediateVertices(uint32_t primitiveType, uint32_t vertexCount, const void* vertices, uint32_t stride) {
    // Widened before multiplying: 65536 vertices of 65536 bytes would wrap to 0 in 32 bits, while
    // here 2^32 exceeds UINT32_MAX and nothing is queued.
    const uint64_t bytes = uint64_t(vertexCount) * stride;
    if (bytes == 0 || bytes > UINT32_MAX) return;
    void* copy = AllocateStaging(static_cast<uint32_t>(bytes));
    std::memcpy(copy, vertices, bytes);
    RenderCommand& draw = AppendRenderCommand(RenderCommandType::DrawPrimitiveUP);
    draw.drawPrimitiveUP = {primitiveType,
                            vertexCount,
                            copy,
                            static_cast<uint32_t>(bytes),
                            stride,
                            1,
                            PushDrawMark ? kPushBufferDraw : uint8_t(0)};
    FlushRenderCommandBatch();
}
