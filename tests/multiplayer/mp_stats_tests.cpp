// The stat records of players 3 and 4 on guest memory: the record request
// as the game's routine answers it (flags included) and with the extra
// block, the reset after the game's own, the initialisation's kept bytes, the
// per-player routine for every player but the first, the counter gain shared
// on stage 710, and the HUD's query.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mp_world.h"
#include "multiplayer/mp_stats.h"
#include "runtime/guest_call.h"

namespace {

using namespace mp_test;
using Kind = SlotSpec::Kind;

// Records lie back to back from here. The expected addresses below use 76 bytes a record, so index
// 2 is at +152 and index 3 at +228.
constexpr uint32_t kRecord0 = kMpStatTable + kMpStatRecordsOffset;
constexpr uint32_t kRecord1 = kRecord0 + kMpStatRecordSize;

class MpStatsTest : public MpWorld {
protected:
    // Calls the record request row with ecx = `table` and the index; the
    // status flags start as a marker.
    static X86Context Request(uint32_t table, int32_t index, uint32_t* espAtCall = nullptr) {
        X86Context ctx = patch_test::ThreadContext(0);
        // A row that sets no flags hands 0xFFFF back, so a caller can tell "flags untouched" from
        // a row that wrote them, even one that wrote 0.
        ctx.eflagsStatus = 0xFFFF;
        const uint32_t esp = patch_test::Call(&MpPlayerStatRecord, ctx, {static_cast<uint32_t>(index)}, table);
        // The stack pointer from the call lets a caller check how much the row popped; callers
        // that don't need it leave the pointer null.
        if (espAtCall) *espAtCall = esp;
        return ctx;
    }
    static uint32_t CounterA(uint32_t record) { return Word(record + kMpStatCounterA); }
};

// First: the HUD's query must not make the block, and nothing before this
// test made it.
TEST_F(MpStatsTest, AAGetPlayerStatsForPlayer3BeforeTheBlockIsFalse) {
    // Run order matters here: gtest runs a suite's tests in the order they are defined unless
    // shuffled, and a block made by an earlier test would void the case.
    ASSERT_EQ(MpExtraStatBlock(), 0u) << "an earlier test made the block";
    MakeList({{Kind::kPlayer, 0}, {Kind::kPlayer, 1}, {Kind::kPlayer, 2}});
    // Three distinct values, so a failed query that wrote to any of the fields would show.
    MpPlayerStats out {11, 22, 33};
    EXPECT_FALSE(MpGetPlayerStats(2, &out));
    EXPECT_EQ(out.counterA, 11u);
    EXPECT_EQ(out.counterB, 22u);
    EXPECT_EQ(out.character, 33u);
    EXPECT_EQ(MpExtraStatBlock(), 0u);
}

TEST_F(MpStatsTest, RecordRequestAsTheGameAnswersIt) {
    struct Case {
        const char* name;
        bool on;
        uint32_t table;
        int32_t index;
        uint32_t eax;
        uint32_t flags;
    };
    // Expected flags use the x86 layout: 0x44 is zero and parity, which go with the 0 returned for
    // a negative index; 0x801 is overflow and carry. 76 times 0x2000000 is 0x98000000, which fits
    // 32 unsigned bits but exceeds the signed maximum, so the address still comes back while the
    // flags report the overflow.
    const Case cases[] = {
        {"code off: index 2 from the game's table", false, kMpStatTable, 2, kRecord0 + 152, 0},
        {"another object", true, 0x00E58000, 3, 0x00E58000 + kMpStatRecordsOffset + 228, 0},
        {"player 1", true, kMpStatTable, 1, kRecord1, 0},
        {"negative index", true, kMpStatTable, -1, 0, 0x44},
        {"76 i overflows", true, kMpStatTable, 0x2000000, kMpStatTable + kMpStatRecordsOffset + 76u * 0x2000000u,
         0x801},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMode(c.on, 4);
        uint32_t esp = 0;
        const X86Context ctx = Request(c.table, c.index, &esp);
        EXPECT_EQ(ctx.eax, c.eax);
        EXPECT_EQ(ctx.eflagsStatus, c.flags);
        // The row pops its return address and its one argument, 4 bytes each.
        EXPECT_EQ(ctx.esp, esp + 8);
    }
}

TEST_F(MpStatsTest, ExtraRecordsComeFromOneBlockAndLeaveTheFlags) {
    const X86Context third = Request(kMpStatTable, 2);
    const X86Context fourth = Request(kMpStatTable, 3);
    ASSERT_NE(MpExtraStatBlock(), 0u);
    EXPECT_EQ(third.eax, MpExtraStatBlock());
    EXPECT_EQ(fourth.eax, MpExtraStatBlock() + 76);
    // The marker survived: unlike the table path, the path to an extra record writes no flags.
    EXPECT_EQ(third.eflagsStatus, 0xFFFFu);
    // A repeated request must return the same address; a block allocated anew on each request
    // would lose the counters.
    EXPECT_EQ(Request(kMpStatTable, 2).eax, third.eax);
}

TEST_F(MpStatsTest, ResetRunsTheGamesResetThenResetsTheExtraRecords) {
    const uint32_t block = Request(kMpStatTable, 2).eax;
    constexpr uint32_t kFlaggedRow = 5;
    SetWord(kMpStageIndexWord, kFlaggedRow);
    const uint32_t row = kMpStageTable + kMpStageRowSize * kFlaggedRow;
    const uint8_t savedRow = patch_test::Byte(row);
    // The two bytes are complements: 0x08 has just the tested bit set and counter A starts at 50,
    // 0xF7 has every other bit set and it starts at 0. No other bit of the row's byte may
    // therefore affect the start value.
    for (auto [flag, start] : {std::pair {uint8_t(0x08), 50u}, {uint8_t(0xF7), 0u}}) {
        SCOPED_TRACE(start);
        GuestStore<uint8_t>(GuestMemoryBase, row, flag);
        // Both records are filled with a non-zero pattern, so a 0 read back later proves that the
        // reset wrote it.
        std::memset(GuestMemoryBase + block, 0xAB, 152);
        // Clears the call count, so the expected count of 1 holds in each round.
        ResetStandIns();
        X86Context ctx = patch_test::ThreadContext(0);
        const uint32_t esp = patch_test::Call(&MpResetPlayerStats, ctx, {}, kMpStatTable);
        EXPECT_EQ(StandInCallCount(0x00173B30), 1u);
        EXPECT_EQ(LastStandInCall(0x00173B30)->ecx, kMpStatTable);
        EXPECT_EQ(ctx.esp, esp + 4);
        for (uint32_t r : {block, block + 76}) {
            EXPECT_EQ(CounterA(r), start);
            for (uint32_t at = 0; at < 76; at += 4)
                if (at != kMpStatCounterA) EXPECT_EQ(Word(r + at), 0u) << at;
        }
    }
    // The stage row is put back, since the loop overwrote its first byte in place.
    GuestStore<uint8_t>(GuestMemoryBase, row, savedRow);
    // Another object, or the code off: the game's reset alone.
    std::memset(GuestMemoryBase + block, 0xAB, 152);
    X86Context ctx = patch_test::ThreadContext(0);
    patch_test::Call(&MpResetPlayerStats, ctx, {}, 0x00E58000);
    SetMode(false, 4);
    patch_test::Call(&MpResetPlayerStats, ctx, {}, kMpStatTable);
    // One call left from the loop's second round plus the two just made: the game's reset runs in
    // both cases, even where the extra records stay as they were.
    EXPECT_EQ(StandInCallCount(0x00173B30), 3u);
    EXPECT_EQ(Word(block), 0xABABABABu);
}

TEST_F(MpStatsTest, InitialisationKeepsTheListedBytes) {
    const uint32_t block = Request(kMpStatTable, 2).eax;
    std::memset(GuestMemoryBase + block, 0xAB, 152);
    SetWord(kMpStatInitWord, 0);
    X86Context ctx = patch_test::ThreadContext(0);
    // With the code off the call must change neither the records nor the init word, which is still
    // 0 here.
    SetMode(false, 4);
    MpInitPlayerStats(ctx, GuestMemoryBase);
    EXPECT_EQ(Word(block), 0xABABABABu);
    EXPECT_EQ(Word(kMpStatInitWord), 0u);
    SetMode(true, 4);
    MpInitPlayerStats(ctx, GuestMemoryBase);
    EXPECT_EQ(Word(kMpStatInitWord), kMpStatInitValue);
    for (uint32_t r : {block, block + 76}) {
        for (uint32_t at = 0; at < 76; ++at) {
            // The bytes left alone are 12 to 15, 32 to 39 and 72 to 75; the rest must be cleared.
            const bool kept = (at >= 12 && at < 16) || (at >= 32 && at < 40) || at >= 72;
            // Counter A's four bytes are skipped, so this test says nothing about the value they
            // start with.
            if (at >= kMpStatCounterA && at < kMpStatCounterA + 4) continue;
            EXPECT_EQ(patch_test::Byte(r + at), kept ? 0xAB : 0) << at;
        }
    }
    // The word is set only when it is 0.
    SetWord(kMpStatInitWord, 0x1234);
    MpInitPlayerStats(ctx, GuestMemoryBase);
    EXPECT_EQ(Word(kMpStatInitWord), 0x1234u);
}

TEST_F(MpStatsTest, PerPlayerRoutineRunsForEveryPlayerButTheFirst) {
    // The list order is 0, 2, 3, 1, while the ids are expected as 0x101, 0x102: calls go by player
    // index, not by list position. With a count of 3, index 3 is left out although it is in the
    // list.
    MakeList({{Kind::kPlayer, 0, 0, 0, 0, 0x100},
              {Kind::kPlayer, 2, 0, 0, 0, 0x102},
              {Kind::kPlayer, 3, 0, 0, 0, 0x103},
              {Kind::kPlayer, 1, 0, 0, 0, 0x101}});
    std::vector<uint32_t> ids;
    ScriptStandIn(kMpPerPlayerRoutine, [&ids](X86Context& ctx, uint8_t* base) -> uint32_t {
        ids.push_back(GuestArg(ctx, base, 0));
        return 0;
    });
    X86Context ctx = patch_test::ThreadContext(0);
    MpPlayerCount = 3;
    MpForEachExtraPlayer(ctx, GuestMemoryBase);
    EXPECT_EQ(ids, (std::vector<uint32_t> {0x101, 0x102}));
    ids.clear();
    SetMode(false, 4);
    MpForEachExtraPlayer(ctx, GuestMemoryBase);
    EXPECT_TRUE(ids.empty());
}

TEST_F(MpStatsTest, CounterGainsReachEveryOtherPlayerOnStage710) {
    const uint32_t block = Request(kMpStatTable, 2).eax;
    const uint32_t records[4] = {kRecord0, kRecord1, block, block + 76};
    struct Case {
        const char* name;
        bool on;
        uint32_t stage;
        int32_t gain;
        int32_t before[4];
        uint32_t after[4];
    };
    // Player 2's record (the one the game updated) is left to the game.
    const Case cases[] = {
        {"995 + 10 wraps to 5", true, 710, 10, {995, 7, 1, 2}, {5, 7, 11, 12}},
        {"a negative counter ends at 0", true, 710, 5, {-20, 7, 0, 999}, {0, 7, 5, 4}},
        {"another stage", true, 711, 10, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"no gain", true, 710, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"code off", false, 710, 10, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMode(c.on, 4);
        SetWord(kMpStageWord, c.stage);
        // Negative values are stored as their two's complement word, which the routine must read
        // as signed: -20 + 5 is -15 and ends at 0, not at a huge count. In the same case 999 + 5
        // is 1004 and wraps to 4.
        for (int i = 0; i < 4; ++i) SetWord(records[i] + kMpStatCounterA, static_cast<uint32_t>(c.before[i]));
        X86Context ctx = patch_test::ThreadContext(0);
        ctx.ecx = kRecord1;
        // The routine reads the gain from the top of the stack and the updated record from ecx, so
        // both must be set before the call.
        GuestStore<int32_t>(GuestMemoryBase, ctx.esp, c.gain);
        MpAddToPlayerCounters(ctx, GuestMemoryBase);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(CounterA(records[i]), c.after[i]) << i;
    }
}

TEST_F(MpStatsTest, GetPlayerStatsReadsCountersAndTheCharacterValue) {
    // The record request makes the block; the query does not, and without a block it fails for
    // index 2.
    const uint32_t block = Request(kMpStatTable, 2).eax;
    MakeList({{Kind::kPlayer, 0}, {Kind::kPlayer, 1}, {Kind::kPlayer, 2}});
    SetWord(kRecord0 + kMpStatCounterA, 12);
    SetWord(kRecord0 + kMpStatCounterB, 34);
    SetWord(block + kMpStatCounterA, 56);
    SetWord(block + kMpStatCounterB, 78);
    constexpr uint32_t kCharacter = kCharacters, kSecond = kCharacters + 0x100;
    struct Case {
        const char* name;
        uint32_t characterClass, secondClass;
        bool second;
        uint32_t value;
    };
    // The value is reached in steps: the character's first word must be the expected class, its
    // word at +52 must point to a second record, and that record's class must have a character. A
    // miss at any step gives 0.
    const Case cases[] = {
        {"character 4", 0x0044B5A4, 0x00470000, true, 4},
        {"another record class", 0x0044B5A5, 0x00470000, true, 0},
        {"no second record", 0x0044B5A4, 0x00470000, false, 0},
        {"second record of a class without a character", 0x0044B5A4, 0x004737F0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWord(PlayerObject(2) + kMpPlayerCharacter, kCharacter);
        SetWord(kCharacter, c.characterClass);
        SetWord(kCharacter + 52, c.second ? kSecond : 0);
        SetWord(kSecond, c.secondClass);
        // The 4 is in place in every case, so an expected 0 comes from the class or pointer checks
        // and not from missing data.
        SetWord(kSecond + 24, 4);
        MpPlayerStats stats;
        // The query succeeds even where the character value is 0; a missing character does not
        // make the player's stats unavailable.
        ASSERT_TRUE(MpGetPlayerStats(2, &stats));
        EXPECT_EQ(stats.counterA, 56u);
        EXPECT_EQ(stats.counterB, 78u);
        EXPECT_EQ(stats.character, c.value);
    }
    MpPlayerStats stats;
    ASSERT_TRUE(MpGetPlayerStats(0, &stats));
    EXPECT_EQ(stats.counterA, 12u);
    EXPECT_EQ(stats.counterB, 34u);
    EXPECT_EQ(stats.character, 0u);
    EXPECT_FALSE(MpGetPlayerStats(3, &stats)) << "no live player of index 3";
    // Player 2 is still in the list, so lowering the count alone must make the query fail.
    MpPlayerCount = 2;
    EXPECT_FALSE(MpGetPlayerStats(2, &stats)) << "index past MpPlayerCount";
}

} // namespace
