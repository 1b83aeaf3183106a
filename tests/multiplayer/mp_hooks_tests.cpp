// The per-player hooks on guest memory with the scripted stand-ins of the
// game routines they run: the proximity rows and the scan's collection, the
// tracked players and their repeat, the per-player slots and the override,
// the counters, timers, owners, pads and spawned objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mp_world.h"
#include "multiplayer/extended_multiplayer.h"
#include "multiplayer/mp_objects.h"
#include "multiplayer/mp_players.h"
#include "multiplayer/mp_proximity.h"
#include "multiplayer/mp_slots.h"
#include "patches/pause_menu_player.h"
#include "patches/player_slot_hooks.h"
#include "runtime/guest_call.h"

namespace {

using namespace mp_test;
using Kind = SlotSpec::Kind;
using patch_test::Bits;

constexpr uint32_t kObject = 0x00E58000; // a game object the hooks act on
constexpr uint32_t kHolder = 0x00E58800;
// Comparing eax with this shows whether a hook wrote it: a counter that does not change leaves it
// whole, and the proximity trigger replaces only its low byte.
constexpr uint32_t kEaxMarker = patch_test::kEaxMarker;

// Clears the hooks' own state between tests.
void ResetHookState() {
    MpFirstTriggeringPlayer = 0;
    MpCurrentTrackedPlayer = 0;
    MpTriggeringPlayers().clear();
    MpTrackedPlayerMap().clear();
    MpPendingPlayers().clear();
    MpAssignedPlayerIdMap().clear();
    MpAssignedPlayerIndexMap().clear();
    MpSlotPairMap().clear();
    MpOwnerMap().clear();
    MpPadOwnerMap().clear();
    MpSpawnedObjectMap().clear();
    // -1 means no override, since 0 is a real player index; the slot player and the pressed pad
    // use -1 in the same way, while object addresses use 0 for none.
    MpPlayerOverride = -1;
    MpSlotObject = 0;
    MpSlotPlayer = -1;
    MpPressedPadSlot = -1;
    MpPadRestorePlayer = 0;
    ResetPlayerSlots();
}

// The hooks' state is global to the process, so it is cleared before and after each test: a test
// then starts clean whatever ran earlier and leaves nothing for other suites. The guest world is
// set up first and torn down last.
class MpHooksTest : public MpWorld {
protected:
    void SetUp() override {
        MpWorld::SetUp();
        ResetHookState();
    }
    void TearDown() override {
        ResetHookState();
        MpWorld::TearDown();
    }

