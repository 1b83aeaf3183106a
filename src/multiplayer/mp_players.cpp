/*
 * Finds players by walking the game's slot list in guest memory and answers the questions the
 * hooks ask about them. MpFindPlayer is the base: the liveness test and the nearest-player search
 * both go through it, and the distance hooks build on that search, writing their result into a
 * guest stack slot, a caller's variable or the x87 stack. No player address is cached between
 * calls, so each answer reflects the list as it is at that moment. The unit also owns the host
 * maps and lists, which are made during static initialisation and handed out by reference.
 */
#include "multiplayer/mp_players.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "base/process_state.h"
#include "multiplayer/mp_guest.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/translated_routines.h"
#include "runtime/x87_stack.h"

namespace {

// The containers, made once before main. Pointers, so that nothing of them
// depends on the order in which other units' statics go at exit: each is
// freed by its own exit-time destructor.
struct MpContainers {
    MpPlayerList* triggeringPlayers = nullptr;
    MpObjectMap<uint32_t>* assignedPlayerIds = nullptr;
    MpObjectMap<uint32_t>* assignedPlayerIndices = nullptr;
    MpObjectMap<MpPlayerList>* trackedPlayers = nullptr;
    MpPlayerList* pendingPlayers = nullptr;
    MpObjectMap<MpSlotPairs>* slotPairs = nullptr;
    MpObjectMap<uint32_t>* owners = nullptr;
    MpObjectMap<uint32_t>* padOwners = nullptr;
    MpObjectMap<uint32_t>* spawnedObjects = nullptr;
    MpObjectMap<MpEffectEntry>* effectEntries = nullptr;
};
// All members start as constant null pointers, so this object is ready before any dynamic
// initialiser runs, and having no destructor it is still usable in the exit handlers.
MpContainers gContainers;

// atexit takes a plain function without arguments, so each release is a captureless lambda that
// names its own member of gContainers instead of receiving the slot.
template <typename T>
void Create(T*& slot, void (*release)()) {
    slot = new T;
    std::atexit(release);
}

// The variable exists for its initialiser: the comma expression runs the setup before main and
// then yields true.
[[maybe_unused]] const bool gStateMade = (InitExtendedMultiplayerState(), true);

constexpr float kNoDistance = 9999999.0f;

struct Vec3 {
    float x, y, z;
};
Vec3 LoadVec3(const uint8_t* base, uint32_t address) {
    return {mp::Float(base, address), mp::Float(base, address + 4), mp::Float(base, address + 8)};
}
// The squared distance in single precision, in the game's order of terms.
float SquaredDistance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The nearest player to the position of the object at [esi+48], or 0
// (nothing unless the code is on, the object exists and there are players).
uint32_t NearestToObjectAtEsi48(const X86Context& ctx, const uint8_t* base) {
    if (!mp::SwitchOn() || MpPlayerCount == 0) return 0;
    // The 16 bytes reach to the end of the three f32 at +4, the part of the object that is read.
    const uint32_t object = mp::Pointer(base, ctx.esi + 48, 16);
    if (!object) return 0;
    return MpNearestPlayer(object + kMpPlayerPosition);
}

} // namespace

// Each call walks the list from its start. With begin 0x1000 and end 0x1018 it looks at the
// entries 0x1000, 0x1008 and 0x1010; with begin equal to end it returns 0 at once.
uint32_t MpFindPlayer(uint32_t index) {
    const uint8_t* base = GuestMemoryBase;
    // 64-bit steps: a list reaching the top of the guest space ends there
    // instead of wrapping round to its start.
    for (uint64_t entry = mp::Word(base, kMpSlotListBegin); entry < mp::Word(base, kMpSlotListEnd); entry += 8) {
        const uint32_t holder = mp::Pointer(base, static_cast<uint32_t>(entry), 4);
        if (!holder) continue;
        // 668 bytes take in the id word at +664, the last player field used, so callers can read
        // the fields of a returned object without a further test.
        const uint32_t object = mp::Pointer(base, holder, kMpPlayerObjectSize);
        if (!object) continue;
        if (mp::Word(base, object + kMpPlayerIndex) == index) return object;
    }
    return 0;
}

