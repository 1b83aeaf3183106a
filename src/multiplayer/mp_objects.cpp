/*
 * Runs game-side hooks that take their inputs from guest registers and stack and keep what they
 * learn in host maps keyed by guest object address. Most of the work comes in pairs: one hook
 * records an owner, a pad id or a spawned object, and a later one looks it up and acts on it. A
 * recorded player address may have gone stale in between, so it passes through Live before its
 * fields are read. The two counter hooks instead depend on one-shot flags, which have to be armed
 * before each call that should count while the code is on.
 */
#include "multiplayer/mp_objects.h"

#include <utility>

#include "base/process_state.h"
#include "multiplayer/mp_guest.h"
#include "multiplayer/mp_players.h"
#include "patches/pause_menu_player.h"
#include "patches/player_slot_hooks.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/translated_routines.h"

bool& MpCounterIncrementArmed = PlayerCreateFlag[0];
bool& MpCounterDecrementArmed = PlayerCreateFlag[1];
uint32_t MpCurrentOwner = 0;
int32_t MpPadSlot = -1;
uint32_t MpPadPlayer = 0;
// MpApplyPlayerPad sets this back to 0 on each run, so one setting leads to at most one restore.
uint32_t MpPadRestorePlayer = 0;
int32_t MpPadRestoreValue = 0;
int32_t& MpPressedPadSlot = MpPausingPlayer;

namespace {

constexpr uint32_t kCounterRecordSize = 12;
constexpr uint32_t kCounterCount = 8;
// An object's held pair, its resource's owner index, the player link and its
// record, the creator's spawn holder.
constexpr uint32_t kHeldResource = 340;
constexpr uint32_t kHeldSecond = 344;
constexpr uint32_t kResourceOwnerIndex = 164;
constexpr uint32_t kPlayerLink = 128;
constexpr uint32_t kPlayerLinkRecord = 132;
constexpr uint32_t kSpawnHolder = 48;
constexpr uint32_t kResourceLink = 196; // what 0xCD080 copies between resources
constexpr uint32_t kSpawnGate = 44;     // esp+44 in 0x8E690: not 0 when the new object may spawn

// The guest address of the count word in the record that the first stack argument selects: index 2
// gives ecx + 24 + 8, that is ecx + 32.
uint32_t CountAddress(const X86Context& ctx, const uint8_t* base) {
    return ctx.ecx + kCounterRecordSize * GuestArg(ctx, base, 0) + kCounterCount;
}

// The live player object `object` when it is one, else 0.
uint32_t Live(uint32_t object) {
    return MpIsLivePlayer(object) ? object : 0;
}

} // namespace

// Example: a record word of 0x541AC0 is 0x541A68 + 88, so the port is 2.
int32_t MpControllerPort(const uint8_t* base, uint32_t link) {
    if (link == 0) return -1;
    const uint32_t record = mp::Word(base, link + kMpControllerPort);
    for (uint32_t k = 0; k < kMpPorts; ++k)
        if (record == kMpControllerRecords + kMpControllerRecordSize * k) return static_cast<int32_t>(k);
    // This word comes back without a range check, so a caller that indexes with the result has to
    // test it against kMpPorts first.
    return mp::Load<int32_t>(base, link + kMpControllerPortWord);
}

void MpCounterIncrement(X86Context& ctx, uint8_t* base) {
    // The permission is taken before the switch is looked at, so it is used up even with the code
    // off and cannot let a later, unrelated call through.
    const bool armed = std::exchange(MpCounterIncrementArmed, false);
    if (!mp::SwitchOn() || armed) {
        const uint32_t count = CountAddress(ctx, base);
        ctx.eax = count;
        mp::Store<uint32_t>(base, count, mp::Word(base, count) + 1);
    }
    // Both paths return the same way, since the caller pushed its argument whether or not the
    // count changed.
    GuestReturnStdcall(ctx, 1);
}

void MpCounterDecrement(X86Context& ctx, uint8_t* base) {
    const bool armed = std::exchange(MpCounterDecrementArmed, false);
    if (!mp::SwitchOn() || armed) {
        const uint32_t count = CountAddress(ctx, base);
        int32_t value = mp::Load<int32_t>(base, count);
        // The test is signed, so a count of 0 or below stays as it is and is still reported in eax
        // and ecx.
        if (value > 0) {
            --value;
            mp::Store<int32_t>(base, count, value);
        }
        ctx.eax = count;
        ctx.ecx = static_cast<uint32_t>(value);
    }
    GuestReturnStdcall(ctx, 1);
}