    // `players` players at the given x positions, run by the game's manager
    // (whose entry i holds player object i; the demo's 0x124F0 answers its
    // position).
    static void MakePlayers(const std::vector<float>& xs) {
        std::vector<SlotSpec> slots;
        // The last value is the player's id, so player 2 has id 0x102. Later tests tell ids from
        // indexes by this offset.
        for (uint32_t i = 0; i < xs.size(); ++i) slots.push_back({Kind::kPlayer, i, xs[i], 0, 0, 0x100 + i});
        MakeList(slots);
        MakeManager(static_cast<uint32_t>(xs.size()));
        // Manager entries are 8 bytes apart, and the first word of each points at the player
        // object.
        for (uint32_t i = 0; i < xs.size(); ++i) SetWord(kManagerEntries + 8 * i, PlayerObject(i));
    }
};

// The manager-position stand-in records the indexes it is asked about and
// answers the player's position.
std::vector<uint32_t>* gAsked = nullptr;
void RecordAskedIndexes(std::vector<uint32_t>& asked) {
    gAsked = &asked;
    ScriptStandIn(0x000124F0, [](X86Context& ctx, uint8_t* base) -> uint32_t {
        const uint32_t index = GuestArg(ctx, base, 0);
        gAsked->push_back(index);
        // The answer is the guest address of the position, not the position itself, and it is 0
        // from index 4 on.
        return index < 4 ? PlayerObject(index) + kMpPlayerPosition : 0;
    });
}

// The hook lets the game test its own player first and goes on only if that says no. It then asks
// the manager from index 2 upwards and stops at the first player in range, so `asked` shows both
// whom it asked and where it stopped.
TEST_F(MpHooksTest, ProximityTriggerAsksOnlyTheExtraPlayers) {
    struct Case {
        const char* name;
        bool on;
        std::vector<float> xs; // players' x; the trigger at x = 50, radius 4 (squared 16 x 1)
        uint8_t alwaysOn;      // the object's own bits: the game answers true
        std::vector<uint32_t> asked;
        uint8_t al;
    };
    // In the four-player case index 2 at x = 60 is 10 away, and 100 is more than 16, so index 3 at
    // x = 50 is asked and answers true. In the second case index 2 at 51 gives 1, which is within
    // 16.
    const Case cases[] = {
        {"two players: no extra work", true, {0, 50}, 0, {}, 0},
        {"three: index 2 only, in range", true, {0, 100, 51}, 0, {2}, 1},
        {"three: index 2 out of range", true, {0, 100, 60}, 0, {2}, 0},
        {"four: index 2 then 3", true, {0, 100, 60, 50}, 0, {2, 3}, 1},
        {"the game said yes", true, {0, 100, 51}, 1, {}, 1},
        {"code off", false, {0, 100, 51}, 0, {}, 0},
    };
    // The factor applied to the squared radius; at 1 the limit stays 4 * 4 = 16.
    SetFloat(0x00448F28, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases use different numbers of players, so the slots of the one before are wiped;
        // leftovers could pass for extra players.
        patch_test::Zero(kSlotEntries, 0x20000);
        SetMode(c.on, 4);
        MakePlayers(c.xs);
        patch_test::Zero(kObject, 64);
        SetVec(kObject, 50, 0, 0);
        GuestStore<uint8_t>(GuestMemoryBase, kObject + 35, 4);
        GuestStore<uint16_t>(GuestMemoryBase, kObject + 25, c.alwaysOn ? 0x800 : 0);
        SetWord(kHolder, kObject);
        std::vector<uint32_t> asked;
        RecordAskedIndexes(asked);
        X86Context ctx = patch_test::ThreadContext(0);
        ctx.esi = PlayerObject(0) + kMpPlayerPosition; // the game tests its first player
        const uint32_t esp = patch_test::Call(&MpProximityTrigger, ctx, {kHolder});
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(ctx.eax & 0xFF, c.al);
        // Only al carries the answer; the upper 24 bits of eax must come through unchanged.
        EXPECT_EQ(ctx.eax & ~0xFFu, kEaxMarker & ~0xFFu);
        EXPECT_EQ(ctx.esp, esp + 4); // the game routine's cdecl return
        // The manager goes in ecx, as the game's own member calls pass it.
        if (!c.asked.empty()) EXPECT_EQ(LastStandInCall(0x000124F0)->ecx, kManager);
    }
}

// Release is the reverse of the trigger: a true from the game is turned into false while an extra
// player is still near. A false needs no further work, so the manager is not asked then.
TEST_F(MpHooksTest, ProximityReleaseTurnsTrueFalseForANearExtraPlayer) {
    struct Case {
        const char* name;
        uint32_t gameAnswer;
        float x2;
        uint8_t al;
    };
    const Case cases[] = {{"index 2 within", 1, 3, 0}, {"index 2 away", 1, 30, 1}, {"game said false", 0, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Players 0 and 1 stand at 100, away from the tested origin, so only index 2 can change
        // the answer.
        MakePlayers({100, 100, c.x2});
        std::vector<uint32_t> asked;
        RecordAskedIndexes(asked);
        ScriptStandIn(0x00181F80, [&c](X86Context&, uint8_t*) { return c.gameAnswer; });
        SetVec(kPosition, 0, 0, 0);
        X86Context ctx = patch_test::ThreadContext(0);
        // Stack arguments are 32-bit words, so the float is passed as its bits.
        patch_test::Call(&MpProximityRelease, ctx, {kPosition, Bits(25.0f)});
        EXPECT_EQ(ctx.eax & 0xFF, c.al);
        EXPECT_EQ(asked, c.gameAnswer ? std::vector<uint32_t> {2} : std::vector<uint32_t> {});
    }
}

// The scan stand-in accepts the candidates of `candidates` in turn: each
// time al = 1 with the candidate at esp+24, then MpRecordTriggeringPlayer;
// it stops at the first al the hook leaves set. It answers its final al.
void ScriptScan(std::vector<uint32_t> candidates) {
    // The candidates are captured by value because the script runs after ScriptScan has returned.
    ScriptStandIn(0x00177F70, [candidates](X86Context& ctx, uint8_t* base) -> uint32_t {
        for (uint32_t candidate : candidates) {
            GuestStore<uint32_t>(base, ctx.esp + 24, candidate);
            // al is set anew for each candidate because the hook clears it to keep the scan going.
            // With the code off the hook leaves it set, and the scan ends at the line below.
            ctx.eax = 1;
            MpRecordTriggeringPlayer(ctx, base);
            if (ctx.eax & 0xFF) return 1;
        }
        return 0;
    });
}

TEST_F(MpHooksTest, ScanCollectsEachLivePlayerOnceAndAnswersForAll) {
    MakePlayers({0, 0, 0});
    // Player 2 twice, a non-player object, player 0.
    ScriptScan({PlayerObject(2), PlayerObject(2), kObject, PlayerObject(0)});
    X86Context ctx = patch_test::ThreadContext(0);
    patch_test::Call(&MpCollectTriggeringPlayers, ctx, {});
    // The list keeps the order of acceptance: player 2 enters once although it was accepted twice,
    // and the object that is no player is left out.
    EXPECT_EQ(MpTriggeringPlayers(), (MpPlayerList {PlayerObject(2), PlayerObject(0)}));
    EXPECT_EQ(MpFirstTriggeringPlayer, PlayerObject(2));
    EXPECT_EQ(ctx.eax & 0xFF, 1u); // the scan ended with al 0; the hook answers true

    // A new scan starts empty; accepting nobody leaves al as the scan set it.
    ScriptScan({});
    // The context and the lists still hold the first scan's results, so this shows that the hook
    // clears the list and the first player before it scans.
    patch_test::Call(&MpCollectTriggeringPlayers, ctx, {});
    EXPECT_TRUE(MpTriggeringPlayers().empty());
    EXPECT_EQ(MpFirstTriggeringPlayer, 0u);
    EXPECT_EQ(ctx.eax & 0xFF, 0u);
}

// With the code off the game's behaviour must stay as it was: al is not cleared, so the scan stops
// at player 1 and never reaches player 2. The first player is recorded all the same, but the list
// of all players stays empty.
TEST_F(MpHooksTest, SwitchOffStillRecordsTheFirstAndKeepsTheGamesAnswer) {
    SetMode(false, 4);
    MakePlayers({0, 0, 0});
    ScriptScan({PlayerObject(1), PlayerObject(2)});
    X86Context ctx = patch_test::ThreadContext(0);
    patch_test::Call(&MpCollectTriggeringPlayers, ctx, {});
    EXPECT_EQ(MpFirstTriggeringPlayer, PlayerObject(1));
    EXPECT_TRUE(MpTriggeringPlayers().empty());
    EXPECT_EQ(ctx.eax & 0xFF, 1u); // the scan stopped at its first candidate
    EXPECT_EQ(StandInCallCount(0x00177F70), 1u);
}

// Orientation row `kind` and a player's direction.
void SetRow(uint32_t kind, float x, float y, float z) {
    // A row is three floats, 12 bytes, so kind 2 starts at byte 24 of the table.
    SetVec(kMpOrientationTable + 12 * kind, x, y, z);
}
void Face(uint32_t player, float x, float y, float z) {
    SetVec(PlayerObject(player) + kMpPlayerOrientation, x, y, z);
}

TEST_F(MpHooksTest, AlignmentWithinAboutTwoDegrees) {
    MakePlayers({0});
    // The row has length 2 while the directions are about 1 long, so the aligned case passes only
    // if the lengths are divided out and the angle alone counts.
    SetRow(1, 0, 0, 2);
    struct Case {
        float x, y, z;
        bool aligned;
    };
    // 1 degree off: aligned; 3 degrees off, opposite, or a zero direction: not.
    const Case cases[] = {{0.01745f, 0, 1, true}, {0.0524f, 0, 1, false}, {0, 0, -1, false}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        Face(0, c.x, c.y, c.z);
        EXPECT_EQ(MpPlayerAligned(GuestMemoryBase, PlayerObject(0), 1), c.aligned) << c.x << " " << c.z;
    }
    EXPECT_FALSE(MpPlayerAligned(GuestMemoryBase, PlayerObject(0), 6));
    // The kind: +60 for the one class, +48 otherwise.
    SetWord(kObject, kMpKindAt60Class);
    // Both kind words are filled with different values, so reading the wrong offset gives a wrong
    // kind, not a lucky match.
    SetWord(kObject + 48, 4);
    SetWord(kObject + 60, 2);
    EXPECT_EQ(MpObjectKind(GuestMemoryBase, kObject), 2u);
    SetWord(kObject, 0x1234);
    EXPECT_EQ(MpObjectKind(GuestMemoryBase, kObject), 4u);
}

// The hook takes the players found by the scan, drops those already facing the way the object's
// kind asks for, and files the rest under the object's address. Kinds above 5 have no row to face,
// so nobody is dropped for them.
TEST_F(MpHooksTest, TrackingSkipsAlignedPlayersAndTracksAllForKindsAboveFive) {
    MakePlayers({0, 0, 0});
    SetRow(3, 1, 0, 0);
    Face(0, 1, 0, 0); // aligned with kind 3
    Face(1, 0, 1, 0);
    Face(2, 0, 0, 1);
    struct Case {
        const char* name;
        uint32_t kind;
        std::vector<uint32_t> triggering;
        std::vector<uint32_t> tracked; // empty: no entry, al 0
    };
    const Case cases[] = {
        {"aligned player skipped", 3, {PlayerObject(0), PlayerObject(1)}, {PlayerObject(1)}},
        {"kind 6 tracks every player",
         6,
         {PlayerObject(0), PlayerObject(1), PlayerObject(2)},
         {PlayerObject(0), PlayerObject(1), PlayerObject(2)}},
        {"only aligned players: no entry", 3, {PlayerObject(0)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpTrackedPlayerMap().clear();
        MpTriggeringPlayers() = c.triggering;
        // A class word of 0 is not the special class, so the kind is read from +48.
        SetWord(kObject, 0);
        SetWord(kObject + 48, c.kind);
        X86Context ctx = patch_test::ThreadContext(0);
        ctx.esi = kObject;
        // al is 1 and the byte above it is 5. When nobody is left to track, only al is cleared,
        // giving 0x500.
        ctx.eax = 0x501;
        MpTrackTriggeringPlayers(ctx, GuestMemoryBase);
        if (c.tracked.empty()) {
            EXPECT_FALSE(MpTrackedPlayerMap().contains(kObject));
            EXPECT_EQ(ctx.eax, 0x500u);
        } else {
            EXPECT_EQ(MpTrackedPlayerMap()[kObject], c.tracked);
            EXPECT_EQ(ctx.eax, 0x501u);
        }
    }
    // A second pass adds no duplicates.
    MpTriggeringPlayers() = {PlayerObject(1), PlayerObject(1)};
    MpTrackedPlayerMap()[kObject] = {PlayerObject(1)};
    X86Context ctx = patch_test::ThreadContext(0);
    ctx.esi = kObject;
    ctx.eax = 1;
    MpTrackTriggeringPlayers(ctx, GuestMemoryBase);
    EXPECT_EQ(MpTrackedPlayerMap()[kObject], MpPlayerList {PlayerObject(1)});
}

// For kind k in edi the hook answers k once nobody is left to wait for, and k + 1 while someone
// still has to turn. On the way it drops players who are aligned or no longer live, and an entry
// that becomes empty is erased. Without an entry the first player alone decides.
TEST_F(MpHooksTest, UpdateTrackedPlayersGivesKOrKPlusOne) {
    MakePlayers({0, 0, 0});
    SetRow(2, 0, 1, 0);
    Face(0, 0, 1, 0); // aligned with 2
    Face(1, 1, 0, 0);
    Face(2, 1, 0, 0);
    SetRow(1, 0, 0, 1);
    struct Case {
        const char* name;
        bool entry;
        MpPlayerList list;
        uint32_t kind;
        uint32_t eax;
        MpPlayerList left; // when the entry stays
    };
    // In the second case player 0 faces row 2 and is dropped, while player 2 faces along x and
    // stays, so eax is 2 + 1 = 3. In the fourth, kind 1 points along z and player 0 along y, so
    // the answer is 1 + 1 = 2. Kind 6 touches neither eax nor the list.
    const Case cases[] = {
        {"players left the list: emptied, k", true, {PlayerObject(3), 0, kObject}, 2, 2, {}},
        {"an aligned one dropped, one stays: k + 1", true, {PlayerObject(0), PlayerObject(2)}, 2, 3, {PlayerObject(2)}},
        {"no entry, first player aligned: k", false, {}, 2, 2, {}},
        {"no entry, first player not aligned: k + 1", false, {}, 1, 2, {}},
        {"kind above 5: eax unchanged", true, {PlayerObject(1)}, 6, kEaxMarker, {PlayerObject(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpTrackedPlayerMap().clear();
        if (c.entry) MpTrackedPlayerMap()[kObject] = c.list;
        X86Context ctx = patch_test::ThreadContext(0);
        ctx.esi = kObject;
        ctx.edi = c.kind;
        ctx.eax = kEaxMarker;
        MpUpdateTrackedPlayers(ctx, GuestMemoryBase);
        EXPECT_EQ(ctx.eax, c.eax);
        // An entry may remain only with players in it; the emptied one must be gone from the map,
        // and asking without an entry must not create one.
        if (c.entry && !c.left.empty()) EXPECT_EQ(MpTrackedPlayerMap()[kObject], c.left);
        else EXPECT_FALSE(MpTrackedPlayerMap().contains(kObject));
    }
}

TEST_F(MpHooksTest, RepeatRunsOncePerPendingPlayerWithTheSameArgument) {
    MakePlayers({0, 0, 0, 0});
    // The order 3, 0, 2 differs from the index order, and kObject is no live player, so the
    // pending list must show both that order is kept and that dead entries are dropped.
    MpTrackedPlayerMap()[kObject] = {PlayerObject(3), PlayerObject(0), kObject, PlayerObject(2)};
    X86Context ctx = patch_test::ThreadContext(0);
    ctx.esi = kObject;
    MpForEachTrackedPlayer(ctx, GuestMemoryBase);
    EXPECT_EQ(MpPendingPlayers(), (MpPlayerList {PlayerObject(3), PlayerObject(0), PlayerObject(2)}));
    // The players move from the object's entry to the pending list, so the same entry cannot start
    // a second repeat.
    EXPECT_FALSE(MpTrackedPlayerMap().contains(kObject));

    // Each run: the argument and the id the compiled code passes; the run
    // then spoils its argument and esp as a routine may.
    struct Run {
        uint32_t argument, id;
    };
    std::vector<Run> runs;
    ScriptStandIn(0x00058050, [&runs](X86Context& c, uint8_t* base) -> uint32_t {
        runs.push_back({GuestArg(c, base, 0), MpTakeCurrentTrackedPlayerId(base, 0xDEF)});
        // A routine may overwrite its own argument slot and leave esp elsewhere. The repeat must
        // therefore write the argument and reset esp before each run, or the second run would see
        // 0xBAD.
        GuestStore<uint32_t>(base, c.esp + 4, 0xBAD);
        c.esp -= 64;
        return 0;
    });
    const uint32_t esp = patch_test::Call(&MpRepeatForTrackedPlayers, ctx, {0x4242});
    ASSERT_EQ(runs.size(), 3u);
    // Ids are 0x100 plus the player index, in the pending order 3, 0, 2.
    const uint32_t ids[] = {0x103, 0x100, 0x102};
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(runs[n].argument, 0x4242u) << n;
        EXPECT_EQ(runs[n].id, ids[n]) << n;
    }
    EXPECT_EQ(ctx.esp, esp + 4 - 64); // what the last run left
    EXPECT_TRUE(MpPendingPlayers().empty());
    EXPECT_EQ(MpCurrentTrackedPlayer, 0u);

    // Nothing pending: one run, with the default id.
    runs.clear();
    // With the pending list used up, the hook must still run the routine once, as the game would,
    // and the id falls back to the caller's default.
    ctx = patch_test::ThreadContext(0);
    patch_test::Call(&MpRepeatForTrackedPlayers, ctx, {7});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].id, 0xDEFu);
}

TEST_F(MpHooksTest, AssignNearestPlayerPrefersTheFirstTriggeringPlayer) {
    MakePlayers({0, 10, 20});
    // The position is read at +4 of the object that +56 points to. At x = 19 the players at 0, 10
    // and 20 are 19, 9 and 1 away, so player 2 is nearest.
    SetVec(kObject + 4, 19, 0, 0);
    const uint32_t object = 0x00E59000;
    SetWord(object + 56, kObject);
    struct Case {
        const char* name;
        bool on;
        uint32_t first;
        uint32_t edx, index;
    };
    // Player 1 in the first case is farther away than player 2, so getting 0x101 shows that the
    // triggering player goes before distance. With the code off edx keeps 0xEDED and nothing is
    // recorded; the index in that row is not compared.
    const Case cases[] = {
        {"first triggering player", true, PlayerObject(1), 0x101, 1},
        {"else the nearest", true, 0, 0x102, 2},
        {"a non-live first falls back to the nearest", true, kObject, 0x102, 2},
        {"code off", false, PlayerObject(1), 0xEDEDu, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMode(c.on, 3);
        MpAssignedPlayerIdMap().clear();
        MpAssignedPlayerIndexMap().clear();
        MpFirstTriggeringPlayer = c.first;
        X86Context ctx = patch_test::ThreadContext(0);
        ctx.esi = object;
        ctx.edx = 0xEDED;
        MpAssignNearestPlayer(ctx, GuestMemoryBase);
        EXPECT_EQ(ctx.edx, c.edx);
        if (c.on) {
            EXPECT_EQ(MpAssignedPlayerIdMap()[object], c.edx);
            EXPECT_EQ(MpAssignedPlayerIndexMap()[object], c.index);
        } else {
            EXPECT_TRUE(MpAssignedPlayerIdMap().empty());
        }
    }
    // Nobody: the unchanged edx and index 0.
    SetMode(true, 3);
    // Wiping the slots leaves no live player at all, so neither the first triggering player nor a
    // nearest one can be found.
    patch_test::Zero(kSlotEntries, 0x20000);
    MpFirstTriggeringPlayer = 0;
    X86Context ctx = patch_test::ThreadContext(0);
    ctx.esi = object;
    ctx.edx = 0xEDED;
    MpAssignNearestPlayer(ctx, GuestMemoryBase);
    EXPECT_EQ(MpAssignedPlayerIdMap()[object], 0xEDEDu);
    EXPECT_EQ(MpAssignedPlayerIndexMap()[object], 0u);
}

// ------------------------------------------------------------------ slots

// The records the release stand-ins were called on, in order.
struct Releases {
    std::vector<uint32_t> weak, use;
};
void RecordReleases(Releases& r) {
    ScriptStandIn(0x00012070, [&r](X86Context& ctx, uint8_t*) -> uint32_t {
        r.weak.push_back(ctx.ecx);
        return 0;
    });
    ScriptStandIn(0x00012350, [&r](X86Context& ctx, uint8_t*) -> uint32_t {
        r.use.push_back(ctx.ecx);
        return 0;
    });
}

TEST_F(MpHooksTest, PerPlayerLoopRunsForPlayersZeroAndTwoWithTheirOverrides) {
    // Index 1 holds an empty holder, so the loop has to step over a gap and not stop at it.
    MakeList({{Kind::kPlayer, 0}, {Kind::kNullHolder, 1}, {Kind::kPlayer, 2}});
    SetMode(true, 3);
    const uint32_t object = 0x00E59000;
    patch_test::Zero(object, 0x100);
    // Only the lowest bit belongs to the loop; 0xF0 stands for other flags that must survive.
    SetWord(object + kMpSlotFlags, 0xF0);
    struct Run {
        int32_t override;
        uint32_t ecx, argument;
    };
    std::vector<Run> runs;
    // Player 2's run sets the flag bit; each run spoils esp and the argument.
    ScriptStandIn(0x0019A420, [&runs, object](X86Context& ctx, uint8_t* base) -> uint32_t {
        runs.push_back({MpPlayerOverride, ctx.ecx, GuestArg(ctx, base, 0)});
        // The bit is set only in player 2's run. The loop has to note it per player and merge it
        // at the end, which gives mask 0b100 and flags 0xF0 | 1 = 0xF1.
        if (MpPlayerOverride == 2) SetWord(object + kMpSlotFlags, Word(object + kMpSlotFlags) | 1);
        GuestStore<uint32_t>(base, ctx.esp + 4, 0xBAD);
        // ecx is spoiled as well, so the loop must load the object again before the next player.
        ctx.ecx = 0;
        return 0;
    });
    X86Context ctx = patch_test::ThreadContext(0);
    const uint32_t esp = patch_test::Call(&MpPerPlayerSlotLoop, ctx, {0x77}, object);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].override, 0);
    EXPECT_EQ(runs[1].override, 2);
    for (const Run& r : runs) {
        EXPECT_EQ(r.ecx, object);
        EXPECT_EQ(r.argument, 0x77u);
    }
    EXPECT_EQ(MpPlayerOverride, -1);
    // The return address and the one argument are popped once, however many runs there were and
    // whatever they did to esp.
    EXPECT_EQ(ctx.esp, esp + 8);
    EXPECT_EQ(Word(object + kMpSlotFlags), 0xF1u); // from player 2's run, the other bits kept
    EXPECT_EQ(MpSlotPairMap()[object + kMpSlotA].mask, 0b100u);

    // No run sets it: the bit ends clear.
    runs.clear();
    ScriptStandIn(0x0019A420, [&runs](X86Context& c, uint8_t* base) -> uint32_t {
        runs.push_back({MpPlayerOverride, c.ecx, GuestArg(c, base, 0)});
        return 0;
    });
    ctx = patch_test::ThreadContext(0);
    patch_test::Call(&MpPerPlayerSlotLoop, ctx, {0x77}, object);
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(Word(object + kMpSlotFlags), 0xF0u);
}

// The hook moves the pair in the slot into the entry of the player it names and clears the slot.
// The first pair of a player wins: a second one, or one for a player who is not live, is dropped
// and its held object released, so no reference is lost.
TEST_F(MpHooksTest, PerPlayerSlotsKeepsOnePairPerPlayerAndDropsTheRest) {
    // The third entry holds player object 5, so PlayerObject(2) is a player address that is not in
    // the list.
    MakeList({{Kind::kPlayer, 0}, {Kind::kPlayer, 1}, {Kind::kPlayer, 5}});
    SetMode(true, 4);
    Releases released;
    RecordReleases(released);
    const uint32_t object = 0x00E59000, slot = object + kMpSlotA;
    X86Context ctx = patch_test::ThreadContext(0);
    struct Case {
        const char* name;
        uint32_t player, held;
        bool kept;
    };
    const Case cases[] = {
        {"player 1's pair kept", PlayerObject(1), 0x11, true},
        {"player 1's second pair dropped", PlayerObject(1), 0x12, false},
        {"a non-live player's pair dropped", PlayerObject(2), 0x13, false},
        {"player 0's pair kept", PlayerObject(0), 0x14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWord(slot, c.player);
        SetWord(slot + 4, c.held);
        MpPerPlayerSlots(ctx, GuestMemoryBase, slot);
        EXPECT_EQ(Word(slot), 0u);
        EXPECT_EQ(Word(slot + 4), 0u);
    }
    // This refers into the map, and the teardown below erases the entry, so it must not be used
    // after that.
    const MpSlotPairs& pairs = MpSlotPairMap()[slot];
    EXPECT_EQ(pairs.pairs[1][1], 0x11u);
    EXPECT_EQ(pairs.pairs[0][1], 0x14u);
    EXPECT_EQ(released.weak, (std::vector<uint32_t> {0x12, 0x13}));

    // The teardown releases every saved held object in pair order, then the
    // game routine runs; the entry is gone.
    released.weak.clear();
    ctx = patch_test::ThreadContext(0);
    patch_test::Call(&MpReleasePlayerSlotsThenA, ctx, {}, object);
    // Player 1's pair was saved first, yet 0x14 comes first: the release follows the player index
    // and not the order of saving.
    EXPECT_EQ(released.weak, (std::vector<uint32_t> {0x14, 0x11}));
    EXPECT_FALSE(MpSlotPairMap().contains(slot));
    EXPECT_EQ(StandInCallCount(0x0019A180), 1u);
}

TEST_F(MpHooksTest, ForeignObjectsAreSkippedAndTheirHeldObjectReleased) {
    MakeList({{Kind::kPlayer, 0}, {Kind::kPlayer, 1}});
    SetMode(true, 2);
    Releases released;
    RecordReleases(released);
    struct Case {
        const char* name;
        int32_t override;
        uint32_t x;
        bool strict;
        bool skipped;
    };
    // With an override the routine runs only for an X of the same index. The variants differ for
    // objects that are no player: A skips them under override 0, while B lets them through there
    // and skips them only for the extra player.
    const Case cases[] = {
        {"no override", -1, PlayerObject(0), true, false},
        {"override 1, X of index 1", 1, PlayerObject(1), true, false},
        {"override 1, X of index 0", 1, PlayerObject(0), true, true},
        {"override 0, not a player, strict", 0, kObject, true, true},
        {"override 0, not a player, B", 0, kObject, false, false},
        {"override 1, not a player, B", 1, kObject, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        released.use.clear();
        ResetStandIns();
        RecordReleases(released);
        MpPlayerOverride = c.override;
        const uint32_t routine = c.strict ? 0x00199DC0 : 0x00199F30;
        X86Context ctx = patch_test::ThreadContext(0);
        const uint32_t esp =
            patch_test::Call(c.strict ? &MpSkipForeignObjectA : &MpSkipForeignObjectB, ctx, {c.x, 0x5E});
        EXPECT_EQ(StandInCallCount(routine), c.skipped ? 0u : 1u);
        // A skipped call still has to release the held object, once; when the routine runs, the
        // hook must not release it.
        EXPECT_EQ(released.use, c.skipped ? std::vector<uint32_t> {0x5E} : std::vector<uint32_t> {});
        // Only the return address is popped on both paths, so the caller can remove its two
        // arguments without knowing whether the routine ran.
        EXPECT_EQ(ctx.esp, esp + 4);
    }
}

TEST_F(MpHooksTest, CallWithPlayerOverrideRunsThePerPlayerVariant) {
    X86Context ctx = patch_test::ThreadContext(0);
    uint32_t esp = patch_test::Call(&MpCallWithPlayerOverride, ctx, {0x31, 0x32}, 0xC0);
    EXPECT_EQ(StandInCallCount(0x00091F90), 1u);
    EXPECT_EQ(StandInCallCount(0x00091D30), 0u);
    // Both routines must leave the same stack, with the return address and two arguments gone: 4 +
    // 8 = 12 bytes.
    EXPECT_EQ(ctx.esp, esp + 12);

    MpPlayerOverride = 3;
    ctx = patch_test::ThreadContext(0);
    esp = patch_test::Call(&MpCallWithPlayerOverride, ctx, {0x31, 0x32}, 0xC0);
    ASSERT_EQ(StandInCallCount(0x00091D30), 1u);
    const StandInCall call = *LastStandInCall(0x00091D30);
    EXPECT_EQ(call.ecx, 0xC0u);
    EXPECT_EQ(call.args[0], 0x31u);
    // The per-player variant gets the override, 3, in place of the caller's second argument, 0x32.
    EXPECT_EQ(call.args[1], 3u);
    EXPECT_EQ(ctx.eax, 0x31u);
    EXPECT_EQ(ctx.esp, esp + 12);
}

// The three steps follow one another: the restore loads the first player's pair into the slot, the
// call runs under that player's override, and the advance saves the pair back and loads the next
// one. True from the advance means another pass is due; false means the loop is over and its state
// is cleared.
TEST_F(MpHooksTest, SlotLoopStepsCarryEachPlayersPairAndMask) {
    MakeList({{Kind::kPlayer, 0}, {Kind::kPlayer, 1}, {Kind::kPlayer, 2}});
    SetMode(true, 3);
    const uint32_t object = 0x00E59000, slot = object + kMpSlotA;
    patch_test::Zero(object, 0x100);
    MpSlotPairs& saved = MpSlotPairMap()[slot];
    saved.pairs[0][0] = PlayerObject(0);
    saved.pairs[0][1] = 0xA0;
    saved.pairs[2][0] = PlayerObject(2);
    saved.pairs[2][1] = 0xA2;
    saved.mask = 0b100;
    // The shared flag starts set although player 0's bit in the mask is clear, so the restore has
    // to overwrite it with that player's own bit.
    SetWord(object + kMpSlotFlags, 1); // the mask stays
    X86Context ctx = patch_test::ThreadContext(0);
    ctx.esi = object;
    MpRestoreNextPlayerSlot(ctx, GuestMemoryBase);
    EXPECT_EQ(MpSlotObject, object);
    EXPECT_EQ(MpSlotPlayer, 0);
    EXPECT_EQ(Word(slot + 4), 0xA0u);
    EXPECT_EQ(Word(object + kMpSlotFlags) & 1, 0u); // player 0's bit of the mask
    // The call as the slot player sees the override.
    int32_t seen = -2;
    ScriptStandIn(0x001FB940, [&seen](X86Context&, uint8_t*) -> uint32_t {
        seen = MpPlayerOverride;
        return 0;
    });
    patch_test::Call(&MpCallAsSlotPlayer, ctx, {}, object);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(MpPlayerOverride, -1);
    SetWord(slot + 4, 0xB0); // player 0's run changed its held object
    EXPECT_TRUE(MpAdvancePlayerSlot(ctx, GuestMemoryBase));
    // Player 1 is live but has no saved pair, so the loop goes from 0 straight to 2.
    EXPECT_EQ(MpSlotPlayer, 2);
    EXPECT_EQ(Word(slot + 4), 0xA2u);
    EXPECT_EQ(Word(object + kMpSlotFlags) & 1, 1u);
    EXPECT_FALSE(MpAdvancePlayerSlot(ctx, GuestMemoryBase));
    EXPECT_EQ(MpSlotObject, 0u);
    EXPECT_EQ(MpSlotPlayer, -1);
    EXPECT_EQ(Word(slot), 0u);
    // The 0xB0 written during player 0's pass replaced the saved 0xA0, while player 2's unchanged
    // pair was saved back as it was.
    EXPECT_EQ(MpSlotPairMap()[slot].pairs[0][1], 0xB0u);
    EXPECT_EQ(MpSlotPairMap()[slot].pairs[2][1], 0xA2u);
    EXPECT_EQ(Word(object + kMpSlotFlags) & 1, 1u); // the mask is not empty
}

// Slot B also starts without any saved pair: the loop visits live players and fills in their pairs
// as it goes. Before each new pass it puts the routine's entry state back, with the return word in
// eax and the two stack words cleared.
TEST_F(MpHooksTest, SlotLoopBServesLivePlayersAndReleasesTheHeldWord) {
    MakeList({{Kind::kPlayer, 0}, {Kind::kNullHolder, 1}, {Kind::kPlayer, 2}});
    SetMode(true, 3);
    Releases released;
    RecordReleases(released);
    const uint32_t object = 0x00E59000, slot = object + kMpSlotB;
    patch_test::Zero(object, 0x100);
    SetWord(object + kMpSlotReturnWord, 0x80);
    X86Context ctx = patch_test::ThreadContext(0);
    ctx.esi = object;
    MpRestorePlayerSlotB(ctx, GuestMemoryBase);
    EXPECT_EQ(MpSlotPlayer, 0);
    // This plays the part of player 0's pass: it leaves a pair in the slot and two words on the
    // stack. Of the stack words only the one at +28 is a held object, so 0x28 is released and 0x24
    // is merely cleared.
    SetWord(slot, PlayerObject(0));
    SetWord(slot + 4, 0xC0);
    SetWord(ctx.esp + 24, 0x24);
    SetWord(ctx.esp + 28, 0x28);
    ctx.eax = 0;
    EXPECT_TRUE(MpAdvancePlayerSlotB(ctx, GuestMemoryBase));
    EXPECT_EQ(MpSlotPlayer, 2); // index 1 has no player and no pair
    EXPECT_EQ(ctx.eax, 0x80u);
    EXPECT_EQ(Word(ctx.esp + 24), 0u);
    EXPECT_EQ(Word(ctx.esp + 28), 0u);
    EXPECT_EQ(released.use, std::vector<uint32_t> {0x28});
    EXPECT_EQ(MpSlotPairMap()[slot].pairs[0][1], 0xC0u);
    EXPECT_FALSE(MpAdvancePlayerSlotB(ctx, GuestMemoryBase));
    EXPECT_EQ(MpSlotObject, 0u);
    // Code off: the restore does nothing.
    SetMode(false, 3);
    MpRestorePlayerSlotB(ctx, GuestMemoryBase);
    EXPECT_EQ(MpSlotObject, 0u);
}

// ------------------------------------------------------------- counters

TEST_F(MpHooksTest, CountersChangeOnlyWhenArmedAndAlwaysPop) {
    constexpr uint32_t kBlock = 0x00E5A000;
    struct Case {
        const char* name;
        bool on, armed;
        bool increment;
        int32_t before, after;
        bool changed; // eax names the count
    };
    // With the code on, a change needs its permission; with the code off, the counters work as in
    // the game without one. A decrement stops at 0, yet it still counts as done and returns the
    // address of the count.
    const Case cases[] = {
        {"unarmed increment", true, false, true, 5, 5, false},  {"armed increment", true, true, true, 5, 6, true},
        {"code off increment", false, false, true, 5, 6, true}, {"unarmed decrement", true, false, false, 5, 5, false},
        {"armed decrement", true, true, false, 5, 4, true},     {"decrement at 0", true, true, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMode(c.on, 4);
        (c.increment ? MpCounterIncrementArmed : MpCounterDecrementArmed) = c.armed;
        // The count that argument 1 selects lies at byte 12 + 8 = 20 of the block.
        SetWord(kBlock + 12 + 8, static_cast<uint32_t>(c.before));
        X86Context ctx = patch_test::ThreadContext(0);
        const uint32_t esp =
            patch_test::Call(c.increment ? &MpCounterIncrement : &MpCounterDecrement, ctx, {1}, kBlock);
        EXPECT_EQ(static_cast<int32_t>(Word(kBlock + 20)), c.after);
        // The argument is popped even when the count is left alone, or the caller's stack would
        // drift.
        EXPECT_EQ(ctx.esp, esp + 8);
        EXPECT_EQ(ctx.eax, c.changed ? kBlock + 20 : kEaxMarker);
        // A decrement also leaves the new count in ecx, which is checked for the stop at 0 too.
        if (!c.increment && c.changed) EXPECT_EQ(static_cast<int32_t>(ctx.ecx), c.after);
        // A permission covers one call: both flags are down afterwards, so the next change has to
        // be armed again.
        EXPECT_FALSE(MpCounterIncrementArmed);
        EXPECT_FALSE(MpCounterDecrementArmed);
    }
    // The permissions are the player-slot patch's flags.
    EXPECT_EQ(&MpCounterIncrementArmed, &PlayerCreateFlag[0]);
    EXPECT_EQ(&MpCounterDecrementArmed, &PlayerCreateFlag[1]);
}

TEST_F(MpHooksTest, TimersCountDownToExpiry) {
    constexpr uint32_t kTimers = 0x00E5A000, kLink = 0x00E5A100;
    // ecx does not point at the timers but at a word holding their address.
    SetWord(kLink, kTimers);
    // One timer runs out in this step, one is already at 0, one keeps running and one is negative.
    // Only those above 0 are counted down.
    const float times[4] = {0.01f, 0.0f, 1.0f, -1.0f};
    for (uint32_t n = 0; n < 4; ++n) {
        SetFloat(kTimers + kMpTimerOffsets[n], times[n]);
        // The word behind each timer gets its own mark, so the test sees that only the expired
        // timer's word is replaced.
        SetWord(kTimers + kMpTimerOffsets[n] + 4, 0x10 + n);
    }
    X86Context ctx = patch_test::ThreadContext(0);
    ctx.ecx = kLink;
    SetFloat(ctx.esp + 4, 0.016f);
    SetMode(false, 4);
    EXPECT_FALSE(MpStepObjectTimers(ctx, GuestMemoryBase));
    EXPECT_EQ(Float(kTimers), 0.01f);
    SetMode(true, 4);
    // 0.01 - 0.016 would be below 0, so the timer is set to exactly 0 and its word to the expired
    // value; it then stays at 0 and cannot expire twice.
    EXPECT_TRUE(MpStepObjectTimers(ctx, GuestMemoryBase));
    EXPECT_EQ(Float(kTimers), 0.0f);
    EXPECT_EQ(Word(kTimers + 4), kMpTimerExpired);
    EXPECT_EQ(Float(kTimers + 8), 0.0f); // at 0: left alone
    EXPECT_EQ(Word(kTimers + 12), 0x11u);
    EXPECT_EQ(Float(kTimers + 20), 1.0f - 0.016f);
    EXPECT_EQ(Word(kTimers + 24), 0x12u);
    EXPECT_EQ(Float(kTimers + 28), -1.0f);
    EXPECT_EQ(Word(kTimers + 32), 0x13u);
}

// ----------------------------------------------------------------- owners

TEST_F(MpHooksTest, ObjectOwnerRecordedAndItsResourceRemadeForIt) {
    MakePlayers({0, 0, 0});
    const uint32_t object = 0x00E59000, resource = 0x00E59400, made = 0x00E59800;
    patch_test::Zero(object, 0x200);
    // The argument is the address of a word that points at the owner, not the owner itself.
    SetWord(kHolder, PlayerObject(2));
    X86Context ctx = patch_test::ThreadContext(0);
    patch_test::Call(&MpRecordObjectOwner, ctx, {kHolder}, object);
    EXPECT_EQ(MpCurrentOwner, PlayerObject(2));
    EXPECT_EQ(MpOwnerMap()[object], PlayerObject(2));
    EXPECT_EQ(StandInCallCount(0x0023F7F0), 1u);

    Releases released;
    RecordReleases(released);
    // The words at +340 and +344 form a pair: the resource and the object that holds it. Both must
    // be replaced together, and the old holder, 0x344, is released.
    SetWord(object + 340, resource);
    SetWord(object + 344, 0x344);
    SetWord(resource + 164, 0); // made for player 0
    ScriptStandIn(0x0002E0E0, [made](X86Context& c, uint8_t* base) -> uint32_t {
        const uint32_t out = GuestArg(c, base, 0);
        GuestStore<uint32_t>(base, out, made);
        GuestStore<uint32_t>(base, out + 4, 0x999);
        return 0;
    });
    ctx = patch_test::ThreadContext(0);
    ctx.esi = object;
    MpApplyObjectOwner(ctx, GuestMemoryBase);
    const StandInCall pair = *LastStandInCall(0x0002E0E0);
    EXPECT_EQ(pair.args[0], ctx.esp + 32);
    // The second word is 0 and the third is the owner's player index, 2.
    EXPECT_EQ(pair.args[1], 0u);
    EXPECT_EQ(pair.args[2], 2u);
    const StandInCall copy = *LastStandInCall(0x000CD080);
    // The new resource takes over the contents of the old one from +196 on, so the copy must
    // happen before the old holder is released.
    EXPECT_EQ(copy.ecx, made + 196);
    EXPECT_EQ(copy.args[0], resource + 196);
    EXPECT_EQ(Word(object + 340), made);
    EXPECT_EQ(Word(object + 344), 0x999u);
    EXPECT_EQ(released.use, std::vector<uint32_t> {0x344});

    // Already the owner's: nothing made.
    SetWord(made + 164, 2);
    MpApplyObjectOwner(ctx, GuestMemoryBase);
    EXPECT_EQ(StandInCallCount(0x0002E0E0), 1u);

    // The owner index of the object the word at esi names.
    SetWord(0x00E5A000, object);
    ctx.esi = 0x00E5A000;
    SetWord(ctx.esp + 8, 0xAA);
    MpOwnerPlayerIndex(ctx, GuestMemoryBase);
    EXPECT_EQ(Word(ctx.esp + 8), 2u);
    // Without an owner: the live player of its link when the link's record lives.
    MpOwnerMap().clear();
    // +128 names the player and +132 the link's record, whose second word must not be 0 for the
    // link to count.
    SetWord(object + 128, PlayerObject(1));
    SetWord(object + 132, 0x00E5A100);
    SetWord(0x00E5A104, 1);
    MpOwnerPlayerIndex(ctx, GuestMemoryBase);
    EXPECT_EQ(Word(ctx.esp + 8), 1u);
    SetWord(0x00E5A104, 0);
    // With a dead record and no owner the word is left as it was, here 0xAA, and no player is
    // guessed.
    SetWord(ctx.esp + 8, 0xAA);
    MpOwnerPlayerIndex(ctx, GuestMemoryBase);
    EXPECT_EQ(Word(ctx.esp + 8), 0xAAu);
}

// ------------------------------------------------------------------- pads

TEST_F(MpHooksTest, PadPortFromTheControllerRecordOrTheLinksPortWord) {
    constexpr uint32_t kLink = 0x00E5A000;
    struct Case {
        const char* name;
        uint32_t record, port;
        int32_t expected;
    };
    // Records are 44 bytes each, so offset 88 is port 88 / 44 = 2. Offset 52 is not on a record
    // boundary and 176 is the fifth record, so both fall back to the link's own port word.
    const Case cases[] = {
        {"record of port 2", kMpControllerRecords + 88, 7, 2},
        {"into the middle of record 1", kMpControllerRecords + 44 + 8, 3, 3},
        {"past the four records", kMpControllerRecords + 176, 1, 1},
        {"no record", 0, 0xFFFFFFFF, -1},
    };
    for (const Case& c : cases) {
        SetWord(kLink + 16, c.record);
        SetWord(kLink + 20, c.port);
        EXPECT_EQ(MpControllerPort(GuestMemoryBase, kLink), c.expected) << c.name;
    }
    EXPECT_EQ(MpControllerPort(GuestMemoryBase, 0), -1);

    // Recorded for an object (ecx) from the player at [eax+20].
    MakePlayers({0, 0, 0});
    SetWord(PlayerObject(1) + kMpPlayerControllerLink, kLink);
    // This link now points at record 3, whose port differs from the player's index 1, so a mix-up
    // of the two would show.
    SetWord(kLink + 16, kMpControllerRecords + 44 * 3);
    X86Context ctx = patch_test::ThreadContext(0);
    ctx.ecx = kObject;
    ctx.eax = 0x00E5A100;
    SetWord(ctx.eax + 20, PlayerObject(1));
    MpRecordPlayerPad(ctx, GuestMemoryBase);
    EXPECT_EQ(MpPadSlot, 3);
    EXPECT_EQ(MpPadPlayer, PlayerObject(1));
    EXPECT_EQ(MpPadOwnerMap()[kObject], 0x101u);
    // Applied: the id into edx, and a cleared link word put back.
    MpPadRestorePlayer = PlayerObject(1);
    // The value is saved ahead by the test; applying writes it back to the player's link word and
    // then clears the player, so it is restored only once.
    MpPadRestoreValue = 0x541A68;
    SetWord(kLink + 16, 0);
    ctx.edi = kObject;
    ctx.edx = 0;
    MpApplyPlayerPad(ctx, GuestMemoryBase);
    EXPECT_EQ(ctx.edx, 0x101u);
    EXPECT_EQ(Word(kLink + 16), 0x541A68u);
    EXPECT_EQ(MpPadRestorePlayer, 0u);
}

TEST_F(MpHooksTest, AnyPlayerPressedFromIndexTwoWithThreePlayers) {
    MakePlayers({0, 0, 0});
    SetMode(true, 3);
    constexpr uint32_t kLinks = 0x00E5A000;
    for (uint32_t i = 0; i < 3; ++i) {
        // Ports run against the indexes (player 0 on port 3, player 2 on port 1), so the result
        // can be seen to be a port and not a player.
        SetWord(kLinks + 32 * i + 16, kMpControllerRecords + 44 * (3 - i)); // player i on port 3 - i
        SetWord(PlayerObject(i) + kMpPlayerControllerLink, kLinks + 32 * i);
    }
    // The button words of the ports are 40 bytes apart.
    auto press = [](uint32_t port, uint32_t buttons) { SetWord(kMpPadButtonWords + 40 * port, buttons); };
    for (uint32_t port = 0; port < 4; ++port) press(port, 0);
    // Player 0 holds the buttons, but the search starts at index 2, so it finds nobody and the
    // result stays at -1.
    press(3, 0x12); // player 0
    EXPECT_FALSE(MpFindPlayerPress(2, 0x12));
    EXPECT_EQ(MpPressedPadSlot, -1);
    press(1, 0x10); // player 2
    // The word has only 0x10 of the mask 0x12: one matching button is enough.
    EXPECT_TRUE(MpFindPlayerPress(2, 0x12));
    EXPECT_EQ(MpPressedPadSlot, 1);
    EXPECT_TRUE(MpFindPlayerPress(0, 0x02));
    EXPECT_EQ(MpPressedPadSlot, 3);
    EXPECT_FALSE(MpFindPlayerPress(0, 0x800));
    // The pause patch's entry runs the search once installed; the port it
    // found is the pause patch's MpPausingPlayer.
    EXPECT_EQ(&MpPressedPadSlot, &MpPausingPlayer);
    ResetPausingPlayer();
    // Without an installed search the pause patch's entry answers false even though player 2 is
    // pressing.
    SetMpAnyPlayerPressed(nullptr);
    EXPECT_FALSE(MpAnyPlayerPressed(2, 0x12));
    InstallExtendedMultiplayer();
    EXPECT_TRUE(MpAnyPlayerPressed(2, 0x12));
    EXPECT_EQ(MpPausingPlayer, 1);
    // The search is taken out again so that later tests do not run it through the pause patch.
    SetMpAnyPlayerPressed(nullptr);
    // A player past MpPlayerCount is not asked.
    SetMode(true, 2);
    // Player 0's port is cleared while player 2 still holds 0x10 on port 1, so a true could only
    // come from a player beyond the count of 2.
    press(3, 0);
    EXPECT_FALSE(MpFindPlayerPress(0, 0x10));
}

// -------------------------------------------------------- spawned objects

TEST_F(MpHooksTest, SpawnedObjectRecordedAndHandedOverOnce) {
    const uint32_t creator = 0x00E59000, spawned = 0x00E59400, holder = 0x00E59800;
    ScriptStandIn(0x002CB460, [spawned](X86Context&, uint8_t*) { return spawned; });
    X86Context ctx = patch_test::ThreadContext(0);
    ctx.esi = creator;
    ctx.eax = 0x00E5A000; // the new object
    // The hook acts only while this stack word is not 0.
    SetWord(ctx.esp + 44, 1);
    MpRecordSpawnedObject(ctx, GuestMemoryBase);
    EXPECT_EQ(ctx.eax, spawned);
    EXPECT_EQ(LastStandInCall(0x002CB460)->args[0], 0x00E5A000u);
    // Handing over follows the pointer at creator + 48 and compares its word with the recorded
    // object, so an object that has been replaced since is not given out.
    SetWord(creator + 48, holder);
    SetWord(holder, spawned);
    EXPECT_EQ(MpTakeSpawnedObject(creator), spawned);
    // Taking removes the record, so a second request gets 0.
    EXPECT_EQ(MpTakeSpawnedObject(creator), 0u);
    // No longer what the holder points at: taken, but 0.
    ctx.eax = 0x00E5A000;
    MpRecordSpawnedObject(ctx, GuestMemoryBase);
    SetWord(holder, 0x1234);
    EXPECT_EQ(MpTakeSpawnedObject(creator), 0u);
    // The record is removed even when the comparison fails, so a stale object cannot turn up
    // later.
    EXPECT_TRUE(MpSpawnedObjectMap().empty());
    // The gate at esp+44 closed: nothing spawned.
    SetWord(ctx.esp + 44, 0);
    ctx.eax = 0x00E5A000;
    MpRecordSpawnedObject(ctx, GuestMemoryBase);
    // The count is still the 2 from the earlier calls, and eax keeps the new object, as if the
    // hook were not there.
    EXPECT_EQ(StandInCallCount(0x002CB460), 2u);
    EXPECT_EQ(ctx.eax, 0x00E5A000u);
}

TEST_F(MpHooksTest, SkipWhenExtendedReturnsAtOnceWithTheCodeOn) {
    X86Context ctx = patch_test::ThreadContext(0);
    uint32_t esp = patch_test::Call(&MpSkipWhenExtendedA, ctx, {});
    // Only the return address is popped and the game's routine is not called; with the code off
    // the same hook passes straight on to it.
    EXPECT_EQ(ctx.esp, esp + 4);
    EXPECT_EQ(StandInCallCount(0x0031C720), 0u);
    SetMode(false, 4);
    esp = patch_test::Call(&MpSkipWhenExtendedA, ctx, {});
    EXPECT_EQ(StandInCallCount(0x0031C720), 1u);
}

} // namespace
