/*
 * Keeps up to four players going in guest memory, with per-player state in arrays indexed by
 * player. Knock-outs pass through three steps: MpKnockOutPlayer marks a player down,
 * MpStepKnockOutTimer counts the time and raises a request, and the next UpdateExtendedMultiplayer
 * takes the request and respawns. A separate path repeats one object's effect for each player:
 * MpSetFocusPlayer aims it at the first, then MpPerPlayerEffect is called after each run until it
 * returns false. Both paths read the guest through links that may be 0, and these are tested
 * before they are followed.
 */
#include "multiplayer/extended_multiplayer.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/process_state.h"
#include "multiplayer/mp_guest.h"
#include "multiplayer/mp_objects.h"
#include "multiplayer/mp_players.h"
#include "multiplayer/mp_stats.h"
#include "multiplayer/mp_viewports.h"
#include "patches/pause_menu_player.h"
#include "patches/player_slot_hooks.h"
#include "runtime/guest_call.h"
#include "runtime/translated_routines.h"

// Advances once per update while the switch is on; used to tell the age of effect entries.
uint32_t MpFrameCounter = 0;
MpFocusState MpFocus;
// 1 from the knock-out until the timer reaches kMpDownTime.
uint8_t MpDownFlags[4] = {};
float MpDownTimers[4] = {};
// Set to 1 when a player's down time is over; the next update clears it.
uint8_t MpRespawnRequests[4] = {};
uint8_t MpPlayerToggles[4] = {};
// The guest address of the player each toggle belongs to, so that a new player at the same index
// does not inherit it.
uint32_t MpToggleOwners[4] = {};