bool MpStepObjectTimers(X86Context& ctx, uint8_t* base) {
    if (!mp::SwitchOn()) return false;
    const uint32_t block = mp::Word(base, ctx.ecx);
    const float step = mp::Float(base, ctx.esp + 4);
    for (uint32_t offset : kMpTimerOffsets) {
        const float time = mp::Float(base, block + offset);
        // Written as a negated test so that a NaN is skipped along with 0 and negative times. A
        // timer that has run out is therefore not marked a second time, and an id word written
        // after expiry stays.
        if (!(time > 0.0f)) continue;
        const float left = time - step;
        if (left > 0.0f) {
            mp::Store<float>(base, block + offset, left);
        } else {
            // Example: 0.05 with a step of 0.03 leaves about 0.02; the next step would pass below
            // 0, so exactly 0 is stored and the id word is marked.
            mp::Store<float>(base, block + offset, 0.0f);
            mp::Store<uint32_t>(base, block + offset + 4, kMpTimerExpired);
        }
    }
    return true;
}

void MpRecordObjectOwner(X86Context& ctx, uint8_t* base) {
    const uint32_t holder = GuestArg(ctx, base, 0);
    const uint32_t player = holder ? mp::Word(base, holder) : 0;
    const uint32_t owner = mp::SwitchOn() ? Live(player) : 0;
    MpCurrentOwner = owner;
    // Stored even when the owner is 0, so that an object built at a reused address does not
    // inherit the owner of the previous one. The key is taken from ecx before the game routine
    // runs and can change it.
    MpOwnerMap()[ctx.ecx] = owner;
    sub_0x0023F7F0(ctx, base);
}

void MpApplyObjectOwner(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.esi;
    const uint32_t held = mp::Word(base, object + kHeldResource);
    const auto entry = MpOwnerMap().find(object);
    // The switch is not tested here: an owner recorded with the code off is 0, which Live turns
    // away below.
    if (entry == MpOwnerMap().end() || held == 0) return;
    const uint32_t owner = Live(entry->second);
    if (owner == 0) return;
    const uint32_t ownerIndex = mp::Word(base, owner + kMpPlayerIndex);
    if (ownerIndex == mp::Word(base, held + kResourceOwnerIndex)) return;
    // Two words in the guest frame receive the new pair: the resource at esp+32 and its second
    // word at esp+36.
    const uint32_t out = ctx.esp + 32;
    CallGuestFunction(ctx, base, &sub_0x0002E0E0, {out, 0, ownerIndex});
    const uint32_t made = mp::Word(base, out);
    // Nothing was made, so the object keeps the pair it already holds.
    if (made == 0) return;
    CallGuestFunction(ctx, base, &sub_0x000CD080, {held + kResourceLink}, made + kResourceLink);
    // The old second word is saved before it is overwritten and released last, once the new pair
    // is in place, so the object does not point at a released record during the exchange. The new
    // pair is not released here, as the object now holds it.
    const uint32_t old = mp::Word(base, object + kHeldSecond);
    mp::Store<uint32_t>(base, object + kHeldResource, made);
    mp::Store<uint32_t>(base, object + kHeldSecond, mp::Word(base, out + 4));
    if (old != 0) CallGuestFunction(ctx, base, &sub_0x00012350, {}, old);
}

// The recorded owner comes first. If it is missing or no longer live, the object's own player link
// is tried, and if that fails too the word at esp+8 keeps its value.
void MpOwnerPlayerIndex(X86Context& ctx, uint8_t* base) {
    const uint32_t object = mp::Word(base, ctx.esi);
    const auto entry = MpOwnerMap().find(object);
    if (entry != MpOwnerMap().end() && Live(entry->second) != 0) {
        mp::Store<uint32_t>(base, ctx.esp + 8, mp::Word(base, entry->second + kMpPlayerIndex));
        return;
    }
    if (object == 0 || !mp::SwitchOn()) return;
    const uint32_t record = mp::Word(base, object + kPlayerLinkRecord);
    // The link at +128 is followed only while its record exists and has a nonzero word at +4.
    if (record == 0 || mp::Word(base, record + 4) == 0) return;
    const uint32_t linked = Live(mp::Word(base, object + kPlayerLink));
    if (linked != 0) mp::Store<uint32_t>(base, ctx.esp + 8, mp::Word(base, linked + kMpPlayerIndex));
}

