/*
 * Runs the game's movement routine on whole ticks when frames are shorter than one. Companion
 * hooks claim a slot for a player object, add time to it and free it; UpdatePlayerSlotStateByDelta
 * then decides at each movement call whether to run the routine, skip it, or run it once from the
 * collected start. Two more hooks only mark that their routine is running, for the movement hook
 * and the push clamp to read. A movement call for an object without a slot goes straight to the
 * game routine.
 */
#include "patches/player_tick_slots.h"

#include <bit>
#include <cstring>

#include "patches/game_entries.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

PlayerTickSlot PlayerTickSlots[kPlayerTickSlotCount] = {};
bool PlayerDeltaCapture = false;
int32_t PlayerReplayDepth = 0;
thread_local int32_t NestedUpdateDepth = 0;

namespace {

constexpr uint32_t kSlotObjectOffset = 4; // the player object of ecx in the companion routines
constexpr uint32_t kActivationStateOffset = 0x5C;
constexpr uint32_t kActivationState = 2;
constexpr float kDefaultFrameSeconds = 1.0f / 60.0f;
// The push clamp: the body ([ecx+4]) velocity at +0x1C, its position at +4;
// the mover's target at +0x30 and its direction at +0x24.
constexpr uint32_t kBodyVelocityOffset = 0x1C;
constexpr uint32_t kBodyPositionOffset = 0x04;
constexpr uint32_t kMoveTargetOffset = 0x30;
constexpr uint32_t kMoveDirectionOffset = 0x24;

struct Vector {
    float v[3];
};
Vector LoadVector(const uint8_t* base, uint32_t address) {
    Vector r;
    for (int i = 0; i < 3; ++i) r.v[i] = GuestLoad<float>(base, address + 4 * i);
    return r;
}
void StoreVector(uint8_t* base, uint32_t address, const Vector& value) {
    for (int i = 0; i < 3; ++i) GuestStore<float>(base, address + 4 * i, value.v[i]);
}

// The slot holding `object`, or null.
PlayerTickSlot* SlotOf(uint32_t object) {
    // Zero marks a free slot, so searching for it would return a free slot as if it were owned.
    if (object == 0) return nullptr;
    for (PlayerTickSlot& slot : PlayerTickSlots)
        if (slot.object == object) return &slot;
    return nullptr;
}
// The slot of `object`, else the first free one, else null.
PlayerTickSlot* SlotOrFree(uint32_t object) {
    // The object's own slot comes first, so it can't end up holding two.
    if (PlayerTickSlot* own = SlotOf(object)) return own;
    for (PlayerTickSlot& slot : PlayerTickSlots)
        if (slot.object == 0) return &slot;
    return nullptr;
}

uint32_t CompanionObject(const X86Context& ctx, const uint8_t* base) {
    return GuestLoad<uint32_t>(base, ctx.ecx + kSlotObjectOffset);
}

} // namespace

void SelectPlayerSlotStateBind(X86Context& ctx, uint8_t* base) {
    const uint32_t o = CompanionObject(ctx, base);
    PlayerTickSlot* slot = SlotOrFree(o);
    // With all slots taken, slot 0 changes owner, and the movement calls of the object it held
    // then go straight to the game routine.
    if (!slot) slot = &PlayerTickSlots[0];
    slot->object = o;
    slot->time = 0.0f;
    // The old start may stay in the slot: with captured at 0 the next gathering call overwrites
    // it.
    slot->captured = slot->replayed = 0;
    slot->skipped = 0;
    slot->active = 0;
    sub_0x00076DE0(ctx, base);
}

void ActivatePlayerSlot(X86Context& ctx, uint8_t* base) {
    const uint32_t o = CompanionObject(ctx, base);
    // Without the zero test, SlotOrFree would return a free slot for a null object and mark it
    // active.
    if (GuestLoad<uint32_t>(base, ctx.ecx + kActivationStateOffset) == kActivationState && o != 0) {
        if (PlayerTickSlot* slot = SlotOrFree(o)) {
            *slot = PlayerTickSlot {};
            slot->object = o;
            slot->active = 1;
        }
    }
    sub_0x0006D700(ctx, base);
}

void SelectPlayerSlotStateAccumulate(X86Context& ctx, uint8_t* base) {
    if (PlayerTickSlot* slot = SlotOf(CompanionObject(ctx, base))) {
        const float seconds = std::bit_cast<float>(GuestArg(ctx, base, 0));
        // A time that is not positive replaces the gathered total instead of adding to it. The
        // 1/60 it sets (0.0166667) lies just above kPlayerTickSeconds, so it completes a tick by
        // itself.
        if (seconds > 0.0f) slot->time += seconds;
        else slot->time = kDefaultFrameSeconds;
    }
    sub_0x00076B20(ctx, base);
}

void SelectPlayerSlotStateFree(X86Context& ctx, uint8_t* base) {
    if (PlayerTickSlot* slot = SlotOf(CompanionObject(ctx, base))) {
        slot->object = 0;
        slot->time = 0.0f;
        slot->captured = slot->replayed = 0;
        slot->skipped = 0;
    }
    sub_0x00076A70(ctx, base);
}

void RunWithDeltaFlag(X86Context& ctx, uint8_t* base) {
    PlayerDeltaCapture = true;
    sub_0x00080BA0(ctx, base);
    PlayerDeltaCapture = false;
}

