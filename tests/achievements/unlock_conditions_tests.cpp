// The unlock detectors on guest memory laid out as the game lays it out,
// with the stand-ins of the game routines they run (scripted where a test
// needs the routine to do something): each condition's edges, hostile
// pointers, and the register record left as the routine alone leaves it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "achievement_fixture.h"
#include "achievements/unlock_conditions.h"
#include "guest/stand_in.h"
#include "patches/player_slots.h"
#include "runtime/translated_routines.h"

using namespace achievement_data;

namespace {

constexpr uint32_t kRecord = 0x00F40000;      // a game record with its collection table
constexpr uint32_t kPlayer = 0x00F48000;      // a player object
constexpr uint32_t kLinked = 0x00F48400;      // its first linked object
constexpr uint32_t kStateObject = 0x00F48500; // the state object

} // namespace

class UnlockConditionsTest : public AchievementFileTest {
protected:
    // The parent's SetUp runs first because the stores below go through base. The values chosen
    // unlock nothing by themselves: mode 0, stage 0, a timer of 1000 that is over the 180 limit,
    // and no collection record.
    void SetUp() override {
        AchievementFileTest::SetUp();
        std::filesystem::create_directories("user/save");
        ResetStandIns();
        // These slots are a global array outside guest memory, so an object left by one test would
        // be followed by the next.
        for (uint32_t& slot : PlayerSlotObjects) slot = 0;
        GuestStore<int32_t>(base, kModeWord, 0);
        GuestStore<uint32_t>(base, kStageWord, 0);
        GuestStore<float>(base, kStageTimer, 1000.0f);
        GuestStore<uint32_t>(base, kOutcomeWord, 0);
        GuestStore<uint32_t>(base, kVariantWord, 0);
        GuestStore<uint32_t>(base, kCollectionRecordWord, 0);
        // Entry i holds 101 + i, so an outcome can be traced to its id: 101 is at index 0 and
        // unlocks 1, 109 is at index 8 and unlocks 9.
        for (uint32_t i = 0; i < kOutcomeCount; ++i) GuestStore<uint32_t>(base, kOutcomeTable + 4 * i, 101 + i);
    }
    void TearDown() override {
        // Scripts must not outlive the test: one of them captures this, and the variant test
        // leaves its script installed for this reset to remove.
        ResetStandIns();
        for (uint32_t& slot : PlayerSlotObjects) slot = 0;
        AchievementFileTest::TearDown();
    }

    // The ids unlocked so far, ascending.
    std::vector<uint16_t> Unlocked() {
        std::vector<uint16_t> ids;
        // Walking the ids upwards fixes the order of the result, so expected lists are written
        // ascending whatever order the detector unlocked them in.
        for (uint16_t id = 1; id <= 17; ++id)
            if (AchievementManager::IsUnlocked(id)) ids.push_back(id);
        return ids;
    }
    // The forgetting comes before the call, so the result holds only what this run unlocked, and
    // those unlocks stay in place afterwards.
    std::vector<uint16_t> RunAndForget(GuestFunction* detector, std::initializer_list<uint32_t> args = {}) {
        AchievementManager::ResetForTests();
        CaptureLog([&] { Call(detector, args); });
        return Unlocked();
    }

    // Marks the first unsetEntries entries, counted row by row, as unset and gives the others
    // their row number. The count uses five entries to a row: entry 4 of row 2 is number 14. With
    // unsetEntries 1 only the first entry of row 0 is unset; with 0 the table is complete.
    void FillCollection(uint32_t record, uint32_t unsetEntries) {
        for (uint32_t row = 0; row < kCollectionRows; ++row)
            for (uint32_t e = 0; e < kCollectionEntriesPerRow; ++e)
                GuestStore<uint32_t>(base, record + kCollectionTableOffset + row * kCollectionRowSize + 4 * e,
                                     row * 5 + e < unsetEntries ? kCollectionUnset : row);
    }
};

using Ids = std::vector<uint16_t>;

