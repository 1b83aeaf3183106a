// The per-frame upkeep, the per-player repeat of an aimed block, and
// knock-out and respawn, on guest memory with the game routines scripted:
// the code off, expiry two upkeeps after the stamp (releases in slot order)
// or a drop without releases, guest calls that change the map while it is
// walked, the respawn record and anchor, the message through the class
// table, the toggles and their linked objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mp_world.h"
#include "multiplayer/extended_multiplayer.h"
#include "multiplayer/mp_players.h"
#include "multiplayer/mp_stats.h"
#include "multiplayer/mp_viewports.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

namespace {

using namespace mp_test;
using Kind = SlotSpec::Kind;

constexpr uint32_t kModeRecord = 0x00E5B000;
constexpr uint32_t kLinks = 0x00E5C000; // per player n: 0x200 bytes of links and records
constexpr uint32_t kAim = 0x00E5D000;
constexpr uint32_t kResult = 0x00E5D100;
constexpr uint32_t kFocusObject = 0x00E5D200;
constexpr uint32_t kClassTable = 0x00E5D300;

void ResetUpkeepState() {
    MpFrameCounter = 0;
    MpFocus = MpFocusState {};
    MpEffectEntryMap().clear();
    for (uint32_t i = 0; i < 4; ++i) {
        MpDownFlags[i] = MpRespawnRequests[i] = MpPlayerToggles[i] = 0;
        MpDownTimers[i] = 0;
        MpToggleOwners[i] = 0;
    }
}

// Per player n's records: the state link (+0, its +48 the state object at
// +0x40: kind at +16, the player at +4), the linked-object link (+0x80: +12
// the object at +0x100, +16 the guard at +0xA0), the controller link
// (+0x180: +16 the controller record of port n).
uint32_t StateObject(uint32_t n) {
    return kLinks + 0x200 * n + 0x40;
}
uint32_t LinkedObject(uint32_t n) {
    return kLinks + 0x200 * n + 0x100;
}

class MpUpkeepTest : public MpWorld {
protected:
    void SetUp() override {
        MpWorld::SetUp();
        ResetUpkeepState();
        FillGuestLookupTable(GuestFunctionTable);
        SetWord(kMpEffectGuardWord, 1);
        SetWord(kModeRecord + 8, 3);
        SetWord(kModeRecord + 12, 0);
        SetWord(kMpModeRecordWord, kModeRecord);
        for (uint32_t k = 0; k < 4; ++k) SetWord(kMpPadButtonWords + 40 * k, 0);
        ctx_ = patch_test::ThreadContext(0);
    }
    void TearDown() override {
        ResetUpkeepState();
        SetWord(kMpEffectGuardWord, 0);
        MpWorld::TearDown();
    }

    // Players of the given indexes (list slot n holds index indexes[n]),
    // with their links, id words 0x100 + index (0 for index 0 when `idZero`).
    static void MakePlayers(const std::vector<uint32_t>& indexes, bool idZero = false) {
        std::vector<SlotSpec> slots;
        for (uint32_t n = 0; n < indexes.size(); ++n) {
            const uint32_t index = indexes[n];
            slots.push_back(
                {Kind::kPlayer, index, 10.0f * float(index), 1, 2, idZero && index == 0 ? 0u : 0x100 + index});
        }
        MakeList(slots);
        patch_test::Zero(kLinks, 0x800);
        for (uint32_t n = 0; n < indexes.size(); ++n) {
            const uint32_t player = PlayerObject(n), links = kLinks + 0x200 * n;
            SetWord(player, kClassTable);
            SetWord(player + kMpPlayerStateLink, links);
            SetWord(links + 48, StateObject(n));
            SetWord(StateObject(n) + 4, player);
            SetWord(player + kMpPlayerLinkedObjectLink, links + 0x80);
            SetWord(links + 0x80 + 12, LinkedObject(n));
            SetWord(links + 0x80 + 16, links + 0xA0);
            SetWord(links + 0xA0 + 4, 1);
            SetWord(player + kMpPlayerControllerLink, links + 0x180);
            SetWord(links + 0x180 + 16, kMpControllerRecords + 44 * indexes[n]);
        }
    }

