/*
 * Numbers the render-state rows that exist in the game's library, so that a table row can be
 * turned into a position in the guest's packed array. Attaching builds the map, the count and the
 * pointer together, reads go through them, and detaching resets all three.
 */
#include "gpu/translate/render_state_array.h"

std::array<int32_t, kRenderStateRowCount> RenderStateSlotMap = [] {
    std::array<int32_t, kRenderStateRowCount> map;
    map.fill(-1);
    return map;
}();
uint32_t RenderStateSlotCount = 0;
uint32_t* GuestRenderStates = nullptr;
RenderStateSnapshotRecord RenderStateSnapshot;

namespace {

bool RowPresentInGame(const RenderStateInfo& row) {
    return row.introducedVersion < kGameLibraryVersion &&
           (row.removedVersion == 0 || row.removedVersion >= kGameLibraryVersion);
}

} // namespace

void AttachGuestRenderStateArray(uint32_t* renderStates) {
    uint32_t slot = 0;
    for (uint32_t row = 0; row < kRenderStateRowCount; ++row) {
        // An absent row takes no slot, so later rows close up: present, absent, present gives 0,
        // -1, 1.
        RenderStateSlotMap[row] = RowPresentInGame(RenderStateInfoTable[row]) ? static_cast<int32_t>(slot++) : -1;
    }
    RenderStateSlotCount = slot;
    GuestRenderStates = renderStates;
    RenderStateSnapshot.valid = 0;
}

void DetachGuestRenderStateArray() {
    GuestRenderStates = nullptr;
    RenderStateSlotCount = 0;
    RenderStateSlotMap.fill(-1);
    RenderStateSnapshot.valid = 0;
}

uint32_t ReadRenderState(uint32_t row) {
    if (!GuestRenderStates || row >= kRenderStateRowCount || RenderStateSlotMap[row] < 0) return 0;
    return GuestRenderStates[RenderStateSlotMap[row]];
}