TEST_F(UnlockConditionsTest, StageClearTimeLimitIsStrictAndANaNTimerFails) {
    struct Case {
        float timer;
        uint32_t stage, variant;
        Ids expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Mode stays 0, so only the timed unlock can show up. 180.0 itself fails and 179.99 passes.
    // Each comparison with a NaN is false, so a test for "below the limit" rejects it, while a
    // negated "at or above" would let it through. The last three cases have a good timer but a
    // wrong stage or variant.
    const Case cases[] = {{180.0f, 400, 2, {}}, {179.99f, 400, 2, {16}}, {nan, 400, 2, {}},   {-nan, 400, 2, {}},
                          {0.0f, 400, 2, {16}}, {10.0f, 400, 1, {}},     {10.0f, 401, 2, {}}, {10.0f, 400, 3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timer << " " << c.stage << " " << c.variant);
        GuestStore<float>(base, kStageTimer, c.timer);
        GuestStore<uint32_t>(base, kStageWord, c.stage);
        GuestStore<uint32_t>(base, kVariantWord, c.variant);
        EXPECT_EQ(RunAndForget(&UnlockAchievementOnStageClear), c.expected);
    }
    // The detection saved: the file holds it.
    GuestStore<float>(base, kStageTimer, 1.0f);
    // The stage word is still 400 from the last case, whose variant 3 was what held the unlock
    // back.
    GuestStore<uint32_t>(base, kVariantWord, 2);
    RunAndForget(&UnlockAchievementOnStageClear);
    EXPECT_EQ(achievement_test::IdAt(ReadFileText(UserFile()), 15), 16);
}

TEST_F(UnlockConditionsTest, StageClearOutcomesTakeTheLowerIndexAndOutcome39GoesByTheVariant) {
    // 105 at index 2 and 6; 39 at index 7 and 9.
    GuestStore<uint32_t>(base, kOutcomeTable + 4 * 6, 103);
    // Index 6 has just had its 107 replaced by the 103 that index 2 also holds. The two 39s go
    // over 108 and 110, so those outcomes are no longer in the table.
    GuestStore<uint32_t>(base, kOutcomeTable + 4 * 7, 39);
    GuestStore<uint32_t>(base, kOutcomeTable + 4 * 9, 39);
    struct Case {
        int32_t mode;
        uint32_t outcome, variant;
        Ids expected;
    };
    // Only mode 1 looks at the outcome. 103 gives 3 from index 2, not 7 from index 6. 39 ignores
    // its index, which would give 8 or 10: variant 0 gives 5, variant 1 nothing, and 2 or 7 give
    // 6. 999 is not in the table.
    const Case cases[] = {
        {1, 101, 0, {1}}, {1, 110 - 1, 0, {9}}, {1, 103, 0, {3}}, {1, 39, 0, {5}},
        {1, 39, 1, {}},   {1, 39, 2, {6}},      {1, 39, 7, {6}},  {1, 999, 0, {}},
        {2, 101, 0, {}},  {0, 39, 0, {}},       {-1, 101, 0, {}}, {1, 108, 0, {}}, // 108 was replaced by 39 at index 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.outcome << " " << c.variant);
        GuestStore<int32_t>(base, kModeWord, c.mode);
        GuestStore<uint32_t>(base, kOutcomeWord, c.outcome);
        GuestStore<uint32_t>(base, kVariantWord, c.variant);
        EXPECT_EQ(RunAndForget(&UnlockAchievementOnStageClear), c.expected);
    }
    // Stage 400 under the limit with variant 2 in mode 1: 16, then the outcome.
    GuestStore<int32_t>(base, kModeWord, 1);
    GuestStore<uint32_t>(base, kStageWord, 400);
    GuestStore<float>(base, kStageTimer, 100.0f);
    GuestStore<uint32_t>(base, kOutcomeWord, 39);
    GuestStore<uint32_t>(base, kVariantWord, 2);
    // One call meets both conditions, and the list is sorted by id, so 6 stands before 16
    // whichever was unlocked first.
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnStageClear), (Ids {6, 16}));
}

TEST_F(UnlockConditionsTest, StageClearReadsTheVariantOnceAfterTheRoutine) {
    // The routine sets the variant; the detector sees the routine's value.
    GuestStore<int32_t>(base, kModeWord, 1);
    GuestStore<uint32_t>(base, kOutcomeWord, 39);
    GuestStore<uint32_t>(base, kOutcomeTable, 39);
    ScriptStandIn(0x002378B0, [](X86Context&, uint8_t* b) {
        GuestStore<uint32_t>(b, kVariantWord, 0);
        return 0u;
    });
    // Variant 1 unlocks nothing for outcome 39, so a value read before the routine would give an
    // empty list. The script's 0 gives 5.
    GuestStore<uint32_t>(base, kVariantWord, 1);
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnStageClear), Ids {5});
}

