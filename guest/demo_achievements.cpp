#include "guest/demo_achievements.h"

#include <cstring>

#include "achievements/unlock_conditions.h"
#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "guest/stand_in.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

// The demo keeps the detectors' game data where the game keeps it.
static_assert(demo::kGameMode == achievement_data::kModeWord);
static_assert(demo::kStageWord == achievement_data::kStageWord);
static_assert(demo::kTimers == achievement_data::kStageTimer);
static_assert(demo::kOutcomeWord == achievement_data::kOutcomeWord);
static_assert(demo::kVariantWord == achievement_data::kVariantWord);
static_assert(demo::kOutcomeTable == achievement_data::kOutcomeTable);
static_assert(demo::kGameRecordWord == achievement_data::kCollectionRecordWord);

namespace {

using namespace achievement_data;

constexpr uint32_t kSetEntry = 0x00000001; // any value but 0xFFFFFFFF counts as set

// The game data the conditions change, saved and put back.
struct SavedData {
    int32_t mode;
    uint32_t stage, outcome, variant, recordWord;
    float timer;
    uint32_t table[demo::kOutcomeTableCount];
};

SavedData SaveGameData(const uint8_t* base) {
    SavedData saved {};
    saved.mode = GuestLoad<int32_t>(base, demo::kGameMode);
    saved.stage = GuestLoad<uint32_t>(base, demo::kStageWord);
    saved.outcome = GuestLoad<uint32_t>(base, demo::kOutcomeWord);
    saved.variant = GuestLoad<uint32_t>(base, demo::kVariantWord);
    saved.recordWord = GuestLoad<uint32_t>(base, demo::kGameRecordWord);
    saved.timer = GuestLoad<float>(base, demo::kTimers);
    std::memcpy(saved.table, base + demo::kOutcomeTable, sizeof saved.table);
    return saved;
}

void RestoreGameData(uint8_t* base, const SavedData& saved) {
    GuestStore<int32_t>(base, demo::kGameMode, saved.mode);
    GuestStore<uint32_t>(base, demo::kStageWord, saved.stage);
    GuestStore<uint32_t>(base, demo::kOutcomeWord, saved.outcome);
    GuestStore<uint32_t>(base, demo::kVariantWord, saved.variant);
    GuestStore<uint32_t>(base, demo::kGameRecordWord, saved.recordWord);
    GuestStore<float>(base, demo::kTimers, saved.timer);
    std::memcpy(base + demo::kOutcomeTable, saved.table, sizeof saved.table);
}

// The stage data of one condition, written right before its routine runs.
void SetStage(uint8_t* base, int32_t mode, uint32_t stage, uint32_t variant, float timer, uint32_t outcome) {
    GuestStore<int32_t>(base, demo::kGameMode, mode);
    GuestStore<uint32_t>(base, demo::kStageWord, stage);
    GuestStore<uint32_t>(base, demo::kVariantWord, variant);
    GuestStore<float>(base, demo::kTimers, timer);
    GuestStore<uint32_t>(base, demo::kOutcomeWord, outcome);
}

uint32_t Cdecl(X86Context& ctx, uint8_t* base, uint32_t routine, std::initializer_list<uint32_t> args) {
    return CallGuestFromGuest(ctx, base, routine, args, GuestConvention::Cdecl);
}

// Runs `routine` with esi holding the demo's game record, as the game's
// callers of the record routines do; esi is put back afterwards.
void CallOnRecord(X86Context& ctx, uint8_t* base, uint32_t routine, std::initializer_list<uint32_t> args) {
    const uint32_t esi = ctx.esi;
    ctx.esi = demo::kAchievementRecord;
    Cdecl(ctx, base, routine, args);
    ctx.esi = esi;
}

void MeetCondition(X86Context& ctx, uint8_t* base, uint16_t id) {
    if (id <= 6) {
        // A stage of mode 1 ends with outcome id + 1's entry (39 picks 5 or 6
        // by the variant).
        const uint32_t outcome = id <= 4 ? demo::kDemoOutcomes[id - 1] : 39;
        SetStage(base, 1, 0, id == 5 ? 0 : 2, 500.0f, outcome);
        Cdecl(ctx, base, demo::kStageClearRoutine, {});
    } else if (id <= 10) {
        CallOnRecord(ctx, base, demo::kOutcomeRecordRoutine, {static_cast<uint32_t>(id - 1)});
    } else if (id == 11 || id == 14) {
        SetStage(base, id == 11 ? 1 : 6, id == 11 ? 710 : 700, 0, 500.0f, 0);
        Cdecl(ctx, base, demo::kStageResultRoutine, {demo::kStageResultState});
    } else if (id == 12) {
        CallOnRecord(ctx, base, demo::kRecordCountRoutine, {});
    } else if (id == 13) {
        GuestStore<uint32_t>(base, demo::kGameRecordWord, demo::kAchievementRecord);
        Cdecl(ctx, base, demo::kTableCompleteRoutine, {});
    } else if (id == 15) {
        SetStage(base, 0, 202, 0, 500.0f, 0);
        const uint32_t ecx = ctx.ecx;
        ctx.ecx = demo::kAchievementPlayer;
        CallGuestFromGuest(ctx, base, demo::kPlayerSetUpRoutine, {}, GuestConvention::Stdcall);
        ctx.ecx = ecx;
        CallGuestFromGuest(ctx, base, demo::kPlayerStateRoutine, {1}, GuestConvention::Stdcall);
        ctx.ecx = demo::kAchievementPlayer;
        CallGuestFromGuest(ctx, base, demo::kPlayerDestroyRoutine, {}, GuestConvention::Stdcall);
        ctx.ecx = ecx;
    } else if (id == 16) {
        // Stage 400 with variant 2 cleared in under three minutes, outside mode 1.
        SetStage(base, 0, 400, 2, 179.5f, 0);
        Cdecl(ctx, base, demo::kStageClearRoutine, {});
    }
}

// The demo's game record and player chain, as the conditions find them.
void LayOutRecords(uint8_t* base) {
    std::memset(base + demo::kAchievementRecord, 0, demo::kAchievementRecordSize);
    for (uint32_t row = 0; row < kCollectionRows; ++row)
        for (uint32_t entry = 0; entry < kCollectionEntriesPerRow; ++entry)
            GuestStore<uint32_t>(
                base, demo::kAchievementRecord + kCollectionTableOffset + row * kCollectionRowSize + 4 * entry,
                kSetEntry);
    std::memset(base + demo::kAchievementPlayer, 0, demo::kAchievementState + 0x20 - demo::kAchievementPlayer);
    GuestStore<uint32_t>(base, demo::kAchievementPlayer + kPlayerLinkOffset, demo::kAchievementLinked);
    GuestStore<uint32_t>(base, demo::kAchievementLinked + kStateLinkOffset, demo::kAchievementState);
    GuestStore<uint32_t>(base, demo::kAchievementState + kStateWordOffset, kStateValue);
    std::memcpy(base + demo::kOutcomeTable, demo::kDemoOutcomes, sizeof demo::kDemoOutcomes);
}

} // namespace