void MpRecordPlayerPad(X86Context& ctx, uint8_t* base) {
    const uint32_t player = Live(mp::Word(base, ctx.eax + 20));
    // Without a live player everything recorded earlier stays, including an older id for this same
    // object.
    if (player == 0) return;
    // The id word is kept rather than the player's address, so MpApplyPlayerPad can hand it out
    // without a liveness test.
    MpPadOwnerMap()[ctx.ecx] = mp::Word(base, player + kMpPlayerId);
    MpPadSlot = MpControllerPort(base, mp::Word(base, player + kMpPlayerControllerLink));
    MpPadPlayer = player;
}

void MpApplyPlayerPad(X86Context& ctx, uint8_t* base) {
    // The restore comes before the switch test, so a cleared link word is put back even if the
    // code has been turned off since.
    if (MpPadRestorePlayer != 0) {
        const uint32_t link = mp::Word(base, MpPadRestorePlayer + kMpPlayerControllerLink);
        // A word that is no longer 0 has been given a new value in the meantime, and that value is
        // kept.
        if (link != 0 && mp::Word(base, link + kMpControllerPort) == 0)
            mp::Store<int32_t>(base, link + kMpControllerPort, MpPadRestoreValue);
    }
    MpPadRestorePlayer = 0;
    if (!mp::SwitchOn()) return;
    const auto entry = MpPadOwnerMap().find(ctx.edi);
    if (entry != MpPadOwnerMap().end()) ctx.edx = entry->second;
}

void MpRecordSpawnedObject(X86Context& ctx, uint8_t* base) {
    if (!mp::SwitchOn() || ctx.eax == 0 || mp::Word(base, ctx.esp + kSpawnGate) == 0) return;
    const uint32_t creator = ctx.esi;
    const uint32_t spawned = CallGuestFunction(ctx, base, &sub_0x002CB460, {ctx.eax});
    ctx.eax = spawned;
    // Erasing on failure keeps MpTakeSpawnedObject from handing out an object left from an earlier
    // spawn by the same creator.
    if (spawned != 0) MpSpawnedObjectMap()[creator] = spawned;
    else MpSpawnedObjectMap().erase(creator);
}

uint32_t MpTakeSpawnedObject(uint32_t creator) {
    const auto entry = MpSpawnedObjectMap().find(creator);
    if (entry == MpSpawnedObjectMap().end()) return 0;
    const uint32_t spawned = entry->second;
    // The record goes before the holder is checked, so a stale one is dropped too and a second
    // call returns 0. The value is copied first because erasing invalidates the iterator.
    MpSpawnedObjectMap().erase(entry);
    const uint8_t* base = GuestMemoryBase;
    const uint32_t holder = mp::Word(base, creator + kSpawnHolder);
    return holder != 0 && mp::Word(base, holder) == spawned ? spawned : 0;
}

void MpSkipWhenExtendedA(X86Context& ctx, uint8_t* base) {
    if (mp::SwitchOn()) GuestReturnCdecl(ctx);
    else sub_0x0031C720(ctx, base);
}

bool MpFindPlayerPress(uint32_t firstIndex, int32_t buttonMask) {
    const uint8_t* base = GuestMemoryBase;
    for (uint32_t i = firstIndex; i < MpPlayerCount; ++i) {
        const uint32_t player = MpFindPlayer(i);
        // A gap in the indices does not end the search; later players are still tried.
        if (player == 0) continue;
        const uint32_t link = mp::Word(base, player + kMpPlayerControllerLink);
        if (link == 0) continue;
        // As unsigned, a port of -1 becomes 0xFFFFFFFF, so the single comparison below rejects
        // negative and too large ports alike.
        const uint32_t port = static_cast<uint32_t>(MpControllerPort(base, link));
        if (port >= kMpPorts) continue;
        // Example: port 2 has its button word at 0x5355A8 + 80, that is 0x5355F8. One shared bit
        // is enough, and without a match MpPressedPadSlot keeps its former value.
        if (mp::Word(base, kMpPadButtonWords + kMpPadRowSize * port) & static_cast<uint32_t>(buttonMask)) {
            MpPressedPadSlot = static_cast<int32_t>(port);
            return true;
        }
    }
    return false;
}

// These four stand in for whole game routines and so need an entry by guest address; the other
// hooks are called from inside routines.
TW_GUEST_FUNCTION(0x0022D250, MpCounterIncrement)
TW_GUEST_FUNCTION(0x0022D260, MpCounterDecrement)
TW_GUEST_FUNCTION(0x0023F7F0, MpRecordObjectOwner)
TW_GUEST_FUNCTION(0x0031C720, MpSkipWhenExtendedA)
