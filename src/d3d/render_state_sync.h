// The guest render-state array as the host reads it, the game library's
// routine that writes a render state from a raw NV2A method, and the per-draw
// step that sends every changed render state of rows 57-166 to the render
// thread.
//
// All of it belongs to the game thread that issues Direct3D calls (no lock).
// Until the game creates its device (AttachGuestRenderStateArray) there is no
// array: reads give 0 and the two operations do nothing.
#pragma once

#include <array>
#include <cstdint>

#include "gpu/translate/render_state_array.h"
#include "gpu/translate/render_state_table.h"
#include "runtime/x86_context.h"

// The value last queued for rows 57-166 (index row - 57); never reset.
constexpr uint32_t kSyncedRenderStateCount = kRenderStateRowCount - render_state_row::kFirstSynced;
extern std::array<uint32_t, kSyncedRenderStateCount> SentRenderStates;

// Replaces the game library's routine at 0x3D2420: ecx holds an NV2A method
// word, edx the value. The first row whose method equals method & 0x1FFC
// gets the value in its slot (nothing is queued; the next sync sends it).
// A method no row carries logs "RenderState_Simple could not be found in
// RenderState table Method {:x}, Value {:x}" (warning) and changes nothing.
// Removes only the return address (esp += 4); eax is kept.
void RenderState_Simple(X86Context& ctx, uint8_t* base);

// Appends one SetRenderState command, in row order, for every row 57-166
// (but 136, which travels with the pixel shader) whose value differs from
// the last one queued, invalidating the fixed-function state the row feeds;
// nothing when the whole array equals the snapshot. Called by the drawing
// thread's state submission before its other state commands.
void SyncRenderStates();
