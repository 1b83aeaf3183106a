// The always-on game fixes on guest memory, through the program's real
// function table: each hook around the stand-in of its game routine (which
// records its calls and removes its arguments as the game's routine does),
// so the stack effect of every hook is checked beside what it changes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "base/log.h"
#include "base/process_exit.h"
#include "game_records.h"
#include "guest/stand_in.h"
#include "patches/game_entries.h"
#include "patches/game_fixes.h"
#include "patches/game_menu_flags.h"

using namespace patch_test;

namespace {

constexpr uint32_t kObject = kScratch;          // ecx of the this-call hooks
constexpr uint32_t kRecord = kScratch + 0x1000; // further records
constexpr uint32_t kOther = kScratch + 0x2000;

class GameFixes : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        ResetGameFixes();
        ResetStandIns();
        Zero(kScratch, 0x4000);
        for (uint32_t word : {kStateSetterWord, kMovieOverlayRootWord, kTimerRecordWord, kGameFrameWord,
                              kMemberKindOffsetWord, kAppliedKindWord})
            SetWord(word, 0);
        Zero(kMemberKindTable, kMemberKindCount * kMemberKindEntrySize);
    }
    // Runs `entry` with `args` on thread 0; returns the bytes it removed.
    uint32_t Run(GuestFunction* entry, std::initializer_list<uint32_t> args, uint32_t ecx = kObject) {
        ctx = ThreadContext(0);
        const uint32_t slot = Call(entry, ctx, args, ecx);
        return ctx.esp - slot;
    }
    X86Context ctx {};
};

// ------------------------------------------------------ stack effects

