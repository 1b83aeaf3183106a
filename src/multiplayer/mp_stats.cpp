/*
 * Keeps stat records for players of index 2 and 3 in a separate guest heap block, laid out as two
 * consecutive records of the game's size. The lookup wrapper returns addresses inside that block,
 * so guest code can use them like the game's own records. The reset and init hooks give them start
 * values, another hook spreads counter gains to the other players, and MpGetPlayerStats copies
 * values out for host code. The block is made on first need and keeps its address, and the
 * functions check for its absence.
 */
#include "multiplayer/mp_stats.h"

#include <cstring>

#include "base/process_state.h"
#include "multiplayer/mp_guest.h"
#include "multiplayer/mp_players.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/translated_routines.h"

namespace {

constexpr uint32_t kExtraRecords = 2;
constexpr uint32_t kBlockSize = kExtraRecords * kMpStatRecordSize;
// Status bits of the x86 flags register: carry is bit 0 and overflow bit 11; below, zero is bit 6
// and parity bit 2.
constexpr uint32_t kEflagsCarryOverflow = 0x801;
constexpr uint32_t kEflagsZeroParity = 0x44;
constexpr uint8_t kStageCounterAFlag = 0x08;

// The character record classes the character value is read through, and the
// second records' classes that carry none.
constexpr uint32_t kCharacterRecordClass = 0x0044B5A4;
constexpr uint32_t kNoCharacterClasses[] = {0x004737AC, 0x004737F0, 0x0047413C};

uint32_t gExtraStatBlock = 0;

// The block, made (zero-filled) on first use; 0 when the heap has no room.
uint32_t EnsureBlock() {
    if (gExtraStatBlock) return gExtraStatBlock;
    void* block = GuestHeap::Alloc(kBlockSize);
    // The global stays 0 on failure, so a later call tries the allocation again.
    if (!block) return 0;
    std::memset(block, 0, kBlockSize);
    gExtraStatBlock = HostToGuest(block);
    return gExtraStatBlock;
}

uint32_t ExtraRecord(uint32_t block, uint32_t index) {
    // Index 2 is at the start of the block and index 3 one record further. A smaller index would
    // wrap below the block.
    return block + kMpStatRecordSize * (index - 2);
}

uint32_t GameRecord(uint32_t index) {
    return kMpStatTable + kMpStatRecordsOffset + kMpStatRecordSize * index;
}

// Counter A's start on the current stage: 50 when its row in the stage table
// is flagged, else 0.
uint32_t CounterAStart(const uint8_t* base) {
    const uint32_t row = kMpStageTable + kMpStageRowSize * mp::Word(base, kMpStageIndexWord);
    return (mp::Load<uint8_t>(base, row) & kStageCounterAFlag) ? kMpStatCounterAStart : 0;
}

void ZeroBytes(uint8_t* base, uint32_t address, uint32_t size) {
    // Writes to guest memory directly, so the whole range is checked first; an invalid range is
    // skipped entirely, not cut short.
    if (mp::GuestRangeValid(address, size)) std::memset(base + address, 0, size);
}

void AddClamped(uint8_t* base, uint32_t record, int32_t gain) {
    // Summed in 64 bits so that a large gain cannot overflow. From 1000 up the value wraps: 995
    // plus 10 is stored as 5. A negative sum becomes 0.
    int64_t sum = int64_t(mp::Load<int32_t>(base, record + kMpStatCounterA)) + gain;
    if (sum >= 1000) sum %= 1000;
    if (sum < 0) sum = 0;
    mp::Store<uint32_t>(base, record + kMpStatCounterA, static_cast<uint32_t>(sum));
}

} // namespace

uint32_t MpExtraStatBlock() {
    return gExtraStatBlock;
}

uint32_t MpEnsureExtraStatBlock() {
    return EnsureBlock();
}

void MpPlayerStatRecord(X86Context& ctx, uint8_t* base) {
    const int32_t index = static_cast<int32_t>(GuestArg(ctx, base, 0));
    // Only the game's own table is extended. Another table, or an index of 4 or more, takes the
    // plain address calculation below.
    if (mp::SwitchOn() && ctx.ecx == kMpStatTable && (index == 2 || index == 3)) {
        const uint32_t block = EnsureBlock();
        ctx.eax = block ? ExtraRecord(block, static_cast<uint32_t>(index)) : 0;
    } else if (index >= 0) {
        const int64_t offset = int64_t(kMpStatRecordSize) * index;
        ctx.eax = ctx.ecx + kMpStatRecordsOffset + static_cast<uint32_t>(offset);
        // Reproduces the flags of a signed 32-bit multiplication: carry and overflow are set when
        // the product does not fit.
        ctx.eflagsStatus = offset > INT32_MAX ? kEflagsCarryOverflow : 0;
    } else {
        ctx.eax = 0;
        ctx.eflagsStatus = kEflagsZeroParity;
    }
    GuestReturnStdcall(ctx, 1);
}
TW_GUEST_FUNCTION(0x00173AF0, MpPlayerStatRecord)