void UpdatePlayerSlotStateByDelta(X86Context& ctx, uint8_t* base) {
    const uint32_t pointer = GuestArg(ctx, base, 0);
    const uint32_t o = pointer ? GuestLoad<uint32_t>(base, pointer) : 0;
    PlayerTickSlot* slot = SlotOf(o);
    if (!slot) {
        sub_0x00084E50(ctx, base);
        return;
    }
    if (slot->active) {
        const uint32_t frameTime = GuestLoad<uint32_t>(base, o + kPlayerFrameTimeOffset);
        const float seconds = frameTime ? GuestLoad<float>(base, frameTime) : 0.0f;
        slot->time += seconds > 0.0f ? seconds : kDefaultFrameSeconds;
        // A tick filled with nothing skipped, such as a first frame of 1/30 s, needs no replay.
        // The blank slot also clears object and active, so later calls for this object take the
        // path without a slot until a hook claims one again. At 120 Hz the first call gathers
        // 0.00833 and is skipped; the second reaches 0.01667 with skipped at 1 and goes on to the
        // replay below.
        if (slot->time >= kPlayerTickSeconds && slot->skipped == 0) {
            *slot = PlayerTickSlot {};
            sub_0x00084E50(ctx, base);
            return;
        }
    }
    const uint32_t previousAt = o + kPlayerPreviousPositionOffset;
    // Only the first call of a gathering captures the previous position; later skipped calls must
    // not replace it.
    if (!slot->captured) {
        const Vector previous = LoadVector(base, previousAt);
        std::memcpy(slot->start, previous.v, sizeof slot->start);
        slot->captured = 1;
    }
    if (slot->time < kPlayerTickSeconds) {
        if (PlayerDeltaCapture) {
            const Vector position = LoadVector(base, o + kPlayerPositionOffset);
            const Vector previous = LoadVector(base, previousAt);
            // Moves the start by this call's displacement: with previous x 10 and position x 10.5,
            // a start of 10 becomes 10.5.
            for (int i = 0; i < 3; ++i) slot->start[i] += position.v[i] - previous.v[i];
        }
        ctx.eax = 0;
        // A count above zero is what makes the completing call replay from the collected start.
        slot->skipped += 1;
        GuestReturnCdecl(ctx);
        return;
    }
    if (slot->skipped > 0 && !slot->replayed) {
        // Set before the routine runs, so a further call for this slot, even one made from inside
        // the routine, takes the plain path and doesn't replay again.
        slot->replayed = 1;
        const Vector previous = LoadVector(base, previousAt);
        Vector start;
        std::memcpy(start.v, slot->start, sizeof start.v);
        // The collected start stands in for the previous position only during this run; the saved
        // value goes back afterwards, whatever the routine wrote there.
        StoreVector(base, previousAt, start);
        ++PlayerReplayDepth;
        sub_0x00084E50(ctx, base);
        --PlayerReplayDepth;
        StoreVector(base, previousAt, previous);
        return;
    }
    sub_0x00084E50(ctx, base);
}

void RunWithNestedUpdateCounter(X86Context& ctx, uint8_t* base) {
    // A counter rather than a flag, so when an inner update returns, the outer one still counts as
    // nested.
    ++NestedUpdateDepth;
    sub_0x00087760(ctx, base);
    --NestedUpdateDepth;
}

void ClampMoveStepInNestedUpdate(X86Context& ctx, uint8_t* base) {
    const uint32_t mover = ctx.ecx;
    const uint32_t body = GuestLoad<uint32_t>(base, mover + kSlotObjectOffset);
    if (NestedUpdateDepth < 1 || body == 0) {
        sub_0x00076FD0(ctx, base);
        return;
    }
    // All four vectors are read before the routine, which may change them; the decision and the
    // restored velocity both need the earlier values.
    const Vector velocity = LoadVector(base, body + kBodyVelocityOffset);
    const Vector target = LoadVector(base, mover + kMoveTargetOffset);
    const Vector position = LoadVector(base, body + kBodyPositionOffset);
    const Vector direction = LoadVector(base, mover + kMoveDirectionOffset);
    float dot = 0.0f;
    // Measures how far the target still lies ahead along the direction. With target x 5, position
    // x 6 and direction x 1 it is -1 and the old velocity comes back; with target x 8 it is 2 and
    // the routine's velocity stands.
    for (int i = 0; i < 3; ++i) dot += (target.v[i] - position.v[i]) * direction.v[i];
    sub_0x00076FD0(ctx, base);
    if (dot <= 0.0f) StoreVector(base, body + kBodyVelocityOffset, velocity);
}

void ResetPlayerTickSlots() {
    for (PlayerTickSlot& slot : PlayerTickSlots) slot = PlayerTickSlot {};
    PlayerDeltaCapture = false;
    PlayerReplayDepth = 0;
    NestedUpdateDepth = 0;
}

TW_GUEST_FUNCTION(0x00084E50, UpdatePlayerSlotStateByDelta)
TW_GUEST_FUNCTION(0x00076DE0, SelectPlayerSlotStateBind)
TW_GUEST_FUNCTION(0x0006D700, ActivatePlayerSlot)
TW_GUEST_FUNCTION(0x00076B20, SelectPlayerSlotStateAccumulate)
TW_GUEST_FUNCTION(0x00076A70, SelectPlayerSlotStateFree)
TW_GUEST_FUNCTION(0x00080BA0, RunWithDeltaFlag)
TW_GUEST_FUNCTION(0x00087760, RunWithNestedUpdateCounter)
TW_GUEST_FUNCTION(0x00076FD0, ClampMoveStepInNestedUpdate)