namespace {

constexpr uint32_t kPlayers = 4;
constexpr uint32_t kModePlaying = 3;
constexpr uint32_t kStateObject = 48; // state link +48: the state object
constexpr uint32_t kStateKind = 16;   // state object +16: the state kind
constexpr uint32_t kKnockOutByte = 36;
constexpr uint32_t kLinkedObject = 12; // link +588: +12 the linked object
constexpr uint32_t kLinkedGuard = 16;  // ... +16 an object whose +4 is not 0 while it holds
constexpr uint32_t kLinkedObjectFlags = 48;
constexpr uint32_t kSecondLinkObject = 40; // link +572: +40 an object whose +28 is 0 while it may act
constexpr uint32_t kClassSlot2 = 8;
constexpr uint32_t kStatCounter = 40;
constexpr uint32_t kGameStatRecords = kMpStatTable + kMpStatRecordsOffset;

// The arrays here have four places, so the game's count is capped before it serves as a loop
// bound.
uint32_t PlayersUpTo4() {
    return MpPlayerCount < kPlayers ? MpPlayerCount : kPlayers;
}

// The player's state kind, or nothing when its state link or the link's
// state object is missing.
bool StateKind(const uint8_t* base, uint32_t player, int32_t* kind) {
    // On failure `kind` is left alone, which is why callers preset it to kMpNoState.
    const uint32_t link = mp::Word(base, player + kMpPlayerStateLink);
    if (link == 0) return false;
    const uint32_t state = mp::Word(base, link + kStateObject);
    if (state == 0) return false;
    *kind = mp::Load<int32_t>(base, state + kStateKind);
    return true;
}

bool StageFlagged(const uint8_t* base) {
    const uint32_t row = kMpStageTable + kMpStageRowSize * mp::Word(base, kMpStageIndexWord);
    return (mp::Load<uint8_t>(base, row) & kMpStageFlag) != 0;
}

void ReleaseUse(const X86Context& ctx, uint8_t* base, uint32_t record) {
    CallGuestFunction(ctx, base, &sub_0x00012350, {}, record);
}

void ExpireEffectEntries(const X86Context& ctx, uint8_t* base) {
    MpObjectMap<MpEffectEntry>& map = MpEffectEntryMap();
    if (map.empty()) return;
    // With the guard word at 0 the entries are dropped without calling ReleaseUse on their
    // records.
    if (mp::Word(base, kMpEffectGuardWord) == 0) {
        map.clear();
        return;
    }
    // The expired keys first: a release may re-enter and change the map.
    std::vector<uint32_t> expired;
    // An entry stamped in frame 10 stays in frame 11 and expires in frame 12. The unsigned
    // difference also holds when the counter wraps: stamp 0xFFFFFFFF against counter 1 gives 2.
    for (const auto& [key, entry] : map)
        if (MpFrameCounter - entry.stamp >= 2) expired.push_back(key);
    for (uint32_t key : expired) {
        for (uint32_t s = 0; s < kPlayers; ++s) {
            // Looked up again for each slot, because a release may have erased the entry or moved
            // the map's contents.
            const auto entry = map.find(key);
            if (entry == map.end()) break;
            // The slot is emptied before the release, so a re-entrant call cannot find the record
            // there and release it twice.
            const uint32_t record = std::exchange(entry->second.slots[s], MpEffectSlot {}).record;
            if (record != 0) ReleaseUse(ctx, base, record);
        }
        map.erase(key);
    }
}

// Works in two passes: first each player's button may flip that player's own toggle, then the
// combined result is written to all players' linked objects. One toggle that is on is enough to
// set the flags for everyone.
void UpdateToggles(uint8_t* base) {
    const bool running = MpPlayRunning(base);
    const uint32_t players = PlayersUpTo4();
    for (uint32_t i = 0; i < players; ++i) {
        const uint32_t player = MpFindPlayer(i);
        if (player != MpToggleOwners[i]) {
            MpToggleOwners[i] = player;
            MpPlayerToggles[i] = 0;
        }
        // Comes after the owner check, so a change of player resets the toggle even while play is
        // not running.
        if (player == 0 || !running) continue;
        const uint32_t link = mp::Word(base, player + kMpPlayerControllerLink);
        if (link == 0) continue;
        const uint32_t port = static_cast<uint32_t>(MpControllerPort(base, link));
        // The port was cast to unsigned, so a negative one becomes a large number and this single
        // comparison refuses it too.
        if (port >= kMpPorts) continue;
        // Flips on each update that finds the bit set; a bit seen in two updates running turns the
        // toggle back.
        if (mp::Word(base, kMpPadButtonWords + kMpPadRowSize * port) & kMpToggleButton) MpPlayerToggles[i] ^= 1;
    }
    bool any = false;
    for (uint32_t i = 0; i < players; ++i) any = any || MpPlayerToggles[i] != 0;
    for (uint32_t i = 0; i < players; ++i) {
        const uint32_t player = MpFindPlayer(i);
        if (player == 0) continue;
        const uint32_t link = mp::Word(base, player + kMpPlayerLinkedObjectLink);
        if (link == 0) continue;
        const uint32_t guard = mp::Word(base, link + kLinkedGuard);
        if (guard == 0 || mp::Word(base, guard + 4) == 0) continue;
        const uint32_t linked = mp::Word(base, link + kLinkedObject);
        if (linked == 0) continue;
        const uint32_t flags = mp::Word(base, linked + kLinkedObjectFlags);
        // Only the kMpLinkedFlags bits change, and other bits keep their value. The store is
        // skipped when nothing differs.
        const uint32_t wanted = (flags & ~kMpLinkedFlags) | (any ? kMpLinkedFlags : 0);
        if (wanted != flags) mp::Store<uint32_t>(base, linked + kLinkedObjectFlags, wanted);
    }
}

// The request is already cleared when this runs, so an early return drops it instead of trying
// again in the next frame.
void Respawn(const X86Context& ctx, uint8_t* base, uint32_t i) {
    const uint32_t player = MpFindPlayer(i);
    int32_t kind = kMpNoState;
    // The player must still be in the knocked-out state; one who has left it by other means is not
    // moved.
    if (player == 0 || !StateKind(base, player, &kind) || kind != static_cast<int32_t>(kMpKnockedOutState)) return;
    const uint32_t state = mp::Word(base, kMpGameStateWord);
    if (!MpPlayRunning(base) || state == 0) return;
    const uint32_t id = mp::Word(base, player + kMpPlayerId);
    // The first word of the game state picks the record. Players with a non-zero id use a second
    // run of records, kMpOtherPlayersRecords further on.
    const uint32_t number = mp::Word(base, state) + (id != 0 ? kMpOtherPlayersRecords : 0);
    const uint32_t record = state + kMpRespawnRecords + kMpRespawnRecordSize * number;
    // Only the position goes through MpExtraPlayerAnchor; the third argument below stays at
    // `record` + 12 whatever comes back.
    const uint32_t position = MpExtraPlayerAnchor(i, record);
    CallGuestFunction(ctx, base, &sub_0x000A45B0, {id, position, record + 12});
    const uint32_t message = CallGuestFunction(ctx, base, &sub_0x0004F6F0, {kMpMessageSize});
    // Without a usable block the message is left out, but the respawn has been made and the
    // statistic below is still counted.
    if (message != 0 && mp::GuestRangeValid(message, kMpMessageSize)) {
        // Cleared first, so that the fields not set below read as 0.
        std::memset(base + message, 0, kMpMessageSize);
        mp::Store<uint32_t>(base, message, kMpMessageClass);
        mp::Store<uint16_t>(base, message + 4, kMpRespawnMessage);
        const uint32_t classTable = mp::Word(base, player);
        // A slot naming no function is refused (logged), the stack kept.
        CallGuestAddress(ctx, base, mp::Word(base, classTable + kClassSlot2), {message}, player);
    }
    // Players 0 and 1 count in the game's own table, 2 and 3 in the extra block as its records 0
    // and 1: for i = 3 that is record 3 - 2 = 1.
    const uint32_t block = i < 2 ? kGameStatRecords : MpEnsureExtraStatBlock();
    if (block == 0) return;
    const uint32_t stats = block + kMpStatRecordSize * (i < 2 ? i : i - 2);
    CallGuestFunction(ctx, base, &sub_0x0022D3C0, {}, stats + kStatCounter);
}

void CallPlayersOnFlaggedStage(const X86Context& ctx, uint8_t* base) {
    if (!MpPlayRunning(base) || !StageFlagged(base) || MpPlayerCount == 0) return;
    // The bound is read anew each round, since the guest call in the loop may change the player
    // count.
    for (uint32_t i = 0; i < PlayersUpTo4(); ++i) {
        const uint32_t player = MpFindPlayer(i);
        int32_t kind = kMpNoState;
        if (player == 0 || !StateKind(base, player, &kind)) continue;
        // The down flag is tested besides the state kind, so a player whose down time is still
        // running is passed over whatever the state says.
        if (kind == kMpNoState || kind == static_cast<int32_t>(kMpKnockedOutState) || MpDownFlags[i] != 0) continue;
        const uint32_t link = mp::Word(base, player + kMpPlayerSecondLink);
        if (link == 0) continue;
        const uint32_t object = mp::Word(base, link + kSecondLinkObject);
        if (object == 0 || mp::Word(base, object + 28) != 0) continue;
        CallGuestFunction(ctx, base, &sub_0x000A4700, {mp::Word(base, player + kMpPlayerId)});
    }
}

// The player of state object `stateObject` and its index, when the index is
// at most 3.
bool KnockOutPlayer(const uint8_t* base, uint32_t stateObject, uint32_t* index) {
    // The index comes from guest memory and is used on the four-place arrays, hence the bound in
    // the result. Callers must not use `index` when this returns false.
    const uint32_t player = mp::Word(base, stateObject + 4);
    if (player == 0) return false;
    *index = mp::Word(base, player + kMpPlayerIndex);
    return *index < kPlayers;
}

void CopyPosition(uint8_t* base, uint32_t to, uint32_t player) {
    // Copied as three raw words, 12 bytes in all, so the bit patterns stay exactly as they are.
    for (uint32_t k = 0; k < 3; ++k)
        mp::Store<uint32_t>(base, to + 4 * k, mp::Word(base, player + kMpPlayerPosition + 4 * k));
}

} // namespace