TEST_F(GameFixes, EveryHookRemovesWhatItsGameRoutineRemoves) {
    struct Case {
        const char* name;
        GuestFunction* entry;
        uint32_t routine;
        std::initializer_list<uint32_t> args;
        uint32_t popped;
    };
    const Case cases[] = {
        {"0x226B00", &ClearFieldAfterCall_226B00, 0x00226B00, {}, 4},
        {"0x1715B0", &ClearFieldAfterCall_1715B0, 0x001715B0, {}, 4},
        {"0xC0DC0", &ClearFieldAfterCall_C0DC0, 0x000C0DC0, {}, 4},
        {"0x173A20", &ClearFieldAfterCall_173A20, 0x00173A20, {7, 8}, 12},
        {"0x1E5A0", &SkipOnceFlag, 0x0001E5A0, {1, 2, 3}, 16},
        {"0xBF050", &CallStateSetterBeforeRoutine, 0x000BF050, {}, 4},
        {"0x59430", &RefreshMovieOverlayColours, 0x00059430, {}, 4},
        {"0x1F89B0", &TriggerOnTimerThreshold, 0x001F89B0, {}, 4},
        {"0x114650", &SnapValueToStep, 0x00114650, {0, Bits(1.0f)}, 4},
        {"0x252EA0", &FlagOutOfRange, 0x00252EA0, {}, 4},
        {"0x269E90", &NumberRoutineCalls, 0x00269E90, {}, 4},
        {"0x27250", &RunOncePerFrameForObject, 0x00027250, {kOther, kRecord}, 4},
        {"0x2CFF30", &PackNormalsNormPacked3, 0x002CFF30, {1, kOther, kRecord, 0, 4}, 4},
        {"0x17C130", &RecordMemberKinds, 0x0017C130, {}, 4},
        {"0x17C1C0", &ForgetMemberKinds, 0x0017C1C0, {}, 4},
        {"0x17A5C0", &ApplyRecordedKind, 0x0017A5C0, {kRecord}, 4},
        {"0x17E290", &ScaleFieldByFrameTime, 0x0017E290, {Bits(1 / 120.0f)}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty lists: a group's member list and a member's children lead
        // back to their heads.
        SetWord(kObject + 80, kObject + 80);
        const uint64_t before = StandInCallCount(c.routine);
        EXPECT_EQ(Run(c.entry, c.args), c.popped);
        EXPECT_EQ(StandInCallCount(c.routine), before + 1) << "the game routine ran once";
    }
    // The replacements that do not run the game routine.
    EXPECT_EQ(Run(&ReturnFirstArgument, {0x1234, 5}), 4u);
    EXPECT_EQ(ctx.eax, 0x1234u);
}

// -------------------------------------------------------- field clears

TEST_F(GameFixes, TheFieldClearsClearTheirFieldOfTheEntryEcxAfterTheRoutine) {
    struct Case {
        GuestFunction* entry;
        uint32_t routine, offset, size;
    };
    const Case cases[] = {{&ClearFieldAfterCall_226B00, 0x00226B00, 8, 1},
                          {&ClearFieldAfterCall_1715B0, 0x001715B0, 24, 1},
                          {&ClearFieldAfterCall_C0DC0, 0x000C0DC0, 52, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        SetWord(kObject + c.offset, 0xFFFFFFFF);
        uint32_t seen = 0;
        // The routine sets the field and moves ecx elsewhere; the clear
        // follows ecx as it was on entry.
        ScriptStandIn(c.routine, [&](X86Context& routineCtx, uint8_t*) {
            seen = Word(kObject + c.offset);
            routineCtx.ecx = kOther;
            return 0u;
        });
        Run(c.entry, {});
        EXPECT_EQ(seen, 0xFFFFFFFFu) << "cleared only after the routine";
        const uint32_t mask = c.size == 1 ? 0xFFu : 0xFFFFFFFFu;
        EXPECT_EQ(Word(kObject + c.offset) & mask, 0u);
        EXPECT_EQ(Word(kObject + c.offset) & ~mask, 0xFFFFFFFFu & ~mask) << "only the field";
        EXPECT_EQ(Word(kOther + c.offset), 0u);
        ScriptStandIn(c.routine, {});
    }
    // 0x173A20: the routine sees its second argument cleared.
    Run(&ClearFieldAfterCall_173A20, {7, 8});
    EXPECT_EQ(LastStandInCall(0x00173A20)->args[0], 7u);
    EXPECT_EQ(LastStandInCall(0x00173A20)->args[1], 0u);
}

// ------------------------------------------ the skip, the setter, the overlay

TEST_F(GameFixes, TheOverlayRoutineSetsTheSkipThatTheNextCallTakesOnce) {
    // The overlay's routine (code compiled into it) sets the skip; its
    // colours are refreshed first and CoordCentreFlag holds during it.
    const uint32_t a = kRecord, b = kRecord + 0x40, c = kRecord + 0x100;
    SetWord(kMovieOverlayRootWord, a);
    SetWord(a + 0x10, b);
    SetWord(b + 0x58, c);
    for (uint32_t at = 0; at < 0x68; at += 4) SetWord(c + at, 0x11111111);
    bool centredDuring = false;
    ScriptStandIn(0x00059430, [&](X86Context&, uint8_t*) {
        centredDuring = CoordCentreFlag;
        SkipNextCallFlag = true;
        return 0u;
    });
    Run(&RefreshMovieOverlayColours, {});
    EXPECT_TRUE(centredDuring);
    EXPECT_FALSE(CoordCentreFlag);
    for (uint32_t at : {0x0u, 0x4u, 0x8u, 0xCu, 0x30u, 0x34u, 0x38u, 0x3Cu}) EXPECT_EQ(Float(c + at), 254.0f) << at;
    for (uint32_t at : {0x18u, 0x1Cu, 0x20u, 0x24u, 0x48u, 0x4Cu, 0x50u, 0x54u}) EXPECT_EQ(Word(c + at), 0u) << at;
    EXPECT_EQ(Word(c + 0x60), 0xFEFEFEFEu);
    EXPECT_EQ(Word(c + 0x64), 0x11111110u);
    EXPECT_EQ(Word(c + 0x10), 0x11111111u) << "other words stay";

    const uint64_t runs = StandInCallCount(0x0001E5A0);
    EXPECT_EQ(Run(&SkipOnceFlag, {1, 2, 3}), 16u);
    EXPECT_EQ(StandInCallCount(0x0001E5A0), runs) << "skipped";
    EXPECT_FALSE(SkipNextCallFlag);
    EXPECT_EQ(Run(&SkipOnceFlag, {1, 2, 3}), 16u);
    EXPECT_EQ(StandInCallCount(0x0001E5A0), runs + 1) << "the next call runs";
    ScriptStandIn(0x00059430, {});

    // Without the overlay's records nothing is written, the flag still set
    // around the routine.
    SetWord(b + 0x58, 0);
    Run(&RefreshMovieOverlayColours, {});
    EXPECT_EQ(StandInCallCount(0x00059430), 2u);
}

TEST_F(GameFixes, TheStateSetterIsCalledFourTimesWithEightBytesRemovedAfterEach) {
    // The setter: a cdecl routine of two arguments that records each call
    // and the esp it saw.
    constexpr uint32_t kSetter = 0x00114650;
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    std::vector<uint32_t> esps;
    ScriptStandIn(kSetter, [&](X86Context& c, uint8_t* base) {
        calls.emplace_back(GuestArg(c, base, 0), GuestArg(c, base, 1));
        esps.push_back(c.esp);
        return 0u;
    });
    SetWord(kStateSetterWord, kSetter);
    EXPECT_EQ(Run(&CallStateSetterBeforeRoutine, {}), 4u);
    ScriptStandIn(kSetter, {});
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, uint32_t>> {{9, 2}, {10, 5}, {11, 6}, {12, 0}}));
    ASSERT_EQ(esps.size(), 4u);
    for (uint32_t e : esps) EXPECT_EQ(e, esps[0]) << "each call's two words are gone before the next";
    EXPECT_EQ(StandInCallCount(0x000BF050), 1u);

    SetWord(kStateSetterWord, 0);
    calls.clear();
    Run(&CallStateSetterBeforeRoutine, {});
    EXPECT_EQ(StandInCallCount(kSetter), 4u) << "no setter: no call";
}