bool MpIsLivePlayer(uint32_t object) {
    if (!object) return false;
    // The index is read before the object is known to be a player, so the argument has to be 0 or
    // a readable guest address.
    const uint32_t index = mp::Word(GuestMemoryBase, object + kMpPlayerIndex);
    if (index >= MpPlayerCount) return false;
    // Comparing addresses catches an old object whose index word still reads 1, say, while the
    // list now holds a different object for player 1.
    return MpFindPlayer(index) == object;
}

uint32_t MpNearestPlayer(uint32_t position) {
    const uint8_t* base = GuestMemoryBase;
    const Vec3 at = LoadVec3(base, position);
    // Any ordinary distance beats this start value. A NaN or infinite one does not, so a player
    // with such a position is passed over, and 0 comes back if there is no other.
    float best = std::numeric_limits<float>::max();
    uint32_t nearest = 0;
    for (uint32_t i = 0; i < MpPlayerCount; ++i) {
        const uint32_t player = MpFindPlayer(i);
        if (!player) continue;
        const float d = SquaredDistance(LoadVec3(base, player + kMpPlayerPosition), at);
        if (d < best) {
            best = d;
            nearest = player;
        }
    }
    return nearest;
}

uint32_t MpGamePlayerCount() {
    const uint8_t* base = GuestMemoryBase;
    const uint32_t manager = mp::Pointer(base, kMpPlayerManagerWord, 16);
    if (!manager) return 0;
    // The words at +8 and +12 are the begin and end of an array of 8-byte entries: a difference of
    // 32 bytes means 4 players.
    return (mp::Word(base, manager + 12) - mp::Word(base, manager + 8)) >> 3;
}

// ----------------------------------------------------------------- the maps

void InitExtendedMultiplayerState() {
    MpContainers& c = gContainers;
    // This one pointer stands for the whole set, so a container added here needs no test of its
    // own as long as it is created below this line.
    if (c.triggeringPlayers) return;
    // The exchange clears the pointer before the delete, so gContainers does not keep the address
    // of a destroyed container.
    Create(c.triggeringPlayers, [] { delete std::exchange(gContainers.triggeringPlayers, nullptr); });
    Create(c.assignedPlayerIds, [] { delete std::exchange(gContainers.assignedPlayerIds, nullptr); });
    Create(c.assignedPlayerIndices, [] { delete std::exchange(gContainers.assignedPlayerIndices, nullptr); });
    Create(c.trackedPlayers, [] { delete std::exchange(gContainers.trackedPlayers, nullptr); });
    Create(c.pendingPlayers, [] { delete std::exchange(gContainers.pendingPlayers, nullptr); });
    Create(c.slotPairs, [] { delete std::exchange(gContainers.slotPairs, nullptr); });
    Create(c.owners, [] { delete std::exchange(gContainers.owners, nullptr); });
    Create(c.padOwners, [] { delete std::exchange(gContainers.padOwners, nullptr); });
    Create(c.spawnedObjects, [] { delete std::exchange(gContainers.spawnedObjects, nullptr); });
    Create(c.effectEntries, [] { delete std::exchange(gContainers.effectEntries, nullptr); });
}

MpPlayerList& MpTriggeringPlayers() {
    return *gContainers.triggeringPlayers;
}
// For the maps, a reference or iterator to an entry holds only until the next insertion, because a
// flat_hash_map moves its entries when it grows.
MpObjectMap<uint32_t>& MpAssignedPlayerIdMap() {
    return *gContainers.assignedPlayerIds;
}
MpObjectMap<uint32_t>& MpAssignedPlayerIndexMap() {
    return *gContainers.assignedPlayerIndices;
}
MpObjectMap<MpPlayerList>& MpTrackedPlayerMap() {
    return *gContainers.trackedPlayers;
}
MpPlayerList& MpPendingPlayers() {
    return *gContainers.pendingPlayers;
}
MpObjectMap<MpSlotPairs>& MpSlotPairMap() {
    return *gContainers.slotPairs;
}
MpObjectMap<uint32_t>& MpOwnerMap() {
    return *gContainers.owners;
}
MpObjectMap<uint32_t>& MpPadOwnerMap() {
    return *gContainers.padOwners;
}
MpObjectMap<uint32_t>& MpSpawnedObjectMap() {
    return *gContainers.spawnedObjects;
}
MpObjectMap<MpEffectEntry>& MpEffectEntryMap() {
    return *gContainers.effectEntries;
}

