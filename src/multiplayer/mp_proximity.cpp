/*
 * Extends the game's proximity logic past its first two players by wrapping four game routines and
 * providing steps called from inside others. The scan wrapper empties the collected list, the
 * recording step fills it while the scan runs, and the tracking step copies players not aligned
 * with an object into that object's own list. That list is pruned as players align or go, moved to
 * the pending list, and used up by the wrapper that repeats the action per player. The steps share
 * state through the two globals here and the containers of mp_players.h, so their order matters.
 */
#include "multiplayer/mp_proximity.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "base/process_state.h"
#include "multiplayer/mp_guest.h"
#include "multiplayer/mp_players.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/translated_routines.h"

uint32_t MpFirstTriggeringPlayer = 0;
uint32_t MpCurrentTrackedPlayer = 0;

namespace {

// Bounds the squared cosine, not the cosine: the cosine itself must exceed sqrt(0.999), about
// 0.9995.
constexpr float kAlignment = 0.999f;
constexpr uint32_t kProximityRadiusByte = 35;

struct Vec3 {
    float x, y, z;
};
Vec3 LoadVec3(const uint8_t* base, uint32_t address) {
    return {mp::Float(base, address), mp::Float(base, address + 4), mp::Float(base, address + 8)};
}
float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float SquaredDistance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

uint8_t Al(const X86Context& ctx) {
    return static_cast<uint8_t>(ctx.eax);
}
// Replaces only the low byte: eax 0x12345600 with value 1 becomes 0x12345601, as a guest write to
// al would.
void SetAl(X86Context& ctx, uint8_t value) {
    ctx.eax = (ctx.eax & ~0xFFu) | value;
}

bool Contains(const MpPlayerList& list, uint32_t player) {
    return std::find(list.begin(), list.end(), player) != list.end();
}

// Whether a player of index 2 or more (up to the smaller of MpPlayerCount
// and the game's own count) has a manager position within the squared
// distance `range` of the three f32 at `position`. Each index asks the game
// routine 0x124F0 on a fresh context.
bool ExtraPlayerWithin(const X86Context& ctx, uint8_t* base, uint32_t position, float range) {
    // With MpPlayerCount 4 and a game count of 3, n is 3 and only index 2 is tested.
    const uint32_t n = std::min(MpPlayerCount, MpGamePlayerCount());
    if (n < 3) return false;
    const Vec3 at = LoadVec3(base, position);
    for (uint32_t i = 2; i < n; ++i) {
        const uint32_t manager = mp::Pointer(base, kMpPlayerManagerWord, 16);
        if (!manager) continue;
        const uint32_t held = CallGuestFunction(ctx, base, &sub_0x000124F0, {i}, manager);
        if (!held) continue;
        // The comparison is strict and both sides are squared, so a player exactly at the range
        // does not count.
        if (range > SquaredDistance(LoadVec3(base, held), at)) return true;
    }
    return false;
}

} // namespace

uint32_t MpObjectKind(const uint8_t* base, uint32_t object) {
    return mp::Word(base, object) == kMpKindAt60Class ? mp::Word(base, object + 60) : mp::Word(base, object + 48);
}

bool MpPlayerAligned(const uint8_t* base, uint32_t player, uint32_t kind) {
    if (kind >= kMpOrientationKinds) return false;
    const Vec3 t = LoadVec3(base, kMpOrientationTable + 12 * kind);
    const Vec3 d = LoadVec3(base, player + kMpPlayerOrientation);
    const float dot = Dot(t, d);
    // The sign test comes first because squaring would let the opposite direction pass. Scaling by
    // both squared lengths means neither vector has to be normalised. For t = (0, 0, 1), d = (0,
    // 0.02, 1) passes, as 1 > 0.999 * 1.0004, while d = (0, 0.04, 1) fails, as 0.999 * 1.0016 is
    // above 1.
    return dot > 0.0f && dot * dot > kAlignment * Dot(t, t) * Dot(d, d);
}

