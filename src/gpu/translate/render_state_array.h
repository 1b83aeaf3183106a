// The guest render-state array as the host reads it: where the game keeps
// it, which slot holds each row of the render-state table in this game's
// library version, and the snapshot the per-draw sync compares against.
//
// All of it belongs to the game thread that issues Direct3D calls (no lock).
// Until the game creates its device (AttachGuestRenderStateArray) there is no
// array: reads give 0.
#pragma once

#include <array>
#include <cstdint>

#include "gpu/translate/render_state_table.h"

// Where the game keeps its render-state array, one u32 per present row.
constexpr uint32_t kGuestRenderStateArray = 0x003E0780;

// The library version the game was built with: a row exists in its array
// when it was introduced before it and not removed by it.
constexpr uint16_t kGameLibraryVersion = 5850;

// Row -> slot of the guest array, -1 for a row the game's library lacks.
extern std::array<int32_t, kRenderStateRowCount> RenderStateSlotMap;
// Slots in use (166 with this table); 0 before the device exists.
extern uint32_t RenderStateSlotCount;
// Host pointer of the guest array; null before the device exists.
extern uint32_t* GuestRenderStates;

// The copy of the whole array the last sync saw, and whether it is valid
// (the render core's RenderStateSyncValid).
struct RenderStateSnapshotRecord {
    std::array<uint32_t, kRenderStateRowCount> slots {};
    uint8_t valid = 0;
};
extern RenderStateSnapshotRecord RenderStateSnapshot;

// What the device-creation hook does for render states: keeps `renderStates`
// (host pointer of the guest array), builds RenderStateSlotMap by the version
// rule, stores the slot count and marks the snapshot invalid, so the next
// sync sends every row that differs from what was sent. Called again on a
// device re-creation. Game thread.
void AttachGuestRenderStateArray(uint32_t* renderStates);

// Forgets the array (tests): reads give 0 again and the operations do nothing.
// SentRenderStates is kept.
void DetachGuestRenderStateArray();

// The value of a render state by row: the u32 in its slot, or 0 when the row
// has no slot or there is no array yet. Game thread.
uint32_t ReadRenderState(uint32_t row);