bool MpPlayRunning(const uint8_t* base) {
    const uint32_t mode = mp::Word(base, kMpModeRecordWord);
    return mode != 0 && mp::Word(base, mode + 8) == kModePlaying && mp::Word(base, mode + 12) == 0;
}

void UpdateExtendedMultiplayer(X86Context& ctx, uint8_t* base) {
    // With the switch off the frame counter stands still as well, so effect entries do not age.
    if (!mp::SwitchOn()) return;
    // Advanced before the expiry test, which measures ages against the new frame.
    ++MpFrameCounter;
    ExpireEffectEntries(ctx, base);
    UpdateToggles(base);
    // Covers all four places and not just the present players, so a request left at a higher index
    // is cleared too.
    for (uint32_t i = 0; i < kPlayers; ++i) {
        if (MpRespawnRequests[i] != 1) continue;
        // Cleared before the call, so a request raised during the respawn is kept for the next
        // update.
        MpRespawnRequests[i] = 0;
        Respawn(ctx, base, i);
    }
    CallPlayersOnFlaggedStage(ctx, base);
}

void MpSetFocusPlayer(uint32_t object, uint32_t aimPosition) {
    // An object already in focus is refused: starting again would overwrite the saved aim with a
    // player's position, and the original could not be restored.
    if (!mp::SwitchOn() || object == MpFocus.object || MpPlayerCount == 0) return;
    uint8_t* base = GuestMemoryBase;
    for (uint32_t f = 0; f < PlayersUpTo4(); ++f) {
        const uint32_t player = MpFindPlayer(f);
        if (player == 0) continue;
        // The object's own aim, put back by MpPerPlayerEffect after the last player. When no
        // player is found, neither the focus nor the aim is changed.
        for (uint32_t k = 0; k < 12; ++k) MpFocus.savedAim[k] = mp::Load<uint8_t>(base, aimPosition + k);
        MpFocus.object = object;
        MpFocus.firstPlayer = MpFocus.currentPlayer = static_cast<int32_t>(f);
        CopyPosition(base, aimPosition, player);
        return;
    }
}