    void Upkeep() { UpdateExtendedMultiplayer(ctx_, GuestMemoryBase); }

    X86Context ctx_ {};
};

// The records the use release was called on, in order.
std::vector<uint32_t>* gReleased = nullptr;
void RecordReleases(std::vector<uint32_t>& released) {
    gReleased = &released;
    ScriptStandIn(0x00012350, [](X86Context& ctx, uint8_t*) -> uint32_t {
        gReleased->push_back(ctx.ecx);
        return 0;
    });
}

// One repeat of the block as the translated loop runs it: each pass leaves
// {object 0xA0 + player, record 0xB0 + player} and records the aim it saw.
std::vector<float> RunBlock(X86Context& ctx) {
    std::vector<float> aims;
    MpSetFocusPlayer(kFocusObject, kAim);
    for (int pass = 0; pass < 8; ++pass) {
        aims.push_back(Float(kAim));
        const uint32_t player = static_cast<uint32_t>(Float(kAim) / 10.0f);
        SetWord(kResult, 0xA0 + player);
        SetWord(kResult + 4, 0xB0 + player);
        if (!MpPerPlayerEffect(ctx, kFocusObject, kAim, kResult)) break;
        MpSetFocusPlayer(kFocusObject, kAim); // at the head of every pass
    }
    return aims;
}

TEST_F(MpUpkeepTest, CodeOffDoesNothingAndTheBlockRunsOnce) {
    SetMode(false, 4);
    MakePlayers({0, 1, 2});
    MpRespawnRequests[2] = 1;
    Upkeep();
    EXPECT_EQ(MpFrameCounter, 0u);
    EXPECT_EQ(MpRespawnRequests[2], 1);
    SetVec(kAim, 99, 98, 97);
    std::vector<float> aims = RunBlock(ctx_);
    EXPECT_EQ(aims, std::vector<float> {99});
    EXPECT_TRUE(MpEffectEntryMap().empty());
    EXPECT_EQ(Word(kResult), 0xA0u + 9); // the block's own result stays
}

TEST_F(MpUpkeepTest, OnePlayerKeepsItsResultInTheGamesPair) {
    MakePlayers({0});
    SetVec(kAim, 55, 56, 57);
    const std::vector<float> aims = RunBlock(ctx_);
    EXPECT_EQ(aims, std::vector<float> {0}); // aimed at player 0
    EXPECT_EQ(Float(kAim), 55.0f);           // the aim put back
    EXPECT_EQ(Float(kAim + 8), 57.0f);
    EXPECT_EQ(Word(kResult), 0xA0u);
    EXPECT_EQ(Word(kResult + 4), 0xB0u);
    ASSERT_TRUE(MpEffectEntryMap().contains(kFocusObject));
    for (const MpEffectSlot& slot : MpEffectEntryMap()[kFocusObject].slots) EXPECT_EQ(slot.record, 0u);
    EXPECT_EQ(MpFocus.object, 0u);
    EXPECT_EQ(MpFocus.currentPlayer, -1);
    EXPECT_FALSE(MpPerPlayerEffect(ctx_, kFocusObject, kAim, kResult)); // no repeat running
}

TEST_F(MpUpkeepTest, RepeatPlacesOfTheFourRoutines) {
    constexpr uint32_t kObject = 0x00E5D400;
    SetWord(kObject - 48, 0x00E5E000);
    SetWord(kObject - 60, 0x00E5F000);
    struct Case {
        uint32_t routine, aim, result;
    };
    const Case cases[] = {{0x000D7DB0, 0x00E5E000 + 336, kObject - 12},
                          {0x000D8460, 0x00E5E000 + 336, kObject - 12},
                          {0x000D8AF0, 0x00E5E000 + 336, kObject - 12},
                          {0x000E3690, 0x00E5F000 + 404, kObject - 20}};
    for (const Case& c : cases) {
        MpRepeatPlaces places {};
        ASSERT_TRUE(MpRepeatPlacesOf(GuestMemoryBase, c.routine, kObject, &places)) << c.routine;
        EXPECT_EQ(places.aimPosition, c.aim) << c.routine;
        EXPECT_EQ(places.resultPair, c.result) << c.routine;
    }
    MpRepeatPlaces places {};
    EXPECT_FALSE(MpRepeatPlacesOf(GuestMemoryBase, 0x000D7DB4, kObject, &places));
}

TEST_F(MpUpkeepTest, ExtraPlayersResultsExpireTwoUpkeepsAfterTheirStamp) {
    MakePlayers({0, 2, 3}); // no player 1
    std::vector<uint32_t> released;
    RecordReleases(released);
    Upkeep(); // frame 1
    EXPECT_EQ(RunBlock(ctx_), (std::vector<float> {0, 20, 30}));
    EXPECT_EQ(Word(kResult), 0xA0u); // player 0's result in the game's pair
    MpEffectEntry entry = MpEffectEntryMap()[kFocusObject];
    EXPECT_EQ(entry.stamp, 1u);
    EXPECT_EQ(entry.slots[2].record, 0xB2u);
    EXPECT_EQ(entry.slots[3].record, 0xB3u);
    EXPECT_TRUE(released.empty());
    // Frame 2 refreshes: each extra player's previous result released first.
    Upkeep();
    RunBlock(ctx_);
    EXPECT_EQ(released, (std::vector<uint32_t> {0xB2, 0xB3}));
    released.clear();
    Upkeep(); // frame 3: stamped in 2, kept
    EXPECT_TRUE(released.empty());
    EXPECT_TRUE(MpEffectEntryMap().contains(kFocusObject));
    Upkeep(); // frame 4: expired, released in slot order
    EXPECT_EQ(released, (std::vector<uint32_t> {0xB2, 0xB3}));
    EXPECT_FALSE(MpEffectEntryMap().contains(kFocusObject));
}

TEST_F(MpUpkeepTest, WithoutTheGuardObjectEntriesAreDroppedWithoutReleases) {
    MakePlayers({0, 1});
    std::vector<uint32_t> released;
    RecordReleases(released);
    RunBlock(ctx_);
    MpEffectEntryMap()[0x1234].stamp = 0;
    SetWord(kMpEffectGuardWord, 0);
    Upkeep();
    Upkeep();
    Upkeep();
    EXPECT_TRUE(MpEffectEntryMap().empty());
    EXPECT_TRUE(released.empty());
}

TEST_F(MpUpkeepTest, AReleaseThatErasesTheEntryBeingWalkedEndsItsWalk) {
    MakePlayers({0, 1});
    std::vector<uint32_t> released;
    gReleased = &released;
    // The first release erases its own entry and fills the map with others
    // (a rehash); the walk must not touch what it held.
    ScriptStandIn(0x00012350, [](X86Context& ctx, uint8_t*) -> uint32_t {
        gReleased->push_back(ctx.ecx);
        if (ctx.ecx == 0x11) {
            MpEffectEntryMap().erase(0x5000);
            for (uint32_t k = 0; k < 200; ++k) MpEffectEntryMap()[0x9000 + 4 * k].stamp = MpFrameCounter;
        }
        return 0;
    });
    MpEffectEntry entry;
    entry.slots[1] = {0x1, 0x11};
    entry.slots[2] = {0x2, 0x12};
    MpEffectEntryMap()[0x5000] = entry;
    MpEffectEntry other;
    other.slots[0] = {0x3, 0x21};
    MpEffectEntryMap()[0x6000] = other;
    MpFrameCounter = 5;
    Upkeep(); // frame 6: both expired
    EXPECT_FALSE(MpEffectEntryMap().contains(0x5000));
    EXPECT_FALSE(MpEffectEntryMap().contains(0x6000));
    EXPECT_EQ(MpEffectEntryMap().size(), 200u);
    // 0x12 belonged to the erased entry: never released.
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<uint32_t> {0x11, 0x21}));
}