TEST_F(GameFixes, TheTimerTriggerCallsSlotSevenOfThePendingRecordOnce) {
    constexpr uint32_t kSlotSeven = 0x00173A20; // a two-argument this-call
    const uint32_t record = kRecord, x = kRecord + 0x100, vtable = kRecord + 0x200;
    SetFloat(kTimerThresholdAddress, 2.0f);
    SetWord(kTimerRecordWord, record);
    SetWord(record + 8, x);
    SetWord(record + 12, 1);
    SetWord(x, vtable);
    SetWord(vtable + 28, kSlotSeven);
    struct Case {
        uint32_t state;
        float timer;
        uint32_t xState;
        bool fires;
    };
    const Case cases[] = {{1, 2.0f, 0, true}, {1, 1.9f, 0, false}, {0, 5.0f, 0, false}, {1, 5.0f, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.timer << " " << c.xState);
        ResetStandIns();
        SetWord(kObject + 68, c.state);
        SetFloat(kObject + 740, c.timer);
        SetWord(x + 12, c.xState);
        GuestStore<uint8_t>(GuestMemoryBase, x + 20, 0);
        EXPECT_EQ(Run(&TriggerOnTimerThreshold, {}), 4u);
        EXPECT_EQ(StandInCallCount(kSlotSeven), c.fires ? 1u : 0u);
        EXPECT_EQ(Byte(x + 20), c.fires ? 1 : 0);
        if (c.fires) {
            EXPECT_EQ(LastStandInCall(kSlotSeven)->ecx, x);
            EXPECT_EQ(LastStandInCall(kSlotSeven)->args[0], 1u);
            EXPECT_EQ(LastStandInCall(kSlotSeven)->args[1], 0u);
        }
        EXPECT_EQ(LastStandInCall(0x001F89B0)->ecx, kObject) << "the routine runs on the object";
    }
}

// ------------------------------------------------------- snap and range

