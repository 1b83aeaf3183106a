// The player tick slots on guest memory around the demo's movement routine
// 0x84E50 (one step along the player's step vector; it counts its runs and
// its replayed runs and keeps the previous position it started from):
// every frame at 60 Hz, skipped calls and one replay from the collected start
// at 144 frames a second, the slot routines' bind, activation, time and
// release, the delta capture and the nested-update push clamp.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "game_records.h"
#include "guest/stand_in.h"
#include "patches/game_entries.h"
#include "patches/player_tick_slots.h"

using namespace patch_test;

namespace {

constexpr uint32_t kController = kScratch;        // +4 the player, +0x5C its state
constexpr uint32_t kPlayer = kScratch + 0x100;    // the demo's player object shape
constexpr uint32_t kPointer = kScratch + 0x300;   // holds kPlayer
constexpr uint32_t kFrameTime = kScratch + 0x304; // the player's frame-time float
constexpr uint32_t kBody = kScratch + 0x400;      // the push clamp's body
constexpr uint32_t kRunsOffset = 0x100, kReplaysOffset = 0x104, kSeenPreviousOffset = 0xF0;
constexpr uint32_t kStepOffset = 0xE0;

void SetVector(uint32_t address, float x, float y, float z) {
    SetFloat(address, x);
    SetFloat(address + 4, y);
    SetFloat(address + 8, z);
}

struct Moved {
    uint32_t eax, popped;
};
Moved Move() {
    X86Context ctx = ThreadContext(0);
    const uint32_t slot = Call(&UpdatePlayerSlotStateByDelta, ctx, {kPointer});
    return {ctx.eax, ctx.esp - slot};
}
void OnController(GuestFunction* entry, uint32_t object, std::initializer_list<uint32_t> args = {}) {
    SetWord(kController + 4, object);
    X86Context ctx = ThreadContext(0);
    Call(entry, ctx, args, kController);
}
uint32_t Runs() {
    return Word(kPlayer + kRunsOffset);
}

class TickSlots : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        ResetPlayerTickSlots();
        ResetStandIns();
        Zero(kScratch, 0x1000);
        SetWord(kPointer, kPlayer);
        SetWord(kPlayer + kPlayerFrameTimeOffset, kFrameTime);
        SetFloat(kPlayer + kStepOffset, 1.0f);
        SetWord(kController + 0x5C, 2);
    }
    // Frames of `seconds` each, the slot armed again after every run as the
    // demo's game does; returns the frames on which the movement ran.
    std::vector<int> Frames(float seconds, int count) {
        SetFloat(kFrameTime, seconds);
        std::vector<int> ran;
        bool arm = true;
        for (int frame = 1; frame <= count; ++frame) {
            if (arm) OnController(&ActivatePlayerSlot, kPlayer);
            const uint32_t before = Runs();
            const Moved m = Move();
            if (Runs() != before) {
                ran.push_back(frame);
                EXPECT_EQ(m.eax, 1u);
            } else {
                EXPECT_EQ(m.eax, 0u) << "a skipped call gives 0";
            }
            EXPECT_EQ(m.popped, 4u);
            arm = m.eax != 0;
        }
        return ran;
    }
};