TEST_F(UnlockConditionsTest, TableCompleteNeedsAll115EntriesAndSkipsBadPointers) {
    GuestStore<uint32_t>(base, kCollectionRecordWord, kRecord);
    FillCollection(kRecord, 0);
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnTableComplete), Ids {13});
    FillCollection(kRecord, 1); // 114 set
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnTableComplete), Ids {});
    // The routine itself completes the table: the detector counts after it.
    ScriptStandIn(0x001B2C30, [this](X86Context&, uint8_t*) {
        // The table still has one unset entry when the call starts, so 13 appears only if the
        // entries are counted after the routine.
        FillCollection(kRecord, 0);
        return 0u;
    });
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnTableComplete), Ids {13});
    ScriptStandIn(0x001B2C30, {});
    // Null, page 0 and past the end of the block: nothing read, nothing unlocked.
    for (uint32_t pointer : {0u, 0x10u, 0xD00u, 0xFFFFFF00u, 0xFFFFF800u}) {
        SCOPED_TRACE(pointer);
        // 0x10 and 0xD00 lie below 0x1000. 0xFFFFFF00 leaves 256 bytes under the 32-bit limit,
        // fewer than the 460 that 115 four-byte entries take.
        GuestStore<uint32_t>(base, kCollectionRecordWord, pointer);
        const uint64_t calls = StandInCallCount(0x001B2C30);
        EXPECT_EQ(RunAndForget(&UnlockAchievementOnTableComplete), Ids {});
        EXPECT_EQ(StandInCallCount(0x001B2C30), calls + 1); // the routine ran all the same
    }
}

TEST_F(UnlockConditionsTest, PlayerStateNeedsArgumentOneAsItWasBeforeTheRoutine) {
    GuestStore<uint32_t>(base, kStageWord, 202);
    GuestStore<uint32_t>(base, kPlayer + kPlayerLinkOffset, kLinked);
    GuestStore<uint32_t>(base, kLinked + kStateLinkOffset, kStateObject);
    GuestStore<uint32_t>(base, kStateObject + kStateWordOffset, kStateValue);
    // The chain hangs from slot 2 while slots 0 and 1 are zero, so the search has to pass over
    // empty slots.
    PlayerSlotObjects[2] = kPlayer;
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {1}), Ids {15});
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {0}), Ids {});
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {2}), Ids {});
    // The routine rewrites its argument slot: the value before it counts.
    ScriptStandIn(0x001D0900, [](X86Context& ctx, uint8_t* b) {
        // At entry esp points to the return address and the first argument lies 4 above it. The
        // flip turns 1 into 0 and 0 into 1, so a detector reading the slot afterwards would get
        // both expectations below the wrong way round.
        GuestStore<uint32_t>(b, ctx.esp + 4, GuestLoad<uint32_t>(b, ctx.esp + 4) ^ 1);
        return 0u;
    });
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {1}), Ids {15});
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {0}), Ids {});
    ScriptStandIn(0x001D0900, {});
    // The stage word is read after the routine.
    GuestStore<uint32_t>(base, kStageWord, 201);
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {1}), Ids {});
    ScriptStandIn(0x001D0900, [](X86Context&, uint8_t* b) {
        GuestStore<uint32_t>(b, kStageWord, 202);
        return 0u;
    });
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {1}), Ids {15});
    ScriptStandIn(0x001D0900, {});
    // Another state value, then none of the chain's links usable.
    GuestStore<uint32_t>(base, kStateObject + kStateWordOffset, 26);
    // The stage word is still 202, written by the script before its removal, so the state value
    // alone stops the unlock.
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {1}), Ids {});
}

TEST_F(UnlockConditionsTest, PlayerStateFollowsOnlyLinksIntoReadableMemory) {
    GuestStore<uint32_t>(base, kStageWord, 202);
    // Slot 0: a zero link; slot 1: a link into page 0; slot 2: a link that
    // wraps past the block's end; slot 3: the good chain, found last.
    const uint32_t zeroLink = kPlayer, pageZero = kPlayer + 0x1000, wrapping = kPlayer + 0x2000;
    GuestStore<uint32_t>(base, zeroLink + kPlayerLinkOffset, 0);
    GuestStore<uint32_t>(base, pageZero + kPlayerLinkOffset, 0x20);
    GuestStore<uint32_t>(base, wrapping + kPlayerLinkOffset, 0xFFFFFFF0);
    const uint32_t good = kPlayer + 0x3000;
    GuestStore<uint32_t>(base, good + kPlayerLinkOffset, kLinked);
    GuestStore<uint32_t>(base, kLinked + kStateLinkOffset, kStateObject);
    GuestStore<uint32_t>(base, kStateObject + kStateWordOffset, kStateValue);
    PlayerSlotObjects[0] = zeroLink;
    PlayerSlotObjects[1] = pageZero;
    PlayerSlotObjects[2] = wrapping;
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {1}), Ids {});
    PlayerSlotObjects[3] = good;
    // The three bad slots are still filled: a bad link ends the search of its own slot, not of
    // those after it.
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {1}), Ids {15});
    // A player object itself in page 0 or at the top of the block.
    PlayerSlotObjects[3] = 0;
    for (uint32_t object : {0x8u, 0xFFFFFE00u, 0xFFFFFFFCu}) {
        SCOPED_TRACE(object);
        // Slots 1 and 2 keep their bad links and slot 3 is now empty, so no other slot can supply
        // the unlock.
        PlayerSlotObjects[0] = object;
        EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {1}), Ids {});
    }
    // A zero state object.
    PlayerSlotObjects[0] = good;
    // Player and first link are good again, which leaves the last link as the only one that fails.
    GuestStore<uint32_t>(base, kLinked + kStateLinkOffset, 0);
    EXPECT_EQ(RunAndForget(&UnlockAchievementOnPlayerState, {1}), Ids {});
}