TEST_F(GameFixes, AValueJustBelowAStepIsSnappedAboveIt) {
    SetFloat(kSnapScaleAddress, 2.0f);
    struct Case {
        float stepFactor, v, expected;
    };
    // k = 2: c = 2 v; step = 2 x the factor.
    const Case cases[] = {
        {0.5f, 0.49f, 0.505f},   // c 0.98, 0.02 below 1: (1 + 0.01) / 2
        {0.5f, 0.4755f, 0.505f}, // c 0.951, 0.049 below
        {0.5f, 0.47f, 0.47f},    // c 0.94, 0.06 below: left
        {0.5f, 0.5f, 0.505f},    // on the step
        {0.5f, 0.51f, 0.51f},    // above the step: left
        {0.5f, -0.49f, -0.49f},  // c -0.98 rounds to -1, above it: left
        {0.5f, -0.24f, -0.24f},  // c -0.48 rounds to 0, far below: left
        {0.04f, 0.02f, 0.045f},  // c 0.04 is half a step 0.08: away from zero to 0.08, 0.04 below
        {0.04f, -0.02f, -0.02f}, // c -0.04: away from zero to -0.08, above it: left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stepFactor << " " << c.v);
        SetFloat(kSnapStepAddress, c.stepFactor);
        EXPECT_EQ(Run(&SnapValueToStep, {0x77, Bits(c.v)}), 4u);
        EXPECT_FLOAT_EQ(std::bit_cast<float>(LastStandInCall(0x00114650)->args[1]), c.expected);
        EXPECT_EQ(LastStandInCall(0x00114650)->args[0], 0x77u);
    }
}

TEST_F(GameFixes, AnObjectOutsideItsRadiusIsFlaggedAfterTheRoutine) {
    const uint32_t area = kRecord;
    SetWord(kObject + 244, area);
    SetFloat(area + 52, 5.0f);
    struct Case {
        uint32_t state, flags;
        float x, y;
        bool flagged;
    };
    const Case cases[] = {{2, 0x404, 3, 4.1f, true}, {2, 0x404, 3, 4, false},  {1, 0x404, 30, 0, false},
                          {2, 0x400, 30, 0, false},  {2, 0x004, 30, 0, false}, {2, 0xFFFF, -6, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.flags << " " << c.x << "," << c.y);
        SetWord(kObject + 252, c.state);
        SetFloat(kObject + 188, c.x);
        SetFloat(kObject + 192, c.y);
        // The routine writes the flags itself; the flag is judged after it.
        ScriptStandIn(0x00252EA0, [&](X86Context& r, uint8_t*) {
            SetWord(kObject + 156, c.flags & ~0x20u);
            r.ecx = 0;
            return 0u;
        });
        SetWord(kObject + 156, 0x20);
        Run(&FlagOutOfRange, {});
        EXPECT_EQ(Word(kObject + 156), (c.flags & ~0x20u) | (c.flagged ? 0x20u : 0u));
    }
    ScriptStandIn(0x00252EA0, {});
}

// ---------------------------------------------------- numbered calls

TEST_F(GameFixes, AnObjectRunsOncePerFrameExceptAgainInTheSameNumberedCall) {
    SetFloat(kRecord + 4, -1.0f);
    SetWord(kGameFrameWord, 10);
    // The numbered routine runs the per-object routine `times` for the
    // object each call.
    int times = 2;
    std::vector<uint32_t> results;
    ScriptStandIn(0x00269E90, [&](X86Context& c, uint8_t*) {
        for (int i = 0; i < times; ++i) {
            X86Context inner = c;
            Call(&RunOncePerFrameForObject, inner, {kOther, kRecord}, 0, 0);
            results.push_back(inner.eax);
        }
        return 0u;
    });
    Run(&NumberRoutineCalls, {});
    EXPECT_EQ(StandInCallCount(0x00027250), 2u) << "the same numbered call runs it again";
    EXPECT_EQ(ActiveCallSerial, 0u);
    Run(&NumberRoutineCalls, {});
    EXPECT_EQ(StandInCallCount(0x00027250), 2u) << "another numbered call in the same frame: skipped twice";
    EXPECT_EQ(results.back(), kOther) << "a skip gives the object in eax";
    SetWord(kGameFrameWord, 11);
    Run(&NumberRoutineCalls, {});
    EXPECT_EQ(StandInCallCount(0x00027250), 4u) << "a new frame";
    ScriptStandIn(0x00269E90, {});

    // Outside a numbered call, or with a record value not negative: always.
    for (int i = 0; i < 3; ++i) Run(&RunOncePerFrameForObject, {kOther, kRecord});
    SetFloat(kRecord + 4, 0.0f);
    ActiveCallSerial = 99;
    for (int i = 0; i < 3; ++i) Run(&RunOncePerFrameForObject, {kOther, kRecord});
    ActiveCallSerial = 0;
    EXPECT_EQ(StandInCallCount(0x00027250), 10u);
    EXPECT_EQ(CallSerial, 3u);
}

