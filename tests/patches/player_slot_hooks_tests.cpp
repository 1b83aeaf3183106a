// The player-slot hooks around the stand-ins of the game's player routines:
// the record of up to four player objects and its log lines, the creation
// kinds and flags, and a spawned object handed to 0x2CB040 at the end of a
// creation.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "game_records.h"
#include "guest/stand_in.h"
#include "input/player_slots.h"
#include "patches/player_slot_hooks.h"
#include "patches/player_slots.h"
#include "support/log_capture.h"

using namespace patch_test;

namespace {

constexpr uint32_t kObjects[] = {0x00E00100, 0x00E00200, 0x00E00300, 0x00E00400, 0x00E00500};

std::string Record(GuestFunction* hook, uint32_t object) {
    return CaptureLog([&] {
        X86Context ctx = ThreadContext(0);
        Call(hook, ctx, {}, object);
    });
}
std::string StructLine(int slot, uint32_t object) {
    return fmt::format("[*] Player Slot {} Struct {:x} Ptr {}\n", slot, object,
                       static_cast<const void*>(GuestMemoryBase + object + 4));
}

class PlayerSlots : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        ResetPlayerSlots();
        ResetStandIns();
        SetSpawnedObjectSource(nullptr);
    }
    void TearDown() override { SetSpawnedObjectSource(nullptr); }
};

TEST_F(PlayerSlots, FourObjectsAreRecordedAndLoggedAFifthIsIgnored) {
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(Record(&LogPlayerSlotStruct, kObjects[s]), StructLine(s, kObjects[s]));
        EXPECT_EQ(PlayerSlotObjects[s], kObjects[s]);
    }
    EXPECT_EQ(Record(&LogPlayerSlotStruct, kObjects[4]), "");
    for (int s = 0; s < 4; ++s) EXPECT_EQ(PlayerSlotObjects[s], kObjects[s]);
    EXPECT_EQ(StandInCallCount(0x00096AD0), 5u); // the game routine ran every time
}

TEST_F(PlayerSlots, ARecordedObjectKeepsItsSlotAndADestroyedOneFreesIt) {
    Record(&LogPlayerSlotStruct, kObjects[0]);
    Record(&LogPlayerSlotStruct, kObjects[1]);
    EXPECT_EQ(Record(&LogPlayerSlotStruct, kObjects[1]), StructLine(1, kObjects[1]));
    EXPECT_EQ(PlayerSlotObjects[2], 0u);
    EXPECT_EQ(Record(&LogPlayerSlotDestroyed, kObjects[0]),
              fmt::format("[*] Player Slot 0 Destroyed {:x}\n", kObjects[0]));
    EXPECT_EQ(PlayerSlotObjects[0], 0u);
    EXPECT_EQ(Record(&LogPlayerSlotDestroyed, kObjects[0]), ""); // no longer recorded
    EXPECT_EQ(Record(&LogPlayerSlotDestroyed, 0), "");
    // The freed slot is the first free one again.
    EXPECT_EQ(Record(&LogPlayerSlotStruct, kObjects[2]), StructLine(0, kObjects[2]));
    EXPECT_EQ(StandInCallCount(0x00096B50), 3u);
    // A null object takes a free slot with a null pointer, as the game's
    // routine was asked.
    EXPECT_EQ(Record(&LogPlayerSlotStruct, 0), "[*] Player Slot 2 Struct 0 Ptr 0\n");
}

TEST_F(PlayerSlots, TheObjectIsTheEcxTheHookWasCalledWith) {
    // The game routine leaves another value in ecx.
    ScriptStandIn(0x00096AD0, [](X86Context& ctx, uint8_t*) {
        ctx.ecx = 0x12345678;
        return 0u;
    });
    Record(&LogPlayerSlotStruct, kObjects[3]);
    EXPECT_EQ(PlayerSlotObjects[0], kObjects[3]);
    ScriptStandIn(0x00096B50, [](X86Context& ctx, uint8_t*) {
        ctx.ecx = 0;
        return 0u;
    });
    Record(&LogPlayerSlotDestroyed, kObjects[3]);
    EXPECT_EQ(PlayerSlotObjects[0], 0u);
}

TEST_F(PlayerSlots, ACreationSetsItsKindFromTheFourthArgumentReadFirst) {
    // The game routine overwrites its own argument words.
    ScriptStandIn(0x0008E690, [](X86Context& ctx, uint8_t* base) {
        EXPECT_TRUE(PlayerCreateFlag[0]);
        EXPECT_EQ(PlayerCreateKind.load(), 0);
        GuestStore<uint32_t>(base, ctx.esp + 16, 0x55);
        return 0u;
    });
    struct Case {
        uint32_t argument;
        int32_t kind;
    };
    for (Case c : {Case {0, 2}, Case {1, 1}, Case {0xFFFFFFFF, 1}}) {
        ResetPlayerSlots();
        X86Context ctx = ThreadContext(0);
        const uint32_t slot = Call(&TrackPlayerSlotCreate, ctx, {1, 2, 3, c.argument});
        EXPECT_EQ(ctx.esp, slot + 20); // the routine's stdcall pops
        EXPECT_EQ(PlayerCreateKind.load(), c.kind) << c.argument;
        EXPECT_TRUE(PlayerCreateFlag[0]);
        EXPECT_FALSE(PlayerCreateFlag[1]);
    }
    // The end of the creation: the kind goes back to 0.
    X86Context ctx = ThreadContext(0);
    Call(&TrackPlayerSlotCreateEnd, ctx, {}, kObjects[0]);
    EXPECT_EQ(PlayerCreateKind.load(), 0);
    EXPECT_TRUE(PlayerCreateFlag[1]);
    EXPECT_EQ(StandInCallCount(0x002CB040), 0u); // nothing was spawned
}

uint32_t gAskedFor = 0;
bool gRoutineRan = false;
uint32_t SpawnedFor(uint32_t object) {
    EXPECT_FALSE(gRoutineRan) << "asked before the game routine";
    gAskedFor = object;
    return object == kObjects[1] ? 0x00E0AB00 : 0;
}

TEST_F(PlayerSlots, AScriptedSpawnedObjectReachesItsRoutineOnAFreshCall) {
    SetSpawnedObjectSource(&SpawnedFor);
    gRoutineRan = false;
    ScriptStandIn(0x0008E9A0, [](X86Context&, uint8_t*) {
        gRoutineRan = true;
        EXPECT_TRUE(PlayerCreateFlag[1]);
        return 0u;
    });
    PlayerCreateKind = 2;
    X86Context ctx = ThreadContext(0);
    ctx.esi = 0x5E5E5E5E;
    const uint32_t slot = Call(&TrackPlayerSlotCreateEnd, ctx, {}, kObjects[1]);
    EXPECT_EQ(gAskedFor, kObjects[1]);
    EXPECT_EQ(ctx.esp, slot + 4);
    EXPECT_EQ(ctx.esi, 0x5E5E5E5Eu);
    ASSERT_EQ(StandInCallCount(0x002CB040), 1u);
    EXPECT_EQ(LastStandInCall(0x002CB040)->args[0], 0x00E0AB00u);
    EXPECT_EQ(PlayerCreateKind.load(), 0);
    // Another object has none: no call.
    gRoutineRan = false;
    Call(&TrackPlayerSlotCreateEnd, ctx, {}, kObjects[2]);
    EXPECT_EQ(StandInCallCount(0x002CB040), 1u);
}

} // namespace
