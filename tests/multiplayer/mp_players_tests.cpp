// The extended-multiplayer base on guest memory: the player lookups over laid
// out player lists, the object maps' hash, the nearest-player hooks with
// their registers and stack slots, the other-players check through the
// manager-position stand-in, and the nearest-distance row on the x87 stack
// (a full stack included). Every guest read of the subsystem goes through its
// accessor: absent addresses never fault.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mp_world.h"
#include "multiplayer/mp_players.h"
#include "runtime/guest_call.h"
#include "runtime/x87_stack.h"

namespace {

using namespace mp_test;
using Kind = SlotSpec::Kind;

class MpPlayersTest : public MpWorld {};

TEST_F(MpPlayersTest, FindPlayerAndLivePlayerOverLaidOutLists) {
    struct Case {
        const char* name;
        std::vector<SlotSpec> slots;
        uint32_t players;
        uint32_t index;
        int found;              // builder slot of the expected object, -1 none
        std::vector<bool> live; // MpIsLivePlayer of each builder slot's object
    };
    const Case cases[] = {
        {"plain", {{Kind::kPlayer, 0}, {Kind::kPlayer, 1}, {Kind::kPlayer, 2}}, 4, 2, 2, {true, true, true}},
        {"empty entry and empty holder skipped",
         {{Kind::kNullEntry, 1}, {Kind::kNullHolder, 1}, {Kind::kPlayer, 1}},
         4,
         1,
         2,
         {false, false, true}},
        {"duplicate index: the first wins, the second is not live",
         {{Kind::kPlayer, 3}, {Kind::kPlayer, 3}},
         4,
         3,
         0,
         {true, false}},
        {"index at or above the count is not live", {{Kind::kPlayer, 2}, {Kind::kPlayer, 0}}, 2, 2, 0, {false, true}},
        {"no such index", {{Kind::kPlayer, 0}}, 4, 1, -1, {true}},
        {"empty list", {}, 4, 0, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        patch_test::Zero(kSlotEntries, 0x20000);
        MakeList(c.slots);
        MpPlayerCount = c.players;
        EXPECT_EQ(MpFindPlayer(c.index), c.found < 0 ? 0u : PlayerObject(uint32_t(c.found)));
        for (size_t n = 0; n < c.live.size(); ++n) EXPECT_EQ(MpIsLivePlayer(PlayerObject(uint32_t(n))), c.live[n]) << n;
    }
    EXPECT_FALSE(MpIsLivePlayer(0));
}

TEST_F(MpPlayersTest, FindPlayerRereadsTheEndWordAndSurvivesAbsentAddresses) {
    MakeList({{Kind::kPlayer, 0}, {Kind::kPlayer, 1}});
    // The list shrinks: the entry past the new end is not searched.
    SetWord(kMpSlotListEnd, kSlotEntries + 8);
    EXPECT_EQ(MpFindPlayer(1), 0u);
    // Entries and holders pointing into page 0 or past the block's end are
    // empty slots, not host faults.
    SetWord(kSlotEntries, 0x10);
    SetWord(kMpSlotListEnd, kSlotEntries + 16);
    SetWord(kSlotEntries + 8, 0xFFFFFFFE);
    EXPECT_EQ(MpFindPlayer(0), 0u);
    // A list whose end lies at the top of the guest space ends there.
    SetWord(kMpSlotListBegin, 0xFFFFFFF0);
    SetWord(kMpSlotListEnd, 0xFFFFFFFF);
    EXPECT_EQ(MpFindPlayer(0), 0u);
}

TEST_F(MpPlayersTest, NearestPlayerTakesTheStrictlyNearerAndTheLowerIndexOnATie) {
    struct Case {
        const char* name;
        std::vector<SlotSpec> slots;
        float x, y, z;
        int nearest;
    };
    const Case cases[] = {
        {"nearest",
         {{Kind::kPlayer, 0, 10, 0, 0}, {Kind::kPlayer, 1, 3, 0, 0}, {Kind::kPlayer, 2, 0, 9, 0}},
         0,
         0,
         0,
         1},
        // Index 2 lies first in the list; index 1 wins the tie by its index.
        {"equal distances", {{Kind::kPlayer, 2, 0, 0, 5}, {Kind::kPlayer, 1, 0, 5, 0}}, 0, 0, 0, 1},
        {"none", {{Kind::kNullHolder, 0}}, 0, 0, 0, -1},
        {"index past the count is not searched",
         {{Kind::kPlayer, 3, 1, 0, 0}, {Kind::kPlayer, 0, 50, 0, 0}},
         0,
         0,
         0,
         1},
    };
    MpPlayerCount = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        patch_test::Zero(kSlotEntries, 0x20000);
        MakeList(c.slots);
        SetVec(kPosition, c.x, c.y, c.z);
        EXPECT_EQ(MpNearestPlayer(kPosition), c.nearest < 0 ? 0u : PlayerObject(uint32_t(c.nearest)));
    }
}

TEST_F(MpPlayersTest, GamePlayerCountFromTheManagersArray) {
    EXPECT_EQ(MpGamePlayerCount(), 0u);
    MakeManager(3);
    EXPECT_EQ(MpGamePlayerCount(), 3u);
}

TEST_F(MpPlayersTest, ObjectMapsHashWithFnv1aAndLiveFromStaticInitialisation) {
    // FNV-1a 64 of the bytes 78 56 34 12, worked out by hand from the basis
    // and the prime.
    uint64_t h = 0xCBF29CE484222325ULL;
    for (uint8_t b : {0x78, 0x56, 0x34, 0x12}) h = (h ^ b) * 0x100000001B3ULL;
    EXPECT_EQ(MpAddressHash {}(0x12345678u), static_cast<size_t>(h));
    EXPECT_NE(MpAddressHash {}(1), MpAddressHash {}(0x100));
    MpOwnerMap()[0x1000] = 7;
    EXPECT_EQ(MpOwnerMap().at(0x1000), 7u);
    MpOwnerMap().clear();
    InitExtendedMultiplayerState(); // a second call keeps what exists
    EXPECT_TRUE(MpOwnerMap().empty());
    EXPECT_TRUE(MpTriggeringPlayers().empty());
}

// The id, object and index hooks: the nearest player found, none found, and
// the code off.
TEST_F(MpPlayersTest, NearestPlayerHooksWriteOnlyWhatTheyFound) {
    struct Case {
        const char* name;
        bool on;
        bool playerNear;
    };
    const Case cases[] = {{"found", true, true}, {"none", true, false}, {"code off", false, true}};
    constexpr uint32_t kObject = 0x00E58000, kDefaultId = 0xDEFA;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        patch_test::Zero(kSlotEntries, 0x20000);
        SetMode(c.on, 4);
        if (c.playerNear) MakeList({{Kind::kPlayer, 0, 100, 0, 0, 0x6600}, {Kind::kPlayer, 3, 1, 2, 3, 0x6603}});
        else MakeList({{Kind::kNullEntry, 0}});
        SetVec(kObject + 4, 1, 2, 2);
        SetVec(kPosition, 1, 2, 2);

        uint32_t slot = kDefaultId;
        MpNearestPlayerId(&slot, kPosition);
        EXPECT_EQ(slot, c.on && c.playerNear ? 0x6603u : kDefaultId);

        X86Context ctx = patch_test::ThreadContext(0);
        ctx.esi = 0x00E58100;
        SetWord(ctx.esi + 48, kObject);
        SetWord(ctx.esp + 16, 0xAAAA);
        SetWord(ctx.esp, 0xBBBB);
        MpNearestPlayerObject(ctx, GuestMemoryBase);
        EXPECT_EQ(Word(ctx.esp + 16), c.on && c.playerNear ? PlayerObject(1) : 0xAAAAu);
        MpNearestPlayerIndex(ctx, GuestMemoryBase);
        EXPECT_EQ(Word(ctx.esp), c.on && c.playerNear ? 3u : 0xBBBBu);
        // No object at esi+48, or one in page 0: nothing written.
        for (uint32_t absent : {0u, 0x20u, 0xFFFFFFF8u}) {
            SetWord(ctx.esi + 48, absent);
            SetWord(ctx.esp, 0xCCCC);
            MpNearestPlayerIndex(ctx, GuestMemoryBase);
            EXPECT_EQ(Word(ctx.esp), 0xCCCCu) << absent;
        }
    }
}