TEST_F(GameFixes, TheFrameStampsAreEmptiedWholeAtTheir4097thObject) {
    SetFloat(kRecord + 4, -1.0f);
    ActiveCallSerial = 1;
    for (uint32_t o = 1; o <= 4096; ++o) Run(&RunOncePerFrameForObject, {o * 16, kRecord});
    EXPECT_EQ(RunOncePerFrameStamps.Size(), 4096u);
    Run(&RunOncePerFrameForObject, {0x7FFF0, kRecord});
    EXPECT_EQ(RunOncePerFrameStamps.Size(), 1u);
    ActiveCallSerial = 0;
}

// -------------------------------------------------------------- packing

TEST_F(GameFixes, NormalsPackIntoElevenElevenTenWithClampsAndNaNAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float v;
        int32_t xy, z;
    };
    const Case cases[] = {
        {1.0f, 1023, 511},
        {-1.0f, -1023, -511},
        {0.5f, 511, 255},
        {-0.5f, -511, -255},
        {0.0f, 0, 0},
        {1.5f, 1023, 511},
        {-7.0f, -1023, -511},
        {2.2e6f, 1023, 511},
        {-2.2e6f, -1023, -511},
        {1e30f, 1023, 511},
        {-1e30f, -1023, -511},
        {nan, 0, 0},
        {std::numeric_limits<float>::infinity(), 1023, 511},
    };
    auto field = [](uint32_t word, int shift, int bits) {
        const int32_t raw = int32_t(word >> shift) & ((1 << bits) - 1);
        return raw >= (1 << (bits - 1)) ? raw - (1 << bits) : raw;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const uint32_t packed = PackNormPacked3(c.v, c.v, c.v);
        EXPECT_EQ(field(packed, 0, 11), c.xy);
        EXPECT_EQ(field(packed, 11, 11), c.xy);
        EXPECT_EQ(field(packed, 22, 10), c.z);
    }
    // Through the hook: count vectors at the stride, eax 4, the routine not
    // run; other formats go to the routine.
    const float vectors[3][3] = {{1, 0, -1}, {nan, 1e30f, -1e30f}, {0.25f, -0.25f, 0.5f}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) SetFloat(kRecord + 12 * i + 4 * j, vectors[i][j]);
    for (int i = 0; i < 4; ++i) SetWord(kOther + 8 * i, 0xCCCCCCCC);
    EXPECT_EQ(Run(&PackNormalsNormPacked3, {4, kOther, kRecord, 3, 8}), 4u);
    EXPECT_EQ(ctx.eax, 4u);
    EXPECT_EQ(StandInCallCount(0x002CFF30), 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Word(kOther + 8 * i), PackNormPacked3(vectors[i][0], vectors[i][1], vectors[i][2])) << i;
    EXPECT_EQ(Word(kOther + 24), 0xCCCCCCCCu) << "nothing past count";
    EXPECT_EQ(Word(kOther), 0x201u << 22 | 0u << 11 | 0x3FFu) << "1, 0, -1: 1023, 0, -511 (10-bit 0x201)";
    Run(&PackNormalsNormPacked3, {3, kOther, kRecord, 3, 8});
    EXPECT_EQ(StandInCallCount(0x002CFF30), 1u);
}

// --------------------------------------------------------- member kinds