void MpProximityTrigger(X86Context& ctx, uint8_t* base) {
    const uint32_t holder = GuestArg(ctx, base, 0);
    // Fetched before the game routine runs, since esp and the guest's memory may differ
    // afterwards.
    const uint32_t object = mp::Word(base, holder);
    sub_0x002595A0(ctx, base);
    if (!mp::SwitchOn() || MpPlayerCount < 3 || Al(ctx) != 0 || object == 0) return;
    const uint32_t radius = mp::Load<uint8_t>(base, object + kProximityRadiusByte);
    const float range = static_cast<float>(radius * radius) * mp::Float(base, kMpRadiusFactor);
    // The object's first three f32 are its position. The hook can only turn a no into a yes, so
    // the game's own yes is left as it is.
    if (ExtraPlayerWithin(ctx, base, object, range)) SetAl(ctx, 1);
}

void MpProximityRelease(X86Context& ctx, uint8_t* base) {
    const uint32_t position = GuestArg(ctx, base, 0);
    const float range = std::bit_cast<float>(GuestArg(ctx, base, 1));
    sub_0x00181F80(ctx, base);
    if (!mp::SwitchOn() || MpPlayerCount < 3 || Al(ctx) == 0) return;
    if (ExtraPlayerWithin(ctx, base, position, range)) SetAl(ctx, 0);
}

void MpCollectTriggeringPlayers(X86Context& ctx, uint8_t* base) {
    // Cleared before the scan, because MpRecordTriggeringPlayer fills both while the scan runs.
    MpFirstTriggeringPlayer = 0;
    MpTriggeringPlayers().clear();
    sub_0x00177F70(ctx, base);
    // The recording step clears al for each accepted candidate, so the scan can end with al 0
    // although it found someone; the yes is rebuilt from the first recorded object.
    if (mp::SwitchOn() && MpFirstTriggeringPlayer != 0) SetAl(ctx, 1);
}

void MpRecordTriggeringPlayer(X86Context& ctx, uint8_t* base) {
    if (Al(ctx) == 0) return;
    const uint32_t player = mp::Word(base, ctx.esp + 24);
    if (MpFirstTriggeringPlayer == 0) MpFirstTriggeringPlayer = player;
    if (!mp::SwitchOn()) return;
    MpPlayerList& list = MpTriggeringPlayers();
    // An object that is not a live player can be the first one recorded, yet never enters the
    // list.
    if (player != 0 && MpIsLivePlayer(player) && !Contains(list, player)) list.push_back(player);
    SetAl(ctx, 0);
}

void MpAssignNearestPlayer(X86Context& ctx, uint8_t* base) {
    if (!mp::SwitchOn()) return;
    uint32_t player = MpIsLivePlayer(MpFirstTriggeringPlayer) ? MpFirstTriggeringPlayer : 0;
    const uint32_t from = mp::Word(base, ctx.esi + 56);
    if (player == 0 && from != 0 && MpPlayerCount != 0) player = MpNearestPlayer(from + kMpPlayerPosition);
    const uint32_t object = ctx.esi;
    if (player != 0) {
        ctx.edx = mp::Word(base, player + kMpPlayerId);
        MpAssignedPlayerIdMap()[object] = ctx.edx;
        MpAssignedPlayerIndexMap()[object] = mp::Word(base, player + kMpPlayerIndex);
    } else {
        // Without a player the incoming edx stays in force and is stored as the id, so map and
        // register agree in both branches.
        MpAssignedPlayerIdMap()[object] = ctx.edx;
        MpAssignedPlayerIndexMap()[object] = 0;
    }
}