namespace demo {

void RunDemoAchievementConditions(X86Context& ctx, uint8_t* base, uint32_t mask) {
    const SavedData saved = SaveGameData(base);
    LayOutRecords(base);
    uint32_t met = 0;
    for (uint16_t id = 1; id <= 16; ++id) {
        if (!(mask & (1u << id))) continue;
        MeetCondition(ctx, base, id);
        ++met;
    }
    RestoreGameData(base, saved);
    LogInfo("Demo", "Achievement conditions met: {}", met);
}

} // namespace demo

// The game's stage-result step (cdecl, the state): the state that ends a
// stage hands the stage result to the detector and then runs the stage clear.
void sub_0x0016EDE0(X86Context& ctx, uint8_t* base) {
    RecordStandInCall(demo::kStageResultRoutine, ctx, base, 0);
    const uint32_t state = GuestLoad<uint32_t>(base, ctx.esp + 4);
    if (state == demo::kStageResultState) {
        UnlockAchievementOnStageResult(ctx, base);
        Cdecl(ctx, base, demo::kStageClearRoutine, {});
    }
    SetGuestResult(ctx, state);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0016EDE0, sub_0x0016EDE0)

// The game's record count (cdecl, the record in esi): counts the set entries
// of the record's collection table and stores the count at +0x16CC; the
// detector sees the count between the two.
void sub_0x00237950(X86Context& ctx, uint8_t* base) {
    RecordStandInCall(demo::kRecordCountRoutine, ctx, base, 0);
    const uint32_t record = ctx.esi;
    uint32_t count = 0;
    for (uint32_t row = 0; row < kCollectionRows; ++row)
        for (uint32_t entry = 0; entry < kCollectionEntriesPerRow; ++entry)
            if (GuestLoad<uint32_t>(base, record + kCollectionTableOffset + row * kCollectionRowSize + 4 * entry) !=
                kCollectionUnset)
                ++count;
    UnlockAchievementOnRecordCount(count);
    GuestStore<uint32_t>(base, record + kRecordCountOffset, count);
    SetGuestResult(ctx, count);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x00237950, sub_0x00237950)

// The game's outcome record (cdecl, the outcome as a signed byte; the record
// in esi): sets bit n of the record's 16-bit outcome word; the detector sees
// n first.
void sub_0x0023D560(X86Context& ctx, uint8_t* base) {
    RecordStandInCall(demo::kOutcomeRecordRoutine, ctx, base, 0);
    const auto outcome = static_cast<int8_t>(GuestLoad<uint8_t>(base, ctx.esp + 4));
    UnlockAchievementOnOutcome(outcome);
    const uint32_t word = ctx.esi + kOutcomeBitsOffset;
    // The processor masks the shift count to five bits.
    const uint32_t bit = 1u << (static_cast<uint32_t>(outcome) & 31);
    GuestStore<uint16_t>(base, word, static_cast<uint16_t>(GuestLoad<uint16_t>(base, word) | bit));
    SetGuestResult(ctx, 0);
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x0023D560, sub_0x0023D560)