TEST_F(UnlockConditionsTest, StageResultUnlocksElevenAndFourteen) {
    struct Case {
        int32_t mode;
        uint32_t stage;
        Ids expected;
    };
    // Each unlock needs its own pair of mode and stage: 6 with 700, 1 with 710. Swapping the
    // halves gives nothing.
    const Case cases[] = {{6, 700, {14}}, {1, 710, {11}}, {1, 700, {}}, {6, 710, {}}, {0, 700, {}}, {2, 710, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.stage);
        GuestStore<int32_t>(base, kModeWord, c.mode);
        GuestStore<uint32_t>(base, kStageWord, c.stage);
        const X86Context before = ctx;
        AchievementManager::ResetForTests();
        // Called directly rather than through RunAndForget, so that ctx can be compared with the
        // copy taken just before.
        CaptureLog([&] { UnlockAchievementOnStageResult(ctx, base); });
        EXPECT_EQ(Unlocked(), c.expected);
        EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0); // the record is not touched
    }
}

TEST_F(UnlockConditionsTest, RecordCountAboveSeventyAndOutcomesZeroToNine) {
    struct CountCase {
        uint32_t count;
        Ids expected;
    };
    // The count is unsigned: 0x80000000 is far above 70, where a signed comparison would see a
    // negative number and unlock nothing.
    for (const CountCase& c : {CountCase {70, {}}, CountCase {71, {12}}, CountCase {0, {}},
                               CountCase {0x80000000u, {12}}, CountCase {0xFFFFFFFFu, {12}}}) {
        SCOPED_TRACE(c.count);
        AchievementManager::ResetForTests();
        CaptureLog([&] { UnlockAchievementOnRecordCount(c.count); });
        EXPECT_EQ(Unlocked(), c.expected);
    }
    struct OutcomeCase {
        int8_t outcome;
        Ids expected;
    };
    // The id is the outcome plus one, for 0 to 9 only. The outcome is signed, and -1 must be
    // turned away before the addition makes it id 0.
    for (const OutcomeCase& c : {OutcomeCase {-1, {}}, OutcomeCase {0, {1}}, OutcomeCase {9, {10}},
                                 OutcomeCase {10, {}}, OutcomeCase {-128, {}}, OutcomeCase {127, {}}}) {
        SCOPED_TRACE(int(c.outcome));
        AchievementManager::ResetForTests();
        CaptureLog([&] { UnlockAchievementOnOutcome(c.outcome); });
        EXPECT_EQ(Unlocked(), c.expected);
    }
}

TEST_F(UnlockConditionsTest, TheReplacementsLeaveEaxAndEspAsTheRoutineAloneDoes) {
    struct Case {
        GuestFunction* replacement;
        GuestFunction* routine;
        std::initializer_list<uint32_t> args;
    };
    const Case cases[] = {{&UnlockAchievementOnTableComplete, &sub_0x001B2C30, {}},
                          {&UnlockAchievementOnStageClear, &sub_0x002378B0, {}},
                          {&UnlockAchievementOnPlayerState, &sub_0x001D0900, {1}}};
    GuestStore<uint32_t>(base, kStageWord, 202);
    for (const Case& c : cases) {
        // Both calls start from the same eax, so a routine that leaves the register alone still
        // compares equal. Only eax is put back: the second call starts from the esp the first one
        // left, and must end on that same value.
        ctx.eax = 0x12345678;
        Call(c.routine, c.args);
        const X86Context alone = ctx;
        ctx.eax = 0x12345678;
        CaptureLog([&] { Call(c.replacement, c.args); });
        EXPECT_EQ(ctx.eax, alone.eax);
        EXPECT_EQ(ctx.esp, alone.esp);
        EXPECT_EQ(std::memcmp(&ctx, &alone, sizeof ctx), 0);
    }
}