class MemberKinds : public GameFixes {
protected:
    static constexpr uint32_t kKindOffset = 0x30;
    static constexpr uint32_t kNodes = kScratch + 0x1000;
    static constexpr uint32_t kMembers = kScratch + 0x1400;
    static constexpr uint32_t kChildren = kScratch + 0x2000;
    void SetUp() override {
        GameFixes::SetUp();
        SetWord(kMemberKindOffsetWord, kKindOffset);
        // Entry 2: kind 7 (recordable), entry 3: kind 8 with bit 0x1,
        // entry 10: kind 20 (the applied kind).
        SetWord(kMemberKindTable + 24 * 2 + 8, 7);
        SetWord(kMemberKindTable + 24 * 3, 1);
        SetWord(kMemberKindTable + 24 * 3 + 8, 8);
        SetWord(kMemberKindTable + 24 * 10 + 8, 20);
    }
    // A group at kObject with `members` (their kinds), each with one child
    // at +4 and one in its child list, all flag bytes as given.
    void MakeGroup(std::initializer_list<uint32_t> kinds, uint8_t flags, uint32_t groupFlags) {
        SetWord(kObject + 60, groupFlags);
        uint32_t head = kObject + 80, previous = head;
        uint32_t i = 0;
        for (uint32_t kind : kinds) {
            const uint32_t node = kNodes + 16 * i, member = kMembers + 0x100 * i;
            SetWord(previous, node);
            SetWord(node + 8, member);
            SetWord(member + kKindOffset, kind);
            const uint32_t direct = kChildren + 0x400 * i, listed = direct + 0x100, linked = direct + 0x200;
            SetWord(member + 4, direct);
            SetWord(member + 8, listed); // the child list: one object, its link back to the head
            SetWord(listed + 60, member + 8);
            for (uint32_t child : {direct, listed}) {
                SetWord(child + 160, linked);
                GuestStore<uint8_t>(GuestMemoryBase, child + 3, flags);
            }
            GuestStore<uint8_t>(GuestMemoryBase, linked + 3, flags);
            previous = node;
            ++i;
        }
        SetWord(previous, head);
    }
    uint8_t ChildFlags(uint32_t i, uint32_t which) { return Byte(kChildren + 0x400 * i + 0x100 * which + 3); }
};

TEST_F(MemberKinds, RecordingKeepsRecordableKindsAndTakesBackOnlyBitsThatWereClear) {
    MakeGroup({7, 8, 0}, 0x02, 0);
    RecordedMemberKinds[kMembers + 0x100] = 99; // erased: kind 8 is not recordable
    // The routine switches every child's bits on, and clears bit 0x2.
    ScriptStandIn(0x0017C130, [&](X86Context&, uint8_t*) {
        for (uint32_t i = 0; i < 3; ++i)
            for (uint32_t which = 0; which < 3; ++which) {
                const uint32_t at = kChildren + 0x400 * i + 0x100 * which + 3;
                GuestStore<uint8_t>(GuestMemoryBase, at, (Byte(at) | 0x05) & ~0x02);
            }
        return 0u;
    });
    Run(&RecordMemberKinds, {});
    ScriptStandIn(0x0017C130, {});
    EXPECT_EQ(RecordedMemberKinds.size(), 1u);
    EXPECT_EQ(RecordedMemberKinds.at(kMembers), 7u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ChildFlags(i, 0), 0x01) << "child bit 0x4 taken back, 0x1 and the cleared 0x2 stay";
        EXPECT_EQ(ChildFlags(i, 1), 0x01);
        EXPECT_EQ(ChildFlags(i, 2), 0x04) << "linked bit 0x1 taken back";
    }
    // Bits set before the routine stay set.
    MakeGroup({7}, 0x05, 0);
    Run(&RecordMemberKinds, {});
    EXPECT_EQ(ChildFlags(0, 0), 0x05);
    EXPECT_EQ(ChildFlags(0, 2), 0x05);
    // A group with members switched off (0x40) records nothing.
    RecordedMemberKinds.clear();
    MakeGroup({7}, 0, 0x40);
    Run(&RecordMemberKinds, {});
    EXPECT_TRUE(RecordedMemberKinds.empty());
}