// The manager-position stand-in answers per index from a table of positions
// (0 for an index without one).
void ScriptManagerPositions(const std::vector<std::pair<uint32_t, uint32_t>>& positions) {
    ScriptStandIn(0x000124F0, [positions](X86Context& ctx, uint8_t* base) -> uint32_t {
        const uint32_t index = GuestArg(ctx, base, 0);
        for (auto [i, address] : positions)
            if (i == index) return address;
        return 0;
    });
}

TEST_F(MpPlayersTest, CheckOtherPlayersAsksTheManagerForEachOtherPlayer) {
    constexpr uint32_t kP1 = 0x00E52000, kP2 = 0x00E52100, kP3 = 0x00E52200;
    SetVec(kP1, 100, 0, 0); // far
    SetVec(kP2, 100, 0, 0); // far
    SetVec(kP3, 3, 0, 0);   // 9 from the tested position
    struct Case {
        const char* name;
        bool on;
        uint32_t players, gamePlayers;
        uint8_t twoPlayerFlag;
        float range;
        bool manager;
        bool result;
        uint64_t calls;
    };
    const Case cases[] = {
        {"player 4 in range", true, 4, 4, 0, 10.0f, true, true, 3},
        {"range equal to the distance is out", true, 4, 4, 0, 9.0f, true, false, 3},
        {"the game runs three: index 3 not asked", true, 4, 3, 0, 10.0f, true, false, 2},
        {"MpPlayerCount 2: index 1 only", true, 2, 4, 0, 10.0f, true, false, 1},
        {"code off, two-player flag set: index 1", false, 4, 4, 1, 1e9f, true, true, 1},
        {"code off, no flag: nothing asked", false, 4, 4, 0, 1e9f, true, false, 0},
        {"no manager", true, 4, 4, 0, 10.0f, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStandIns();
        ScriptManagerPositions({{1, kP1}, {2, kP2}, {3, kP3}});
        SetMode(c.on, c.players);
        MakeManager(c.gamePlayers);
        if (!c.manager) SetWord(kMpPlayerManagerWord, 0);
        GuestStore<uint8_t>(GuestMemoryBase, kMpTwoPlayerFlag, c.twoPlayerFlag);
        X86Context ctx = patch_test::ThreadContext(0);
        ctx.esi = kPosition;
        SetVec(kPosition, 0, 0, 0);
        SetFloat(ctx.esp + 16, c.range);
        const X86Context before = ctx;
        EXPECT_EQ(MpCheckOtherPlayers(ctx, GuestMemoryBase), c.result);
        EXPECT_EQ(StandInCallCount(0x000124F0), c.calls);
        if (c.calls) {
            // A this-call on the manager, on a fresh context below the caller's stack.
            EXPECT_EQ(LastStandInCall(0x000124F0)->ecx, kManager);
        }
        EXPECT_EQ(ctx.esp, before.esp);
        EXPECT_EQ(ctx.eax, before.eax);
    }
}

TEST_F(MpPlayersTest, NearestPlayerDistanceOnTheX87Stack) {
    struct Case {
        const char* name;
        bool on;
        bool players;
        bool fullStack;
        double expected; // NaN: the default NaN
        uint16_t statusBits;
    };
    const double kNaN = std::bit_cast<double>(0xFFF8000000000000ULL);
    const Case cases[] = {
        {"nearest player", true, true, false, double(float(std::sqrt(double(9.0f + 16.0f + 1.0f)))), 0},
        {"no player", true, false, false, 9999999.0, 0},
        {"full stack", true, true, true, kNaN, 0x241},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        patch_test::Zero(kSlotEntries, 0x20000);
        SetMode(c.on, 4);
        if (c.players) MakeList({{Kind::kPlayer, 0, 30, 40, 50}, {Kind::kPlayer, 1, 4, 5, 6}});
        SetVec(kPosition, 1, 1, 5);
        X86Context ctx = patch_test::ThreadContext(0);
        if (c.fullStack)
            for (uint8_t& tag : ctx.x87Tags) tag = kX87TagValid;
        const uint32_t esp = patch_test::Call(&MpNearestPlayerDistance, ctx, {kPosition});
        EXPECT_EQ(ctx.esp, esp + 4);
        EXPECT_EQ(ctx.x87Top, 7);
        EXPECT_EQ((ctx.x87Status >> 11) & 7, 7);
        EXPECT_EQ(ctx.x87Status & 0x241, c.statusBits);
        if (std::isnan(c.expected)) EXPECT_EQ(std::bit_cast<uint64_t>(ctx.st[7]), 0xFFF8000000000000ULL);
        else EXPECT_EQ(ctx.st[7], c.expected);
        EXPECT_NE(ctx.x87Tags[7], kX87TagEmpty);
    }
}

TEST_F(MpPlayersTest, NearestPlayerDistanceWithTheCodeOffRunsTheGameRoutine) {
    SetMode(false, 4);
    ScriptStandIn(0x0025E860, [](X86Context& ctx, uint8_t*) -> uint32_t {
        PushX87(ctx, 42.0);
        return 0;
    });
    X86Context ctx = patch_test::ThreadContext(0);
    const uint32_t esp = patch_test::Call(&MpNearestPlayerDistance, ctx, {kPosition});
    EXPECT_EQ(StandInCallCount(0x0025E860), 1u);
    EXPECT_EQ(LastStandInCall(0x0025E860)->args[0], kPosition);
    EXPECT_EQ(ctx.esp, esp + 4);
    EXPECT_EQ(PopX87(ctx), 42.0);
}

} // namespace
