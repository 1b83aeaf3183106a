// The demo's push-buffer routines: its own versions of the game's three
// routines that write a primitive straight into the push buffer (0x2DDC50,
// 0x2ED400, 0x2F0CF0). Each takes a scratch block with the library's
// begin-push, writes its primitive type and vertices into it where the
// game's routine keeps them, calls the host hook compiled in at that point
// (which draws them), and closes the block with end-push. Every frame the
// demo draws one flat-coloured square with each routine, in fixed-function
// mode with identity world, view and projection transforms: the positions
// are clip-space (x, y, 0) and the colour is the vertex colour through the
// default texture stages (no texture bound), so the square shows that colour
// exactly.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace demo {

// The squares, left to right: SubmitPushQuad4 (a quad list of four-dword
// vertices: position, colour), SubmitPushQuad6 (a triangle strip of six-dword
// vertices: position, colour, uv) and SubmitNodeQuad (a quad strip of the
// current node's four-dword vertices). Each covers [left, left + side) x
// [top, top + side) on the 640x480 back buffer.
enum PushQuad : uint32_t { kPushQuad4, kPushQuad6, kPushNodeQuad, kPushQuadCount };
constexpr uint32_t kPushQuadLeft = 164, kPushQuadTop = 284, kPushQuadSide = 40, kPushQuadStep = 48;
// Their vertex colours (0xAARRGGBB).
constexpr uint32_t kPushQuadColours[kPushQuadCount] = {0xFFE0A020, 0xFF30D0B0, 0xFFD040E0};
// The pixels square `which` covers: [left, right) x [top, bottom).
struct PushQuadRect {
    uint32_t left, top, right, bottom;
};
constexpr PushQuadRect PushQuadPlace(uint32_t which) {
    const uint32_t left = kPushQuadLeft + which * kPushQuadStep;
    return {left, kPushQuadTop, left + kPushQuadSide, kPushQuadTop + kPushQuadSide};
}

// Game routines: the three push-buffer routines (the demo's own), and the
// library's begin-push and end-push (the host's entries replace them).
constexpr uint32_t kPushQuad4Routine = 0x002DDC50;    // stdcall (vertices, primitive type)
constexpr uint32_t kPushQuad6Routine = 0x002ED400;    // stdcall (vertices, primitive type)
constexpr uint32_t kPushNodeQuadRoutine = 0x002F0CF0; // cdecl, no arguments: draws the current node
constexpr uint32_t kBeginPushRoutine = 0x003D4740;    // stdcall (dword count) -> block
constexpr uint32_t kEndPushRoutine = 0x003D4760;      // stdcall (push pointer)

} // namespace demo

// Allocates the squares' vertices and node in the regular heap and writes
// them; returns the state's guest address (0 without memory, logged).
// Game-loop thread, once.
uint32_t SetUpDemoPushQuads();

// Draws the three squares through the push-buffer routines: identity
// transforms, no pixel shader, each routine's vertex format, the node made
// current for the node routine. Game-loop thread, between the frame's clear
// and its present; nothing for state 0.
void DrawDemoPushQuads(X86Context& ctx, uint8_t* base, uint32_t state);

// Frees the state of SetUpDemoPushQuads (0: nothing).
void FreeDemoPushQuads(uint32_t state);