TEST_F(MemberKinds, ForgettingErasesAndTheRecordedKindIsAppliedWhileTheMemberShowsEntryTen) {
    MakeGroup({20}, 0, 0);
    RecordedMemberKinds[kMembers] = 7;
    // The member through the first argument's +60.
    SetWord(kRecord + 60, kMembers);
    SetWord(kAppliedKindWord, 0x55);
    uint32_t during = 0;
    ScriptStandIn(0x0017A5C0, [&](X86Context&, uint8_t*) {
        during = Word(kAppliedKindWord);
        return 0u;
    });
    Run(&ApplyRecordedKind, {kRecord});
    EXPECT_EQ(during, 7u);
    EXPECT_EQ(Word(kAppliedKindWord), 0x55u);
    SetWord(kMembers + kKindOffset, 7); // not entry 10's kind
    Run(&ApplyRecordedKind, {kRecord});
    EXPECT_EQ(during, 0x55u);
    Run(&ApplyRecordedKind, {0});
    EXPECT_EQ(StandInCallCount(0x0017A5C0), 3u);
    ScriptStandIn(0x0017A5C0, {});

    Run(&ForgetMemberKinds, {}); // flag 0x40 clear: nothing forgotten
    EXPECT_EQ(RecordedMemberKinds.size(), 1u);
    SetWord(kObject + 60, 0x40);
    Run(&ForgetMemberKinds, {});
    EXPECT_TRUE(RecordedMemberKinds.empty());
}

TEST_F(MemberKinds, ACircularListWithABrokenLinkStopsAfter4096Nodes) {
    // A member list whose last node links to itself: never back to the head.
    SetWord(kObject + 80, kNodes);
    SetWord(kNodes, kNodes);
    SetWord(kNodes + 8, kMembers);
    SetWord(kMembers + kKindOffset, 7);
    testing::internal::CaptureStdout();
    const bool attached = ConsoleAttached.exchange(true);
    Run(&RecordMemberKinds, {});
    Run(&RecordMemberKinds, {});
    ConsoleAttached = attached;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(StandInCallCount(0x0017C130), 2u) << "the walk ended and the routine ran";
    EXPECT_EQ(RecordedMemberKinds.at(kMembers), 7u);
    const std::string told = "[*] A group's member list has more than 4096 nodes; the walk stops there.\n";
    ASSERT_NE(out.find(told), std::string::npos) << out;
    EXPECT_EQ(out.find(told, out.find(told) + 1), std::string::npos) << "told once";
}

// ------------------------------------------------------ frame-time scale

TEST_F(GameFixes, TheFieldIsScaledForTheRoutineOnlyBelowAWholeStep) {
    struct Case {
        float frameTime, scale;
    };
    const Case cases[] = {{1 / 120.0f, 0.5f}, {1 / 240.0f, 0.25f}, {1 / 60.0f, 1.0f},
                          {1 / 30.0f, 1.0f},  {0.0f, 1.0f},        {-1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameTime);
        SetFloat(kObject + 72, 8.0f);
        float during = 0;
        ScriptStandIn(0x0017E290, [&](X86Context&, uint8_t*) {
            during = Float(kObject + 72);
            SetFloat(kObject + 72, 123.0f); // what the routine writes is not kept when scaled
            return 0u;
        });
        Run(&ScaleFieldByFrameTime, {Bits(c.frameTime)});
        EXPECT_FLOAT_EQ(during, 8.0f * c.scale);
        EXPECT_FLOAT_EQ(Float(kObject + 72), c.scale == 1.0f ? 123.0f : 8.0f);
    }
    ScriptStandIn(0x0017E290, {});
}

// ------------------------------------------------ bodies compiled in