void MpResetPlayerStats(X86Context& ctx, uint8_t* base) {
    // Read first, because the game routine may change ecx.
    const uint32_t table = ctx.ecx;
    sub_0x00173B30(ctx, base);
    if (!mp::SwitchOn() || table != kMpStatTable) return;
    const uint32_t block = EnsureBlock();
    if (!block) return;
    const uint32_t start = CounterAStart(base);
    for (uint32_t index : {2u, 3u}) {
        const uint32_t record = ExtraRecord(block, index);
        ZeroBytes(base, record, kMpStatRecordSize);
        // Must follow the zeroing, which would otherwise wipe the start value.
        mp::Store<uint32_t>(base, record + kMpStatCounterA, start);
    }
}
TW_GUEST_FUNCTION(0x00173B30, MpResetPlayerStats)

void MpInitPlayerStats(X86Context&, uint8_t* base) {
    if (!mp::SwitchOn()) return;
    const uint32_t block = EnsureBlock();
    if (!block) return;
    for (uint32_t index : {2u, 3u}) {
        const uint32_t record = ExtraRecord(block, index);
        ZeroBytes(base, record, 12);
        // Unlike the reset, this clears only bytes 0 to 11, 16 to 31 and 44 to 71. Apart from
        // counter A, the bytes between keep their values.
        ZeroBytes(base, record + 16, 16);
        // One word shared by all records, filled only while it is 0, so a value already there
        // survives.
        if (mp::Word(base, kMpStatInitWord) == 0) mp::Store<uint32_t>(base, kMpStatInitWord, kMpStatInitValue);
        mp::Store<uint32_t>(base, record + kMpStatCounterA, CounterAStart(base));
        ZeroBytes(base, record + 44, 28);
    }
}

void MpForEachExtraPlayer(X86Context& ctx, uint8_t* base) {
    if (!mp::SwitchOn() || MpPlayerCount < 2) return;
    for (uint32_t i = 1; i < MpPlayerCount; ++i) {
        const uint32_t player = MpFindPlayer(i);
        if (!player) continue;
        // The routine gets the player's id word, not the index. With four players and index 2
        // absent, it runs for 1 and 3.
        CallGuestFunction(ctx, base, &sub_0x000A4700, {mp::Word(base, player + kMpPlayerId)});
    }
}

void MpAddToPlayerCounters(X86Context& ctx, uint8_t* base) {
    // The gain lies directly at esp, and ecx holds the address of the record that already received
    // it.
    const int32_t gain = mp::Load<int32_t>(base, ctx.esp);
    const uint32_t updated = ctx.ecx;
    if (!mp::SwitchOn() || mp::Word(base, kMpStageWord) != kMpStatSharedGainStage || gain <= 0 || MpPlayerCount == 0)
        return;
    // Skips the record already updated, which would otherwise count the gain twice. If record 1
    // gained 5 with three players, records 0 and 2 get 5 each.
    if (updated != GameRecord(0)) AddClamped(base, GameRecord(0), gain);
    if (MpPlayerCount >= 2 && updated != GameRecord(1)) AddClamped(base, GameRecord(1), gain);
    for (uint32_t index = 2; index < MpPlayerCount; ++index) {
        const uint32_t block = EnsureBlock();
        if (!block) return;
        if (updated != ExtraRecord(block, index)) AddClamped(base, ExtraRecord(block, index), gain);
    }
}

bool MpGetPlayerStats(uint32_t playerIndex, MpPlayerStats* out) {
    const uint8_t* base = GuestMemoryBase;
    // Checks for the block without creating it, so a query does not allocate guest memory.
    if (playerIndex >= MpPlayerCount || (playerIndex >= 2 && !gExtraStatBlock)) return false;
    const uint32_t player = MpFindPlayer(playerIndex);
    if (!player) return false;
    const uint32_t record = playerIndex < 2 ? GameRecord(playerIndex) : ExtraRecord(gExtraStatBlock, playerIndex);
    MpPlayerStats stats;
    stats.counterA = mp::Word(base, record + kMpStatCounterA);
    stats.counterB = mp::Word(base, record + kMpStatCounterB);
    const uint32_t character = mp::Pointer(base, player + kMpPlayerCharacter, 56);
    if (character && mp::Word(base, character) == kCharacterRecordClass) {
        const uint32_t second = mp::Pointer(base, character + 52, 28);
        const uint32_t secondClass = mp::Word(base, second);
        // The character is filled in only when the whole chain holds: the expected first class, a
        // second record, and a class not listed as carrying none. Otherwise it keeps its default
        // and the call still succeeds.
        bool carries = second != 0;
        for (uint32_t none : kNoCharacterClasses) carries = carries && secondClass != none;
        if (carries) stats.character = mp::Word(base, second + 24);
    }
    // A null out is allowed and just asks whether the player has stats; on failure the caller's
    // struct is left unchanged.
    if (out) *out = stats;
    return true;
}
