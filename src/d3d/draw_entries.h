// The game's three draw routines as the host carries them out: vertices from
// the bound vertex buffers, indexed vertices with inline 16-bit indices, and
// vertices passed by pointer. Each draw, on the calling game thread, queues
// the state the game changed since the last draw (SubmitDrawState), the
// index and vertex data in forms the render thread binds (cached GuestBuffer
// records, or copies in the frame's staging memory), then the draw, and
// flushes the thread's batch, all while holding FrameLock shared so a frame
// never splits a draw.
//
// Translated code calls the three Impl functions directly with these
// signatures; the guest entries below are the rows of GuestFunctionTable.
// Game threads only; the host state they read (stream sources, vertex
// shader, constants) belongs to the thread that issues Direct3D calls.
#pragma once

#include <cstdint>

#include "gpu/profiler_timer.h"
#include "runtime/x86_context.h"

// Draws `vertexCount` vertices from the start of every bound vertex buffer.
void DrawVerticesImpl(uint32_t primitiveType, uint32_t vertexCount);

// Draws `vertexCount` vertices starting at vertex `startVertex` of every
// bound vertex buffer: one bound stream becomes a DrawPrimitiveUP, several
// become one SetStreamSourceUP each and one DrawPrimitive. A stream that
// needs a rewrite goes through ApplyVertexPatch; the others are copied into
// staging memory at the host stride. Vertices outside guest memory draw
// nothing (told once).
void DrawVerticesFrom(uint32_t primitiveType, uint32_t startVertex, uint32_t vertexCount);

// Draws `indexCount` indices from `indices` (16-bit; null with a count of 0
// draws from the range 0..0; null with a count draws nothing, told once)
// over the bound vertex buffers: the index list through the index-buffer
// cache, each stream's vertices lowest..highest through the geometry buffer
// cache (or copied into staging memory for dynamic buffers), and a
// DrawIndexedPrimitive with base vertex -lowest. A stream the cache cannot
// serve abandons the draw after what was queued so far (delivered with the
// thread's next flush).
void DrawIndexedVerticesImpl(uint32_t primitiveType, uint32_t indexCount, const uint16_t* indices);

// Draws `vertexCount` vertices of `stride` bytes from `data` (copied into
// staging memory). Null data, or data that runs past guest memory, draws
// nothing (told once). Host memory outside guest memory (the push-buffer
// hooks' copies) is drawn as it is. The command's push-buffer field is
// kPushBufferDraw while PushDrawMark is set, else 0.
void DrawVerticesUPImpl(uint32_t primitiveType, uint32_t vertexCount, const void* data, uint32_t stride);

// Set while a push-buffer hook queues its draw through DrawVerticesUPImpl
// (push_buffer_draws.h). Process-wide; only the drawing game thread uses it.
inline bool PushDrawMark = false;
// DrawPrimitiveUP.pushBuffer of a push-buffer hook's draw.
constexpr uint8_t kPushBufferDraw = 2;

// Queues what changed since the last draw: the render states, the
// texture-coordinate scales 214-217 of the recorded stage textures, the
// vertex constants 212/213 and 58/59 (modes 1 and 2) or the fixed-function
// row (mode 0), the four texture stages when the 512-byte stage array
// changed, and the vertex and pixel constant flushes. Called by the three
// draws.
void SubmitDrawState();

// A timed span of the frame profiler ("Draw Recording", "State Flush"):
// started when timing is on, added to its row's total when it ends.
struct ProfileScope {
    ProfilerRow row;
    int64_t startNs; // 0: timing was off
};
ProfileScope BeginProfileScope(ProfilerRow row);
// Adds the scope's elapsed milliseconds to its row when timing was on.
void EndProfileScope(const ProfileScope& scope);

// Forgets the last-sent texture stages and fixed-function row (tests).
void ResetDrawState();

// Guest entries (guest-call shape; eax is left as it was).
void D3DDevice_DrawVertices(X86Context& ctx, uint8_t* base);        // 0x3DC150 (type, start, count), pops 16
void D3DDevice_DrawIndexedVertices(X86Context& ctx, uint8_t* base); // 0x3DC1F0 (type, count, indices), pops 16
void D3DDevice_DrawVerticesUP(X86Context& ctx, uint8_t* base);      // 0x3DBFE0 (type, count, data, stride), pops 20