TEST_F(TickSlots, At60HzTheMovementRunsEveryFrameAndTheSlotIsZeroed) {
    const std::vector<int> ran = Frames(1.0f / 60, 6);
    EXPECT_EQ(ran, (std::vector<int> {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Word(kPlayer + kReplaysOffset), 0u);
    for (const PlayerTickSlot& slot : PlayerTickSlots) {
        EXPECT_EQ(slot.object, 0u);
        EXPECT_EQ(slot.active, 0);
    }
    // A frame time of 0 counts as a 60 Hz frame too.
    EXPECT_EQ(Frames(0.0f, 2), (std::vector<int> {1, 2}));
}

TEST_F(TickSlots, At144FramesTheCompletingFrameRunsOnceFromTheCollectedStart) {
    SetVector(kPlayer + kPlayerPreviousPositionOffset, 5, 6, 7);
    SetVector(kPlayer + kPlayerPositionOffset, 5, 6, 7);
    const std::vector<int> ran = Frames(1.0f / 144, 12);
    // Three frames of 1/144 s complete a tick; the slot starts over after it.
    EXPECT_EQ(ran, (std::vector<int> {3, 6, 9, 12}));
    EXPECT_EQ(Word(kPlayer + kReplaysOffset), 4u); // every run replayed the skipped ones
    // Each replay started from the collected start (the previous position
    // at the first skipped call), and the previous position is given back
    // afterwards, so every tick starts from there again.
    EXPECT_EQ(Float(kPlayer + kSeenPreviousOffset), 5.0f);
    EXPECT_EQ(Float(kPlayer + kPlayerPreviousPositionOffset), 5.0f);
    EXPECT_EQ(Float(kPlayer + kPlayerPositionOffset), 5.0f + 4.0f);
    EXPECT_EQ(PlayerReplayDepth, 0);
}

TEST_F(TickSlots, SkippedCallsInsideTheDeltaCaptureCollectTheMovementMadeMeanwhile) {
    SetFloat(kFrameTime, 1.0f / 144);
    OnController(&ActivatePlayerSlot, kPlayer);
    SetVector(kPlayer + kPlayerPreviousPositionOffset, 1, 1, 1);
    // The game's update (0x80BA0) moves the player by (2, 0, -1) and then
    // calls the movement, twice without a completed tick.
    ScriptStandIn(0x00080BA0, [](X86Context& ctx, uint8_t* base) {
        EXPECT_TRUE(PlayerDeltaCapture);
        SetVector(kPlayer + kPlayerPositionOffset, Float(kPlayer + kPlayerPreviousPositionOffset) + 2,
                  Float(kPlayer + kPlayerPreviousPositionOffset + 4),
                  Float(kPlayer + kPlayerPreviousPositionOffset + 8) - 1);
        X86Context inner = ctx;
        inner.esp = ctx.esp - 0x100;
        Call(&UpdatePlayerSlotStateByDelta, inner, {kPointer});
        (void)base;
        return 0u;
    });
    for (int frame = 0; frame < 2; ++frame) {
        X86Context ctx = ThreadContext(0);
        Call(&RunWithDeltaFlag, ctx, {});
        EXPECT_FALSE(PlayerDeltaCapture);
    }
    EXPECT_EQ(Runs(), 0u);
    const PlayerTickSlot& slot = PlayerTickSlots[0];
    EXPECT_EQ(slot.skipped, 2);
    // The start captured from the previous position, plus both moves.
    EXPECT_EQ(slot.start[0], 1.0f + 4.0f);
    EXPECT_EQ(slot.start[1], 1.0f);
    EXPECT_EQ(slot.start[2], 1.0f - 2.0f);
    // Outside the capture a skipped call collects nothing.
    ScriptStandIn(0x00080BA0, {});
    Move();
    EXPECT_EQ(Runs(), 1u); // the third frame completes the tick
    EXPECT_EQ(Float(kPlayer + kSeenPreviousOffset), 5.0f);
}

TEST_F(TickSlots, BindTakesTheOwnSlotThenTheFirstFreeThenSlotZero) {
    const uint32_t objects[] = {0x1000, 0x2000, 0x3000, 0x4000};
    for (uint32_t o : objects) OnController(&SelectPlayerSlotStateBind, o);
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_EQ(PlayerTickSlots[s].object, objects[s]);
        EXPECT_EQ(PlayerTickSlots[s].active, 0);
    }
    PlayerTickSlots[2].time = 0.5f;
    OnController(&SelectPlayerSlotStateBind, 0x3000); // its own slot, reset
    EXPECT_EQ(PlayerTickSlots[2].object, 0x3000u);
    EXPECT_EQ(PlayerTickSlots[2].time, 0.0f);
    OnController(&SelectPlayerSlotStateBind, 0x5000); // a fifth: slot 0
    EXPECT_EQ(PlayerTickSlots[0].object, 0x5000u);
    EXPECT_EQ(PlayerTickSlots[1].object, 0x2000u);
    EXPECT_EQ(StandInCallCount(0x00076DE0), 6u);
}

TEST_F(TickSlots, ActivationNeedsStateTwoAnObjectAndASlot) {
    SetWord(kController + 0x5C, 1);
    OnController(&ActivatePlayerSlot, kPlayer);
    EXPECT_EQ(PlayerTickSlots[0].object, 0u);
    SetWord(kController + 0x5C, 2);
    OnController(&ActivatePlayerSlot, 0);
    EXPECT_EQ(PlayerTickSlots[0].object, 0u);
    for (uint32_t o : {0x1000u, 0x2000u, 0x3000u, 0x4000u}) OnController(&SelectPlayerSlotStateBind, o);
    OnController(&ActivatePlayerSlot, kPlayer); // no free slot: nothing
    for (const PlayerTickSlot& slot : PlayerTickSlots) EXPECT_NE(slot.object, kPlayer);
    PlayerTickSlots[3].time = 0.25f;
    PlayerTickSlots[3].skipped = 3;
    PlayerTickSlots[3].start[1] = 9.0f;
    OnController(&ActivatePlayerSlot, 0x4000); // its own slot: reset and active
    EXPECT_EQ(PlayerTickSlots[3].active, 1);
    EXPECT_EQ(PlayerTickSlots[3].time, 0.0f);
    EXPECT_EQ(PlayerTickSlots[3].skipped, 0);
    EXPECT_EQ(PlayerTickSlots[3].start[1], 0.0f);
    EXPECT_EQ(StandInCallCount(0x0006D700), 4u);
}

TEST_F(TickSlots, TimeGathersAndAFreedSlotKeepsItsActiveByteAndStart) {
    OnController(&ActivatePlayerSlot, kPlayer);
    OnController(&SelectPlayerSlotStateAccumulate, kPlayer, {Bits(0.004f)});
    OnController(&SelectPlayerSlotStateAccumulate, kPlayer, {Bits(0.002f)});
    EXPECT_FLOAT_EQ(PlayerTickSlots[0].time, 0.006f);
    OnController(&SelectPlayerSlotStateAccumulate, kPlayer, {Bits(-1.0f)});
    EXPECT_EQ(PlayerTickSlots[0].time, 1.0f / 60);
    OnController(&SelectPlayerSlotStateAccumulate, 0x7000, {Bits(1.0f)}); // no slot: nothing
    EXPECT_EQ(PlayerTickSlots[0].time, 1.0f / 60);
    PlayerTickSlots[0].start[0] = 3.0f;
    PlayerTickSlots[0].captured = PlayerTickSlots[0].replayed = 1;
    PlayerTickSlots[0].skipped = 2;
    OnController(&SelectPlayerSlotStateFree, kPlayer);
    EXPECT_EQ(PlayerTickSlots[0].object, 0u);
    EXPECT_EQ(PlayerTickSlots[0].time, 0.0f);
    EXPECT_EQ(PlayerTickSlots[0].captured, 0);
    EXPECT_EQ(PlayerTickSlots[0].replayed, 0);
    EXPECT_EQ(PlayerTickSlots[0].skipped, 0);
    EXPECT_EQ(PlayerTickSlots[0].active, 1);
    EXPECT_EQ(PlayerTickSlots[0].start[0], 3.0f);
    // Free until bound again: the movement runs unslotted.
    SetFloat(kFrameTime, 1.0f / 144);
    EXPECT_EQ(Move().eax, 1u);
    EXPECT_EQ(Runs(), 1u);
    EXPECT_EQ(StandInCallCount(0x00076B20), 4u);
    EXPECT_EQ(StandInCallCount(0x00076A70), 1u);
}

TEST_F(TickSlots, AnObjectWithoutASlotOrANullPointerRunsTheRoutine) {
    EXPECT_EQ(Move().eax, 1u);
    X86Context ctx = ThreadContext(0);
    const uint32_t slot = Call(&UpdatePlayerSlotStateByDelta, ctx, {0});
    EXPECT_EQ(ctx.esp, slot + 4);
    EXPECT_EQ(ctx.eax, 1u);
    EXPECT_EQ(Runs(), 1u);
}

TEST_F(TickSlots, InsideANestedUpdateAPushAgainstTheMoveKeepsTheVelocityTakenBefore) {
    // The mover (ecx): body at +4, direction at +0x24, target at +0x30. The
    // body: position +4, velocity +0x1C. The game's step changes the
    // velocity, and moves the body past the target (a dot taken afterwards
    // would have the other sign).
    ScriptStandIn(0x00076FD0, [](X86Context&, uint8_t*) {
        SetVector(kBody + 0x1C, 9, 9, 9);
        SetVector(kBody + 4, 20, 0, 0);
        return 0u;
    });
    ScriptStandIn(0x00087760, [](X86Context& ctx, uint8_t*) {
        X86Context inner = ctx;
        inner.esp = ctx.esp - 0x100;
        Call(&ClampMoveStepInNestedUpdate, inner, {}, kController);
        return 0u;
    });
    SetWord(kController + 4, kBody);
    SetVector(kController + 0x24, 1, 0, 0);
    struct Case {
        const char* what;
        float targetX;
        bool nested;
        float velocityAfter;
    };
    const Case cases[] = {
        {"towards the target: the step's velocity", 10.0f, true, 9.0f},
        {"away from the target: the velocity before", -10.0f, true, 1.0f},
        {"at the target (dot 0): the velocity before", 0.0f, true, 1.0f},
        {"not nested: the step's velocity", -10.0f, false, 9.0f},
    };
    for (const Case& c : cases) {
        SetVector(kBody + 4, 0, 0, 0);
        SetVector(kBody + 0x1C, 1, 1, 1);
        SetVector(kController + 0x30, c.targetX, 0, 0);
        X86Context ctx = ThreadContext(0);
        if (c.nested) Call(&RunWithNestedUpdateCounter, ctx, {});
        else Call(&ClampMoveStepInNestedUpdate, ctx, {}, kController);
        EXPECT_EQ(Float(kBody + 0x1C), c.velocityAfter) << c.what;
        EXPECT_EQ(Float(kBody + 0x24), c.velocityAfter) << c.what;
        EXPECT_EQ(NestedUpdateDepth, 0) << c.what;
    }
    // Without a body: the routine alone.
    SetWord(kController + 4, 0);
    X86Context ctx = ThreadContext(0);
    Call(&RunWithNestedUpdateCounter, ctx, {});
    EXPECT_EQ(StandInCallCount(0x00076FD0), 5u);
}

} // namespace