// Takes the result of the run just made and prepares the next; true asks the caller to run the
// effect again. With players 0, 1 and 2, the first call keeps player 0's result and aims at 1, the
// second stores slot 1 and aims at 2, and the third stores slot 2, restores aim and result, and
// returns false.
bool MpPerPlayerEffect(X86Context& ctx, uint32_t object, uint32_t aimPosition, uint32_t resultPair) {
    if (object == 0 || object != MpFocus.object) return false;
    uint8_t* base = GuestMemoryBase;
    MpEffectEntry& entry = MpEffectEntryMap()[object];
    const uint32_t result[2] = {mp::Word(base, resultPair), mp::Word(base, resultPair + 4)};
    const uint32_t current = static_cast<uint32_t>(MpFocus.currentPlayer);
    // The first player's result is held in the focus, because it goes back into the object's own
    // pair at the end. The other players' results live in the entry's slots.
    if (MpFocus.currentPlayer == MpFocus.firstPlayer) {
        MpFocus.firstResult[0] = result[0];
        MpFocus.firstResult[1] = result[1];
    } else if (current < kPlayers) {
        // Nothing is lost by overwriting: the slot was emptied and its old record released before
        // this player's run.
        entry.slots[current] = {result[0], result[1]};
    }
    // The pair was read above, so it can be cleared here; the next player's run then starts
    // without the previous player's result.
    mp::Store<uint32_t>(base, resultPair, 0);
    mp::Store<uint32_t>(base, resultPair + 4, 0);
    // Renewed on each pass, so an entry lasts as long as its effect keeps running and expires two
    // frames after it stops.
    entry.stamp = MpFrameCounter;
    for (uint32_t i = current + 1; i < PlayersUpTo4(); ++i) {
        const uint32_t player = MpFindPlayer(i);
        if (player == 0) continue;
        const uint32_t record = std::exchange(entry.slots[i], MpEffectSlot {}).record;
        // Nothing of the entry is touched after the release: it may re-enter.
        if (record != 0) ReleaseUse(ctx, base, record);
        CopyPosition(base, aimPosition, player);
        MpFocus.currentPlayer = static_cast<int32_t>(i);
        return true;
    }
    // No further player: the saved aim and the first player's result return to the object, which
    // then looks as if only one run had been made.
    for (uint32_t k = 0; k < 12; ++k) mp::Store<uint8_t>(base, aimPosition + k, MpFocus.savedAim[k]);
    mp::Store<uint32_t>(base, resultPair, MpFocus.firstResult[0]);
    mp::Store<uint32_t>(base, resultPair + 4, MpFocus.firstResult[1]);
    MpFocus.firstResult[0] = MpFocus.firstResult[1] = 0;
    // Ends the repeat; without this MpSetFocusPlayer would refuse the same object next time.
    MpFocus.object = 0;
    MpFocus.currentPlayer = -1;
    return false;
}