void MpTrackTriggeringPlayers(X86Context& ctx, uint8_t* base) {
    if (!mp::SwitchOn() || Al(ctx) == 0) return;
    const uint32_t object = ctx.esi;
    const uint32_t kind = MpObjectKind(base, object);
    MpObjectMap<MpPlayerList>& tracked = MpTrackedPlayerMap();
    for (uint32_t player : MpTriggeringPlayers()) {
        if (kind < kMpOrientationKinds && MpPlayerAligned(base, player, kind)) continue;
        // The lookup creates the entry, so it must stay behind the alignment test: the check at
        // the end takes an existing entry to mean that someone is waiting. An entry left from an
        // earlier scan also keeps al set.
        MpPlayerList& list = tracked[object];
        if (!Contains(list, player)) list.push_back(player);
    }
    if (!tracked.contains(object)) SetAl(ctx, 0);
}

void MpUpdateTrackedPlayers(X86Context& ctx, uint8_t* base) {
    const uint32_t kind = ctx.edi;
    if (!mp::SwitchOn() || kind >= kMpOrientationKinds) return;
    MpObjectMap<MpPlayerList>& tracked = MpTrackedPlayerMap();
    const auto entry = tracked.find(ctx.esi);
    if (entry != tracked.end()) {
        MpPlayerList& list = entry->second;
        std::erase_if(list, [&](uint32_t player) {
            return player == 0 || !MpIsLivePlayer(player) || MpPlayerAligned(base, player, kind);
        });
        if (!list.empty()) {
            // For kind 3, eax is 4 while an unaligned live player remains and 3 once the last one
            // is dropped.
            ctx.eax = kind + 1;
        } else {
            ctx.eax = kind;
            tracked.erase(entry);
        }
        return;
    }
    const uint32_t first = MpFindPlayer(0);
    ctx.eax = first != 0 && MpPlayerAligned(base, first, kind) ? kind : kind + 1;
}

void MpForEachTrackedPlayer(X86Context& ctx, uint8_t*) {
    MpPlayerList& pending = MpPendingPlayers();
    // Emptied even when the object has no list, so players pending for an earlier object are not
    // served for this one.
    pending.clear();
    MpObjectMap<MpPlayerList>& tracked = MpTrackedPlayerMap();
    const auto entry = tracked.find(ctx.esi);
    if (entry == tracked.end()) return;
    for (uint32_t player : entry->second)
        if (MpIsLivePlayer(player)) pending.push_back(player);
    tracked.erase(entry);
}

void MpRepeatForTrackedPlayers(X86Context& ctx, uint8_t* base) {
    if (!mp::SwitchOn() || MpPendingPlayers().empty()) {
        sub_0x00058050(ctx, base);
        return;
    }
    // Taken out first: a run of the routine may fill the pending list anew.
    const MpPlayerList players = std::exchange(MpPendingPlayers(), {});
    const uint32_t esp = ctx.esp;
    const uint32_t argument = mp::Word(base, esp + 4);
    for (uint32_t player : players) {
        // Each run moves esp by returning and may overwrite its argument word, so both are put
        // back first. The registers and esp of the last run are what the caller sees.
        ctx.esp = esp;
        mp::Store<uint32_t>(base, esp + 4, argument);
        MpCurrentTrackedPlayer = player;
        sub_0x00058050(ctx, base);
    }
}

uint32_t MpTakeCurrentTrackedPlayerId(const uint8_t* base, uint32_t defaultId) {
    // Taken before the switch is tested, so the value is used up either way and a second call in
    // the same run gets defaultId.
    const uint32_t player = std::exchange(MpCurrentTrackedPlayer, 0);
    if (player == 0 || !mp::SwitchOn()) return defaultId;
    return mp::Word(base, player + kMpPlayerId);
}

TW_GUEST_FUNCTION(0x002595A0, MpProximityTrigger)
TW_GUEST_FUNCTION(0x00181F80, MpProximityRelease)
TW_GUEST_FUNCTION(0x00177F70, MpCollectTriggeringPlayers)
TW_GUEST_FUNCTION(0x00058050, MpRepeatForTrackedPlayers)
