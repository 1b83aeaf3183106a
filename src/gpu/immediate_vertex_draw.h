// The immediate-vertex draw: vertices the caller holds, copied into staging
// memory and drawn by a DrawPrimitiveUP command. Used by the push-buffer
// hooks and the immediate quads of the game patches.
#pragma once

#include <cstdint>

// Set while a push-buffer hook queues its draw; QueueImmediateVertices copies
// it into the command (2 while set, else 0). Used only by the drawing game
// thread.
inline bool PushDrawMark = false;

// Copies count x stride bytes from `vertices` into the calling thread's
// upload memory, queues DrawPrimitiveUP with the primitive type, count and
// stride (fixed-function flag 1), and flushes the thread's batch. Nothing is
// queued when count or stride is 0. Game thread.
void QueueImmediateVertices(uint32_t primitiveType, uint32_t vertexCount, const void* vertices, uint32_t stride);