bool MpRepeatPlacesOf(const uint8_t* base, uint32_t routine, uint32_t object, MpRepeatPlaces* places) {
    struct Layout {
        uint32_t routine, holderBack, aimOffset, resultBack;
    };
    static constexpr Layout kLayouts[] = {
        {0x000D7DB0, 48, 336, 12}, {0x000D8460, 48, 336, 12}, {0x000D8AF0, 48, 336, 12}, {0x000E3690, 60, 404, 20}};
    // For routine 0x000E3690 and object 0x1000, the word at 0x1000 - 60 = 0xFC4 plus 404 is the
    // aim position, and the result pair lies at 0x1000 - 20 = 0xFEC. An unlisted routine gives
    // false and leaves `places` alone.
    for (const Layout& l : kLayouts) {
        if (l.routine != routine) continue;
        places->aimPosition = mp::Word(base, object - l.holderBack) + l.aimOffset;
        places->resultPair = object - l.resultBack;
        return true;
    }
    return false;
}

bool MpKnockOutPlayer(uint32_t stateObject) {
    uint8_t* base = GuestMemoryBase;
    uint32_t i = 0;
    if (!mp::SwitchOn() || !KnockOutPlayer(base, stateObject, &i) || mp::Word(base, kMpStageWord) == kMpNoKnockOutStage)
        return false;
    mp::Store<uint8_t>(base, stateObject + kKnockOutByte, 1);
    // A second knock-out while the player is down starts the time again from zero.
    MpDownTimers[i] = 0.0f;
    MpDownFlags[i] = 1;
    return true;
}

void MpStepKnockOutTimer(uint32_t stateObject, float step) {
    const uint8_t* base = GuestMemoryBase;
    uint32_t i = 0;
    // Only a marked player's time advances, and only while play runs, so a pause does not shorten
    // the down time.
    if (!mp::SwitchOn() || !KnockOutPlayer(base, stateObject, &i) || MpDownFlags[i] != 1 || !MpPlayRunning(base))
        return;
    MpDownTimers[i] += step;
    if (MpDownTimers[i] >= kMpDownTime) {
        // Clearing the flag makes later steps return early, so one knock-out raises one request.
        MpDownFlags[i] = 0;
        MpRespawnRequests[i] = 1;
    }
}

// Only hands over two callbacks; the per-frame work depends on UpdateExtendedMultiplayer being
// called.
void InstallExtendedMultiplayer() {
    SetSpawnedObjectSource(&MpTakeSpawnedObject);
    SetMpAnyPlayerPressed(&MpFindPlayerPress);
}
