/*
 * Moves render states from the guest array to the render thread in two steps. RenderState_Simple
 * only stores a value in a guest slot; SyncRenderStates later looks for differences and queues
 * them. Two records filter the work: the snapshot lets an unchanged array end after one compare,
 * and SentRenderStates then picks out the single rows that changed. A table built at compile time
 * says which fixed-function state each row makes stale.
 */
#include "d3d/render_state_sync.h"

#include <cstring>

#include "base/log.h"
#include "d3d/fixed_function_invalidation.h"
#include "gpu/render_command_queue.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"

// Zero at start, so a row that holds 0 at the first sync counts as sent and queues no command.
std::array<uint32_t, kSyncedRenderStateCount> SentRenderStates {};

namespace {

// NV2A method words carry the method address in bits 2-12.
constexpr uint32_t kMethodAddressMask = 0x1FFC;

// What a change of a synced row invalidates in the fixed-function vertex state.
enum class Invalidation : uint8_t { None, Constants, Variant, Lighting };

// clang-format off
constexpr std::array<Invalidation, kRenderStateRowCount> kInvalidationByRow = [] {
    // Value-initialised to None, so a row named in no list below invalidates nothing.
    std::array<Invalidation, kRenderStateRowCount> table {};
    using namespace render_state_row;
    for (uint32_t row : {kFogEnable, kFogTableMode, kRangeFogEnable, kLighting, kLocalViewer, kColorVertex,
                         kSpecularMaterialSource, kDiffuseMaterialSource, kAmbientMaterialSource,
                         kEmissiveMaterialSource, kPointSpriteEnable, kPointScaleEnable, kVertexBlend,
                         kTwoSidedLighting, kNormalizeNormals})
        table[row] = Invalidation::Variant;
    for (uint32_t row : {kFogStart, kFogEnd, kFogDensity, kBackAmbient, kAmbient, kPointSize, kPointSizeMin,
                         kPointScaleA, kPointScaleB, kPointScaleC, kPointSizeMax})
        table[row] = Invalidation::Constants;
    table[kSpecularEnable] = Invalidation::Lighting;
    return table;
}();
// clang-format on

void Invalidate(Invalidation what) {
    switch (what) {
    case Invalidation::None: return;
    case Invalidation::Constants: InvalidateFixedFunctionConstants(); return;
    case Invalidation::Variant: InvalidateFixedFunctionVariant(); return;
    case Invalidation::Lighting: InvalidateFixedFunctionLighting(); return;
    }
}

} // namespace

void RenderState_Simple(X86Context& ctx, uint8_t*) {
    const uint32_t method = ctx.ecx, value = ctx.edx;
    GuestReturnCdecl(ctx);
    if (!GuestRenderStates) return;
    // Drops the bits around the address: the word 0x00040304 gives 0x304.
    const uint32_t address = method & kMethodAddressMask;
    for (uint32_t row = 0; row < kRenderStateRowCount; ++row) {
        if (RenderStateInfoTable[row].method != address) continue;
        // A negative map entry means the row has no guest slot; the value is then dropped without
        // a warning.
        if (RenderStateSlotMap[row] >= 0) GuestRenderStates[RenderStateSlotMap[row]] = value;
        return;
    }
    LogWarning("*", "RenderState_Simple could not be found in RenderState table Method {:x}, Value {:x}", method,
               value);
}

void SyncRenderStates() {
    if (!GuestRenderStates) return;
    const size_t bytes = RenderStateSlotCount * sizeof(uint32_t);
    if (RenderStateSnapshot.valid && std::memcmp(GuestRenderStates, RenderStateSnapshot.slots.data(), bytes) == 0)
        return;
    for (uint32_t i = 0; i < kSyncedRenderStateCount; ++i) {
        const uint32_t row = render_state_row::kFirstSynced + i;
        if (RenderStateSlotMap[row] < 0 || row == render_state_row::kPsTextureModes) continue;
        const uint32_t value = GuestRenderStates[RenderStateSlotMap[row]];
        // Compares with the last queued value, so a state changed and put back between two syncs
        // sends nothing.
        if (value == SentRenderStates[i]) continue;
        Invalidate(kInvalidationByRow[row]);
        EnqueueRenderState(row, value);
        SentRenderStates[i] = value;
    }
    // Taken even when the only differences lay in skipped rows; otherwise those would force the
    // full loop at every call.
    std::memcpy(RenderStateSnapshot.slots.data(), GuestRenderStates, bytes);
    RenderStateSnapshot.valid = 1;
}

TW_GUEST_FUNCTION(0x003D2420, RenderState_Simple)
