/*
 * Keeps the record of the game's player objects and of a creation in progress. The hooks read
 * their registers and stack arguments before running the game routine, which may overwrite them,
 * and the slots change after it. A creation passes through TrackPlayerSlotCreate, which leaves
 * PlayerCreateKind at 1 or 2, and TrackPlayerSlotCreateEnd, which puts it back to 0; two further
 * hooks fill and free the slots.
 */
#include "patches/player_slot_hooks.h"

#include <iterator>

#include "base/log.h"
#include "input/player_slots.h"
#include "patches/player_slots.h"
#include "patches/stage_fixes.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

bool PlayerCreateFlag[2] = {};

namespace {

constexpr uint32_t kPlayerSlotCount = std::size(PlayerSlotObjects);
constexpr uint32_t kSpawnedObjectRoutine = 0x002CB040; // takes the spawned object as its one argument
constexpr uint32_t kCreateKindArgument = 3;            // the fourth stack argument of 0x8E690
constexpr int32_t kCreateKindNew = 2;                  // the argument was 0
constexpr int32_t kCreateKindOther = 1;
constexpr uint32_t kLoggedWordOffset = 4;

SpawnedObjectSource SpawnedObjects = nullptr;

// The slot holding `object`, else the first free one, else -1.
int SlotFor(uint32_t object) {
    // The whole table is searched for the object before a free slot is considered, so an object in
    // slot 2 keeps it even when slot 0 is free, and no object is entered twice.
    for (uint32_t s = 0; s < kPlayerSlotCount; ++s)
        if (PlayerSlotObjects[s] == object) return static_cast<int>(s);
    for (uint32_t s = 0; s < kPlayerSlotCount; ++s)
        if (PlayerSlotObjects[s] == 0) return static_cast<int>(s);
    return -1;
}

} // namespace

void SetSpawnedObjectSource(SpawnedObjectSource source) {
    SpawnedObjects = source;
}

void TrackPlayerSlotCreate(X86Context& ctx, uint8_t* base) {
    const uint32_t kindArgument = GuestArg(ctx, base, kCreateKindArgument);
    // Set before the routine, so code running inside it already sees the flag, while
    // PlayerCreateKind still has its earlier value until the routine returns.
    PlayerCreateFlag[0] = true;
    sub_0x0008E690(ctx, base);
    PlayerCreateKind.store(kindArgument == 0 ? kCreateKindNew : kCreateKindOther, std::memory_order_relaxed);
}

void TrackPlayerSlotCreateEnd(X86Context& ctx, uint8_t* base) {
    // Asked before the routine runs, while ecx still holds the object; the call on the spawned
    // object waits until the routine has finished.
    const uint32_t spawned = SpawnedObjects ? SpawnedObjects(ctx.ecx) : 0;
    PlayerCreateFlag[1] = true;
    sub_0x0008E9A0(ctx, base);
    if (spawned != 0) CallGuestAddress(ctx, base, kSpawnedObjectRoutine, {spawned});
    PlayerCreateKind.exchange(0, std::memory_order_relaxed);
}

void LogPlayerSlotStruct(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    sub_0x00096AD0(ctx, base);
    const int slot = SlotFor(object);
    if (slot < 0) return;
    PlayerSlotObjects[slot] = object;
    // The logged pointer is the host address of the word at object + 4, while the struct value is
    // the guest address.
    const void* word = object ? static_cast<const void*>(base + GuestOffset(object, kLoggedWordOffset)) : nullptr;
    if (word) LogInfo("*", "Player Slot {} Struct {:x} Ptr {}", slot, object, word);
    else LogInfo("*", "Player Slot {} Struct {:x} Ptr 0", slot, object);
}

void LogPlayerSlotDestroyed(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    sub_0x00096B50(ctx, base);
    if (object == 0) return; // a free slot holds no object
    // A new object at this address must not inherit the held contact.
    ForgetContactState(object);
    for (uint32_t s = 0; s < kPlayerSlotCount; ++s) {
        if (PlayerSlotObjects[s] != object) continue;
        PlayerSlotObjects[s] = 0;
        LogInfo("*", "Player Slot {} Destroyed {:x}", s, object);
        // One match is enough, because SlotFor gives an object the slot it already holds.
        return;
    }
}

void ResetPlayerSlots() {
    for (uint32_t& object : PlayerSlotObjects) object = 0;
    PlayerCreateFlag[0] = PlayerCreateFlag[1] = false;
    PlayerCreateKind.store(0, std::memory_order_relaxed);
}

TW_GUEST_FUNCTION(0x0008E690, TrackPlayerSlotCreate)
TW_GUEST_FUNCTION(0x0008E9A0, TrackPlayerSlotCreateEnd)
TW_GUEST_FUNCTION(0x00096AD0, LogPlayerSlotStruct)
TW_GUEST_FUNCTION(0x00096B50, LogPlayerSlotDestroyed)