// -------------------------------------------------------------------- hooks

void MpNearestPlayerId(uint32_t* out, uint32_t position) {
    if (!mp::SwitchOn() || MpPlayerCount == 0 || !out) return;
    const uint32_t player = MpNearestPlayer(position);
    // The result goes straight to host memory, since out is a variable of the calling code and not
    // a guest address.
    if (player) *out = mp::Word(GuestMemoryBase, player + kMpPlayerId);
}

void MpNearestPlayerObject(X86Context& ctx, uint8_t* base) {
    const uint32_t player = NearestToObjectAtEsi48(ctx, base);
    if (player) mp::Store<uint32_t>(base, ctx.esp + 16, player);
}

void MpNearestPlayerIndex(X86Context& ctx, uint8_t* base) {
    const uint32_t player = NearestToObjectAtEsi48(ctx, base);
    // This hook stores the player's index, where MpNearestPlayerObject stores the object's
    // address; the two stack slots are not interchangeable.
    if (player) mp::Store<uint32_t>(base, ctx.esp, mp::Word(base, player + kMpPlayerIndex));
}

bool MpCheckOtherPlayers(X86Context& ctx, uint8_t* base) {
    uint32_t n;
    // The smaller count wins: with 4 players configured and 2 run by the game, only index 1 is
    // tested. Without a manager the count is 0 and the answer is false.
    if (mp::SwitchOn()) n = std::min(MpPlayerCount, MpGamePlayerCount());
    else n = mp::Load<uint8_t>(base, kMpTwoPlayerFlag) != 0 ? 2 : 1;
    const float range = mp::Float(base, ctx.esp + 16);
    const Vec3 at = LoadVec3(base, ctx.esi);
    if (n <= 1) return false;
    // Index 0 is left out because the calling routine has already found the first player out of
    // range.
    for (uint32_t i = 1; i < n; ++i) {
        // The manager is read again for each index, since a guest routine runs between the passes.
        const uint32_t manager = mp::Pointer(base, kMpPlayerManagerWord, 16);
        if (!manager) continue;
        const uint32_t position = CallGuestFunction(ctx, base, &sub_0x000124F0, {i}, manager);
        if (!position) continue;
        // Both sides are squared, so no root is needed. A distance equal to the range does not
        // count as within it.
        if (range > SquaredDistance(LoadVec3(base, position), at)) return true;
    }
    return false;
}

void MpNearestPlayerDistance(X86Context& ctx, uint8_t* base) {
    if (!mp::SwitchOn()) {
        // The game routine leaves its own x87 result and does its own guest return, so nothing may
        // be pushed or popped after it.
        sub_0x0025E860(ctx, base);
        return;
    }
    float d = kNoDistance;
    const uint32_t position = GuestArg(ctx, base, 0);
    const uint32_t player = MpPlayerCount != 0 ? MpNearestPlayer(position) : 0;
    if (player) {
        const Vec3 p = LoadVec3(base, player + kMpPlayerPosition), at = LoadVec3(base, position);
        const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
        const float squared = dx * dx + dy * dy + dz * dz;
        // Example: offsets of 3, 4 and 0 give 25 and a distance of 5. The sum stays in single
        // precision; just the root is taken in double and then rounded back.
        d = static_cast<float>(std::sqrt(static_cast<double>(squared)));
    }
    // The caller expects exactly one value on the x87 stack, so one is pushed even when no player
    // was found.
    PushX87(ctx, d);
    GuestReturnCdecl(ctx);
}
TW_GUEST_FUNCTION(0x0025E860, MpNearestPlayerDistance)
