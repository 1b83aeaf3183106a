/*
 * Lets an object with room for one player's pair serve up to four by keeping the other pairs in a
 * map keyed by slot address and swapping one at a time into guest memory. MpPerPlayerSlotLoop does
 * this around whole runs of a routine. The restore and advance functions split the same swap into
 * steps of a guest loop: restore loads the first pair, and advance saves it and loads the next
 * until it returns false. MpCallAsSlotPlayer turns that loop's state into the player override,
 * which other wrappers use to pick a per-player variant or skip another player's objects.
 */
#include "multiplayer/mp_slots.h"

#include <algorithm>

#include "base/process_state.h"
#include "multiplayer/mp_guest.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/translated_routines.h"

int32_t MpPlayerOverride = -1;
uint32_t MpSlotObject = 0;
int32_t MpSlotPlayer = -1;

namespace {

constexpr uint32_t kPlayers = 4; // pairs per slot field
constexpr uint32_t kRunFlag = 1;

struct Pair {
    uint32_t player, held;
};
Pair ObjectPair(const uint8_t* base, uint32_t slot) {
    return {mp::Word(base, slot), mp::Word(base, slot + 4)};
}
void SetObjectPair(uint8_t* base, uint32_t slot, Pair pair) {
    mp::Store<uint32_t>(base, slot, pair.player);
    mp::Store<uint32_t>(base, slot + 4, pair.held);
}
// Both words must be 0: a pair without a player can still carry a held object that has to be
// released.
bool Empty(const uint32_t (&pair)[2]) {
    return pair[0] == 0 && pair[1] == 0;
}
// Saved pair k into the object's slot; the saved pair emptied.
void PutIn(uint8_t* base, uint32_t slot, MpSlotPairs& entry, uint32_t k) {
    SetObjectPair(base, slot, {entry.pairs[k][0], entry.pairs[k][1]});
    // A pair is either in the object or in the map, not in both, so its held object is not
    // released twice. The slot must be empty before the call, as its old content is overwritten
    // without a release.
    entry.pairs[k][0] = entry.pairs[k][1] = 0;
}
// The object's pair saved as pair k; the object's slot zeroed.
void TakeOut(uint8_t* base, uint32_t slot, MpSlotPairs& entry, uint32_t k) {
    const Pair pair = ObjectPair(base, slot);
    entry.pairs[k][0] = pair.player;
    entry.pairs[k][1] = pair.held;
    SetObjectPair(base, slot, {0, 0});
}

uint32_t Flags(const uint8_t* base, uint32_t object) {
    return mp::Word(base, object + kMpSlotFlags);
}
void SetRunFlag(uint8_t* base, uint32_t object, bool set) {
    const uint32_t flags = Flags(base, object);
    mp::Store<uint32_t>(base, object + kMpSlotFlags, set ? flags | kRunFlag : flags & ~kRunFlag);
}

// The game's release routines on a fresh context: one use (0x12350), one
// weak reference (0x12070), ecx = the record.
void ReleaseUse(const X86Context& ctx, uint8_t* base, uint32_t record) {
    CallGuestFunction(ctx, base, &sub_0x00012350, {}, record);
}
void ReleaseWeak(const X86Context& ctx, uint8_t* base, uint32_t record) {
    CallGuestFunction(ctx, base, &sub_0x00012070, {}, record);
}

// Players the +56 loop and the per-player loop serve: a saved pair or a
// live player of that index.
bool Served(const MpSlotPairs& entry, uint32_t k) {
    return !Empty(entry.pairs[k]) || MpFindPlayer(k) != 0;
}

uint32_t LoopPlayers() {
    // Caps the loops at the four pairs an entry has: with 6 players the result is 4.
    return std::min(MpPlayerCount, kPlayers);
}

} // namespace

MpSlotPairs& MpPerPlayerSlots(X86Context& ctx, uint8_t* base, uint32_t slot) {
    MpSlotPairs& entry = MpSlotPairMap()[slot];
    const Pair pair = ObjectPair(base, slot);
    if (pair.player == 0 && pair.held == 0) return entry;
    const uint32_t index = mp::Word(base, pair.player + kMpPlayerIndex);
    // The index test protects the four-element array, and the Empty test keeps a saved pair, with
    // its held object, from being overwritten. A live player of index 2 moves into pair 2 if that
    // is free; one of index 5 is dropped.
    if (MpIsLivePlayer(pair.player) && index < kPlayers && Empty(entry.pairs[index])) {
        TakeOut(base, slot, entry, index);
        return entry;
    }
    // Zeroed before the release, so a re-entering routine does not find the pair and release it
    // again.
    SetObjectPair(base, slot, {0, 0});
    if (pair.held != 0) ReleaseWeak(ctx, base, pair.held);
    return MpSlotPairMap()[slot]; // found again: the release may have changed the map
}