TEST_F(MpUpkeepTest, KnockOutDownAndRespawnAtTheRightRecord) {
    constexpr uint32_t kState = kGameState;
    patch_test::Zero(kState, 0x800);
    SetWord(kMpGameStateWord, kState);
    SetWord(kState, 0); // respawn number 0
    // Record 0 (id word 0) and record 32 (others).
    SetVec(kState + 12, 1, 2, 3);
    SetVec(kState + 12 + 28 * 32, 4, 5, 6);
    SetWord(kClassTable + 8, 0x00058050); // slot 2: a function of the table
    MakePlayers({0, 1, 2, 3}, true);
    struct Case {
        const char* name;
        uint32_t n; // list slot = index
        uint32_t stage;
        bool down;       // the hook takes the player down
        uint32_t record; // respawn record used
    };
    const Case cases[] = {
        {"player 0 (id 0): record r", 0, 100, true, 0},
        {"player 3: record r + 32", 3, 100, true, 32},
        {"stage 710: the game's request", 1, 710, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStandIns();
        SetWord(kMpStageWord, c.stage);
        const uint32_t state = StateObject(c.n);
        GuestStore<uint8_t>(GuestMemoryBase, state + 36, 0);
        EXPECT_EQ(MpKnockOutPlayer(state), c.down);
        if (!c.down) {
            EXPECT_EQ(MpDownFlags[c.n], 0);
            continue;
        }
        EXPECT_EQ(GuestLoad<uint8_t>(GuestMemoryBase, state + 36), 1);
        EXPECT_EQ(MpDownFlags[c.n], 1);
        SetWord(state + 16, kMpKnockedOutState);
        for (int step = 0; step < 19; ++step) MpStepKnockOutTimer(state, 0.125f);
        EXPECT_EQ(MpRespawnRequests[c.n], 0); // 2.375
        MpStepKnockOutTimer(state, 0.125f);   // 2.5
        EXPECT_EQ(MpRespawnRequests[c.n], 1);
        EXPECT_EQ(MpDownFlags[c.n], 0);
        Upkeep();
        EXPECT_EQ(MpRespawnRequests[c.n], 0);
        ASSERT_EQ(StandInCallCount(0x000A45B0), 1u);
        const StandInCall respawn = *LastStandInCall(0x000A45B0);
        const uint32_t record = kState + 12 + 28 * c.record;
        EXPECT_EQ(respawn.args[0], c.n == 0 ? 0u : 0x100u + c.n);
        EXPECT_EQ(respawn.args[1], MpExtraPlayerAnchor(c.n, record));
        if (c.n < 2) {
            EXPECT_EQ(respawn.args[1], record);
        } else {
            // Two offsets from record 0 to record 32 further along: (4, 5, 6) + 2 x (3, 3, 3).
            EXPECT_EQ(Float(respawn.args[1]), 10.0f);
            EXPECT_EQ(Float(respawn.args[1] + 4), 11.0f);
            EXPECT_EQ(Float(respawn.args[1] + 8), 12.0f);
        }
        EXPECT_EQ(respawn.args[2], record + 12);
        // The message, through the player's class table slot 2.
        EXPECT_EQ(LastStandInCall(0x0004F6F0)->args[0], 20u);
        ASSERT_EQ(StandInCallCount(0x00058050), 1u);
        const StandInCall message = *LastStandInCall(0x00058050);
        EXPECT_EQ(message.ecx, PlayerObject(c.n));
        EXPECT_EQ(Word(message.args[0]), kMpMessageClass);
        EXPECT_EQ(GuestLoad<uint16_t>(GuestMemoryBase, message.args[0] + 4), kMpRespawnMessage);
        EXPECT_EQ(GuestLoad<uint16_t>(GuestMemoryBase, message.args[0] + 6), 0);
        // The stat record's counter reset.
        const uint32_t stats = c.n < 2 ? 0x005456E0 + 76 * c.n : MpExtraStatBlock() + 76 * (c.n - 2);
        EXPECT_EQ(LastStandInCall(0x0022D3C0)->ecx, stats + 40);
    }
    // Above index 3: not taken down.
    SetWord(PlayerObject(3) + kMpPlayerIndex, 4);
    SetWord(kMpStageWord, 100);
    EXPECT_FALSE(MpKnockOutPlayer(StateObject(3)));
    SetWord(PlayerObject(3) + kMpPlayerIndex, 3);
    // Code off: the game's own.
    SetMode(false, 4);
    EXPECT_FALSE(MpKnockOutPlayer(StateObject(2)));
}

TEST_F(MpUpkeepTest, RespawnRequestsNeedTheKnockedOutStateAndPlay) {
    patch_test::Zero(kGameState, 0x800);
    SetWord(kMpGameStateWord, kGameState);
    MakePlayers({0, 1, 2});
    SetWord(kClassTable + 8, 0x00000004); // no function there: refused, the reset still runs
    struct Case {
        const char* name;
        int32_t kind;
        uint32_t mode;
        bool respawned;
    };
    const Case cases[] = {{"not knocked out", 5, 3, false}, {"not playing", 31, 2, false}, {"respawned", 31, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStandIns();
        SetWord(StateObject(2) + 16, static_cast<uint32_t>(c.kind));
        SetWord(kModeRecord + 8, c.mode);
        MpRespawnRequests[2] = 1;
        Upkeep();
        EXPECT_EQ(MpRespawnRequests[2], 0); // dropped or served
        EXPECT_EQ(StandInCallCount(0x000A45B0), c.respawned ? 1u : 0u);
        EXPECT_EQ(StandInCallCount(0x0022D3C0), c.respawned ? 1u : 0u);
    }
}

TEST_F(MpUpkeepTest, TogglesFlipPerPlayerAndSetTheLinkedFlags) {
    MakePlayers({0, 1, 2});
    for (uint32_t n = 0; n < 3; ++n) SetWord(LinkedObject(n) + 48, 0x1001);
    auto press = [](uint32_t port, bool down) { SetWord(kMpPadButtonWords + 40 * port, down ? 0x800 : 0); };
    press(1, true);
    Upkeep();
    EXPECT_EQ(MpPlayerToggles[0], 0);
    EXPECT_EQ(MpPlayerToggles[1], 1);
    EXPECT_EQ(MpPlayerToggles[2], 0);
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(Word(LinkedObject(n) + 48), 0x3C01u) << n;
    press(1, false);
    Upkeep();
    EXPECT_EQ(MpPlayerToggles[1], 1); // held on
    // A new object at index 1: its toggle starts off; all off clears the bits.
    const uint32_t replacement = PlayerObject(5);
    patch_test::Zero(replacement, 0x300);
    SetWord(replacement + kMpPlayerIndex, 1);
    SetWord(kHolders + 4, replacement);
    Upkeep();
    EXPECT_EQ(MpToggleOwners[1], replacement);
    EXPECT_EQ(MpPlayerToggles[1], 0);
    EXPECT_EQ(Word(LinkedObject(0) + 48), 0x1001u);
    // No toggle while play is not running.
    SetWord(kModeRecord + 12, 1);
    press(0, true);
    Upkeep();
    EXPECT_EQ(MpPlayerToggles[0], 0);
}

TEST_F(MpUpkeepTest, FlaggedStagesCallEachPlayingPlayer) {
    MakePlayers({0, 1, 2});
    constexpr uint32_t kSecond = 0x00E5E000;
    for (uint32_t n = 0; n < 3; ++n) {
        SetWord(PlayerObject(n) + kMpPlayerSecondLink, kSecond + 0x40 * n);
        SetWord(kSecond + 0x40 * n + 40, kSecond + 0x200);
    }
    SetWord(StateObject(1) + 16, kMpKnockedOutState); // knocked out: skipped
    SetWord(kMpStageIndexWord, 2);
    GuestStore<uint8_t>(GuestMemoryBase, 0x00462E08 + 80 * 2, 0x08);
    std::vector<uint32_t> ids;
    ScriptStandIn(0x000A4700, [&ids](X86Context& ctx, uint8_t* base) -> uint32_t {
        ids.push_back(GuestArg(ctx, base, 0));
        return 0;
    });
    Upkeep();
    EXPECT_EQ(ids, (std::vector<uint32_t> {0x100, 0x102}));
    GuestStore<uint8_t>(GuestMemoryBase, 0x00462E08 + 80 * 2, 0);
    SetWord(kMpStageIndexWord, 0);
}

} // namespace