TEST_F(GameFixes, TheSegmentIsWidenedSidewaysInStatesFiveAndSix) {
    struct Case {
        uint32_t state;
        float p0[3], p1[3];
        float out0[3], out1[3];
        bool widened;
    };
    const Case cases[] = {
        // Along +x: the normal is (0, 1) in x-z, so the points move in z.
        {5, {0, 1, 0}, {10, 2, 0}, {0, 1, -9}, {10, 2, 9}, true},
        {6, {0, 1, 0}, {10, 2, 0}, {0, 1, -22}, {10, 2, 22}, true},
        // Along +z: normal (-1, 0).
        {5, {0, 0, 0}, {0, 0, 4}, {9, 0, 0}, {-9, 0, 4}, true},
        // No length in x-z: the normal (1, 0).
        {6, {1, 0, 1}, {1, 5, 1}, {-21, 0, 1}, {23, 5, 1}, true},
        {4, {0, 0, 0}, {1, 0, 0}, {}, {}, false},
    };
    const uint32_t owner = kObject, p0 = kRecord, p1 = kRecord + 0x20, out = kOther;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        X86Context step = ThreadContext(0);
        step.esi = owner;
        SetWord(owner + 76, c.state);
        for (int i = 0; i < 3; ++i) SetFloat(p0 + 4 * i, c.p0[i]), SetFloat(p1 + 4 * i, c.p1[i]);
        Zero(out, 48);
        SetWord(step.esp, out);
        SetWord(step.esp + 8, p0);
        SetWord(step.esp + 12, p1);
        WidenSegmentForState(&step, GuestMemoryBase);
        if (!c.widened) {
            EXPECT_EQ(Word(step.esp + 8), p0);
            EXPECT_EQ(Word(step.esp + 12), p1);
            EXPECT_EQ(Float(out), 0.0f);
            continue;
        }
        EXPECT_EQ(Word(step.esp + 8), out);
        EXPECT_EQ(Word(step.esp + 12), out + 24);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(Float(out + 4 * i), c.out0[i], 1e-5) << i;
            EXPECT_NEAR(Float(out + 24 + 4 * i), c.out1[i], 1e-5) << i;
        }
        EXPECT_EQ(Float(p0), c.p0[0]) << "the game's points stay";
    }
}

TEST_F(GameFixes, TheVelocityFollowsTheMovementUnlessItIsTooShortOrTooLong) {
    struct Case {
        float moved[3];
        float stackFactor;
        float velocity[3];
    };
    // Speed 2, fallback direction (0, 0, 1); 2 x speed x |factor| = 4 x |factor|.
    const Case cases[] = {
        {{3, 0, 4}, 1.5f, {1.2f, 0, 1.6f}},  // 5 <= 6: along the movement
        {{3, 0, 4}, -1.5f, {1.2f, 0, 1.6f}}, // the factor's size
        {{3, 0, 4}, 1.0f, {0, 0, 2}},        // 5 > 4: the direction
        {{0.00005f, 0, 0}, 1.0f, {0, 0, 2}}, // too short
        {{0, -1, 0}, 1.0f, {0, -2, 0}},
    };
    const uint32_t mover = kObject, object = kRecord;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stackFactor);
        X86Context step = ThreadContext(0);
        step.esi = mover;
        SetWord(mover + 4, object);
        SetFloat(mover + 100, 2.0f);
        for (int i = 0; i < 3; ++i) {
            SetFloat(mover + 52 + 4 * i, i == 2 ? 1.0f : 0.0f);
            SetFloat(object + 208 + 4 * i, 10.0f);
            SetFloat(object + 4 + 4 * i, 10.0f + c.moved[i]);
        }
        SetFloat(step.esp + 88, c.stackFactor);
        VelocityFromMovement(&step, GuestMemoryBase);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(Float(object + 28 + 4 * i), c.velocity[i], 1e-4) << i;
    }
}

// ------------------------------------------------------ deallocator trap

void SaveStepsTellStderr() {
    std::fputs("save steps ran\n", stderr);
}

TEST(DeallocatorTrapDeathTest, TheTrapEndsTheProgramWithExitCodeOneAfterTheSaveSteps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetExitSaveSteps(&SaveStepsTellStderr);
            X86Context ctx = ThreadContext(0);
            GuardUninitialisedDeallocator(ctx, GuestMemoryBase);
        },
        testing::ExitedWithCode(kDeallocatorTrapExitCode), "save steps ran");
}

} // namespace