bool MpIsForeignObject(X86Context& ctx, uint8_t* base, bool strict) {
    if (MpPlayerOverride < 0) return false;
    const uint32_t object = GuestArg(ctx, base, 0);
    bool foreign;
    // With override 1, a live player of index 1 is served, while index 0 and any non-player are
    // foreign. With override 0, a non-player is foreign only when strict, so in the lax case it is
    // handled once, in player 0's run.
    if (MpIsLivePlayer(object))
        foreign = mp::Word(base, object + kMpPlayerIndex) != static_cast<uint32_t>(MpPlayerOverride);
    else foreign = strict || MpPlayerOverride != 0;
    if (!foreign) return false;
    const uint32_t held = GuestArg(ctx, base, 1);
    if (held != 0) ReleaseUse(ctx, base, held);
    // This completes the guest call, so a caller that gets true must not run the game routine as
    // well.
    GuestReturnCdecl(ctx);
    return true;
}

void MpReleasePlayerSlots(X86Context& ctx, uint8_t* base, uint32_t slot) {
    MpObjectMap<MpSlotPairs>& map = MpSlotPairMap();
    // Uses find so that a slot without saved pairs gets no entry. The pair now in the object
    // itself is not touched.
    const auto entry = map.find(slot);
    if (entry == map.end()) return;
    // Copied out and erased before the releases run: they may re-enter.
    const MpSlotPairs pairs = entry->second;
    map.erase(entry);
    for (const auto& pair : pairs.pairs)
        if (pair[1] != 0) ReleaseWeak(ctx, base, pair[1]);
}

void MpCallWithPlayerOverride(X86Context& ctx, uint8_t* base) {
    if (MpPlayerOverride < 0) {
        sub_0x00091F90(ctx, base);
        return;
    }
    const uint32_t first = GuestArg(ctx, base, 0);
    // The caller's second argument is replaced by the override. The call runs on its own context,
    // so eax and the return are then set by hand.
    CallGuestFunction(ctx, base, &sub_0x00091D30, {first, static_cast<uint32_t>(MpPlayerOverride)}, ctx.ecx);
    ctx.eax = first;
    GuestReturnStdcall(ctx, 2);
}

void MpSkipForeignObjectA(X86Context& ctx, uint8_t* base) {
    if (!MpIsForeignObject(ctx, base, true)) sub_0x00199DC0(ctx, base);
}

void MpSkipForeignObjectB(X86Context& ctx, uint8_t* base) {
    if (!MpIsForeignObject(ctx, base, false)) sub_0x00199F30(ctx, base);
}

void MpPerPlayerSlotLoop(X86Context& ctx, uint8_t* base) {
    if (!mp::SwitchOn()) {
        sub_0x0019A420(ctx, base);
        return;
    }
    const uint32_t object = ctx.ecx, slot = object + kMpSlotA;
    // Moves the object's current pair into the map, leaving the slot empty for the first PutIn,
    // and forgets the results of the previous loop.
    MpPerPlayerSlots(ctx, base, slot).mask = 0;
    const uint32_t esp = ctx.esp, argument = mp::Word(base, esp + 4);
    for (uint32_t k = 0; k < LoopPlayers(); ++k) {
        if (!Served(MpSlotPairMap()[slot], k)) continue;
        ctx.esp = esp;
        ctx.ecx = object;
        mp::Store<uint32_t>(base, esp + 4, argument);
        // Cleared before each run, so the bit found afterwards is this run's own result and not
        // that of the player before.
        SetRunFlag(base, object, false);
        PutIn(base, slot, MpSlotPairMap()[slot], k);
        MpPlayerOverride = static_cast<int32_t>(k);
        sub_0x0019A420(ctx, base);
        MpPlayerOverride = -1;
        MpSlotPairs& entry = MpSlotPairMap()[slot]; // found again after the run
        // Whatever the run left in the slot, even a new or emptied pair, becomes player k's saved
        // pair.
        TakeOut(base, slot, entry, k);
        if (Flags(base, object) & kRunFlag) entry.mask |= 1u << k;
    }
    // Runs for players 0 and 2 that set the bit give mask 0b101, so the object ends up flagged; a
    // mask of 0 clears the bit.
    SetRunFlag(base, object, MpSlotPairMap()[slot].mask != 0);
    // Set outright rather than left to the last run, because the loop may have served nobody.
    ctx.esp = esp + 8;
}

void MpReleasePlayerSlotsThenA(X86Context& ctx, uint8_t* base) {
    // Done before the game routine, while ecx still holds the object. The switch is not tested,
    // since pairs saved earlier still carry held objects.
    MpReleasePlayerSlots(ctx, base, ctx.ecx + kMpSlotA);
    sub_0x0019A180(ctx, base);
}

void MpReleasePlayerSlotsThenB(X86Context& ctx, uint8_t* base) {
    MpReleasePlayerSlots(ctx, base, ctx.ecx + kMpSlotB);
    sub_0x001FBD60(ctx, base);
}

void MpCallAsSlotPlayer(X86Context& ctx, uint8_t* base) {
    if (ctx.ecx == MpSlotObject) MpPlayerOverride = MpSlotPlayer;
    sub_0x001FB940(ctx, base);
    MpPlayerOverride = -1;
}

void MpRestoreNextPlayerSlot(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.esi;
    // While this object is looping, its slot holds the current player's pair; a second restore
    // would file that pair away and start over.
    if (!mp::SwitchOn() || object == MpSlotObject) return;
    const uint32_t slot = object + kMpSlotA;
    MpSlotPairs& entry = MpPerPlayerSlots(ctx, base, slot);
    // A clear bit means that no player's result is outstanding, so an older mask must not bring it
    // back.
    if (!(Flags(base, object) & kRunFlag)) entry.mask = 0;
    for (uint32_t k = 0; k < LoopPlayers(); ++k) {
        if (Empty(entry.pairs[k])) continue;
        PutIn(base, slot, entry, k);
        // Gives the object this player's own result: mask 0b100 sets the bit for k = 2 and clears
        // it for the others.
        SetRunFlag(base, object, (entry.mask >> k) & 1);
        MpSlotObject = object;
        MpSlotPlayer = static_cast<int32_t>(k);
        return;
    }
}

bool MpAdvancePlayerSlot(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.esi;
    // The second test matters when esi is 0, which would otherwise match the idle value of
    // MpSlotObject.
    if (object != MpSlotObject || MpSlotObject == 0) return false;
    const uint32_t slot = object + kMpSlotA;
    MpSlotPairs& entry = MpSlotPairMap()[slot];
    const uint32_t current = static_cast<uint32_t>(MpSlotPlayer);
    // Saved back before the search, which leaves the slot empty for the next pair or for the end
    // of the loop. With pairs for 0, 1 and 3, restore loads 0 and the steps load 1, then 3, then
    // return false.
    if (current < kPlayers) TakeOut(base, slot, entry, current);
    for (uint32_t k = current + 1; k < kPlayers; ++k) {
        if (Empty(entry.pairs[k])) continue;
        PutIn(base, slot, entry, k);
        SetRunFlag(base, object, (entry.mask >> k) & 1);
        MpSlotPlayer = static_cast<int32_t>(k);
        return true;
    }
    SetRunFlag(base, object, entry.mask != 0);
    MpSlotObject = 0;
    MpSlotPlayer = -1;
    return false;
}

void MpRestorePlayerSlotB(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.esi;
    if (!mp::SwitchOn() || object == MpSlotObject) return;
    const uint32_t slot = object + kMpSlotB;
    MpSlotPairs& entry = MpPerPlayerSlots(ctx, base, slot);
    for (uint32_t k = 0; k < LoopPlayers(); ++k) {
        if (!Served(entry, k)) continue;
        // May load an empty pair: a live player with nothing saved is served too, unlike in the
        // +72 loop.
        PutIn(base, slot, entry, k);
        MpSlotObject = object;
        MpSlotPlayer = static_cast<int32_t>(k);
        return;
    }
}

bool MpAdvancePlayerSlotB(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.esi;
    if (object != MpSlotObject || MpSlotObject == 0) return false;
    const uint32_t slot = object + kMpSlotB;
    const uint32_t current = static_cast<uint32_t>(MpSlotPlayer);
    if (current < kPlayers) TakeOut(base, slot, MpSlotPairMap()[slot], current);
    uint32_t next = current + 1;
    while (next < LoopPlayers() && !Served(MpSlotPairMap()[slot], next)) ++next;
    if (next >= LoopPlayers()) {
        MpSlotObject = 0;
        MpSlotPlayer = -1;
        return false;
    }
    const uint32_t held = mp::Word(base, ctx.esp + 28);
    // Both words are cleared before the release, so the next pass starts with an empty pair and a
    // re-entry cannot find the held object there. When no player is left, the function has already
    // returned and they stay as they were.
    mp::Store<uint32_t>(base, ctx.esp + 24, 0);
    mp::Store<uint32_t>(base, ctx.esp + 28, 0);
    if (held != 0) ReleaseUse(ctx, base, held);
    PutIn(base, slot, MpSlotPairMap()[slot], next); // found again after the release
    MpSlotPlayer = static_cast<int32_t>(next);
    ctx.eax = mp::Word(base, object + kMpSlotReturnWord);
    return true;
}

TW_GUEST_FUNCTION(0x00091F90, MpCallWithPlayerOverride)
TW_GUEST_FUNCTION(0x00199DC0, MpSkipForeignObjectA)
TW_GUEST_FUNCTION(0x00199F30, MpSkipForeignObjectB)
TW_GUEST_FUNCTION(0x0019A420, MpPerPlayerSlotLoop)
TW_GUEST_FUNCTION(0x0019A180, MpReleasePlayerSlotsThenA)
TW_GUEST_FUNCTION(0x001FBD60, MpReleasePlayerSlotsThenB)
TW_GUEST_FUNCTION(0x001FB940, MpCallAsSlotPlayer)
