// The cutscene frame rate on guest memory: the cut test over key lists, the
// frame snap before the key firing, the key interpolation on the x87 stack
// (through the demo's key routine, which holds a key's value until the next
// and leaves nothing for an event key), the unlocked clock and logic
// throttle on fake frame times, the start and the destructor, and the sound
// names recorded only inside the cutscene routine.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "audio/sound_categories.h"
#include "config/config.h"
#include "game_records.h"
#include "guest/demo_layout.h"
#include "guest/demo_scenes.h"
#include "guest/stand_in.h"
#include "patches/cutscene_rate.h"
#include "patches/frame_rate.h"
#include "patches/game_entries.h"
#include "runtime/guest_call.h"
#include "runtime/x87_stack.h"
#include "support/scoped_setting.h"

using namespace patch_test;

namespace {

constexpr uint32_t kList = kScratch;           // the key list
constexpr uint32_t kEntries = kScratch + 0x40; // its entries
constexpr uint32_t kKeys = kScratch + 0x400;   // keys of the entries, 0x200 bytes each
constexpr uint32_t kObject = kScratch + 0x1800;
constexpr uint32_t kSoundObject = kScratch + 0x1900;

// One entry of a key list, its keys as (frame, value) at `stride` bytes.
struct Entry {
    uint32_t type = 0x100;
    uint32_t channel = 2;
    float start = 0.0f, end = 100.0f;
    std::vector<std::pair<float, float>> keys;
    uint32_t stride = 8;
};

void WriteList(const std::vector<Entry>& entries) {
    Zero(kScratch, 0x1800);
    SetWord(kList + kKeyListCountOffset, uint32_t(entries.size()));
    SetWord(kList + kKeyListEntriesOffset, kEntries);
    for (size_t e = 0; e < entries.size(); ++e) {
        const Entry& in = entries[e];
        const uint32_t at = kEntries + uint32_t(e) * kKeyEntrySize;
        const uint32_t keys = kKeys + uint32_t(e) * 0x200;
        SetWord(at, in.type);
        SetWord(at + 4, in.channel);
        SetFloat(at + kKeyEntryStartOffset, in.start);
        SetFloat(at + kKeyEntryEndOffset, in.end);
        SetWord(at + kKeyEntryCountOffset, uint32_t(in.keys.size()));
        SetWord(at + kKeyEntryStrideOffset, in.stride);
        SetWord(at + kKeyEntryKeysOffset, keys);
        for (size_t k = 0; k < in.keys.size(); ++k) {
            SetFloat(keys + uint32_t(k) * in.stride, in.keys[k].first);
            SetFloat(keys + uint32_t(k) * in.stride + 4, in.keys[k].second);
        }
    }
}

// A ramp of slope 2 with a jump of 36 between frames 2 and 3.
const std::vector<std::pair<float, float>> kCutRamp = {{0, 0}, {1, 2}, {2, 4}, {3, 40}, {4, 42}};

class CutsceneRate : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        ResetCutsceneRate();
        ResetStandIns();
        SetFloat(kGuestCutsceneRate, 30.0f);
        SetFloat(kGuestElapsedTime, 0.0f);
    }
    void TearDown() override { ResetCutsceneRate(); }
};

// ------------------------------------------------------------- key lists

TEST_F(CutsceneRate, KeyListsReportACutOnlyWhereEveryRuleHolds) {
    struct Case {
        const char* what;
        Entry entry;
        float frame;
        bool cut;
    };
    Entry wrongKind {.type = 0x800, .keys = kCutRamp};
    Entry kindWithLowBits {.type = 0x40037, .keys = kCutRamp};
    Entry wrongChannel {.channel = 3, .keys = kCutRamp};
    Entry channelHighBits {.channel = 0x10020, .keys = kCutRamp};
    Entry late {.start = 2.8f, .keys = kCutRamp};
    Entry early {.end = 2.2f, .keys = kCutRamp};
    Entry oneKey {.keys = {{2, 4}}};
    Entry firstKeyLater {.keys = {{2.6f, 4}, {3, 40}, {4, 42}}};
    Entry atFirstKey {.keys = {{0, 0}, {1, 10}, {2, 11}}};
    Entry steepRamp {.keys = {{0, 0}, {1, 10}, {2, 20}, {3, 30}}};
    Entry smallJump {.keys = {{0, 0}, {1, 0.1f}, {2, 0.2f}, {3, 1.0f}, {4, 1.1f}}};
    Entry steepAfter {.keys = {{0, 0}, {1, 2}, {2, 4}, {3, 40}, {4, 240}}};
    Entry twoFramesApart {.keys = {{0, 0}, {2, 40}, {3, 42}}};
    Entry sharedFrameBefore {.keys = {{0, 5}, {0, 0}, {1, 10}}};
    Entry sharedFrameSameValue {.keys = {{0, 5}, {0, 5}, {1, 15}}};
    Entry sharedFrameAfter {.keys = {{0, 0}, {1, 10}, {1, 12}}};
    Entry wideStride {.keys = kCutRamp, .stride = 20};
    const Case cases[] = {
        {"a cut between frames 2 and 3", {.keys = kCutRamp}, 2.5f, true},
        {"on the key before the cut", {.keys = kCutRamp}, 2.0f, true},
        {"before the cut's segment", {.keys = kCutRamp}, 1.5f, false},
        {"past the cut", {.keys = kCutRamp}, 3.0f, false},
        {"kind not looked at", wrongKind, 2.5f, false},
        {"kind from the high 24 bits", kindWithLowBits, 2.5f, true},
        {"channel not looked at", wrongChannel, 2.5f, false},
        {"channel from the low 16 bits", channelHighBits, 2.5f, true},
        {"frame before the entry's start", late, 2.5f, false},
        {"frame after the entry's end", early, 2.5f, false},
        {"fewer than two keys", oneKey, 2.5f, false},
        {"frame before the first key", firstKeyLater, 2.5f, false},
        {"past the last key", {.keys = kCutRamp}, 4.5f, false},
        {"i = 0: only the slope after counts", atFirstKey, 0.5f, true},
        {"a jump the slopes explain", steepRamp, 1.5f, false},
        {"a jump of at most 1", smallJump, 2.5f, false},
        {"a steep slope after the jump", steepAfter, 2.5f, false},
        {"keys more than a frame apart", twoFramesApart, 1.0f, false},
        {"keys sharing the frame before", sharedFrameBefore, 0.5f, false},
        {"keys sharing the frame and value before", sharedFrameSameValue, 0.5f, false},
        {"keys sharing the frame after", sharedFrameAfter, 0.5f, false},
        {"keys 20 bytes apart", wideStride, 2.5f, true},
    };
    for (const Case& c : cases) {
        WriteList({c.entry});
        EXPECT_EQ(FindCutsceneKeyAtFrame(kList, c.frame), c.cut) << c.what;
    }
    // Entries in order: one that fails does not hide a later one.
    WriteList({wrongChannel, {.keys = kCutRamp}});
    EXPECT_TRUE(FindCutsceneKeyAtFrame(kList, 2.5f));
    WriteList({});
    EXPECT_FALSE(FindCutsceneKeyAtFrame(kList, 2.5f));
}

TEST_F(CutsceneRate, TheFramesAroundACutSnapToAWholeFrameUnderEitherSetting) {
    WriteList({{.keys = kCutRamp}});
    for (ECutsceneFramerate setting : {ECutsceneFramerate::Original, ECutsceneFramerate::Unlocked}) {
        ScopedSetting rate(Config::CutsceneFramerate, setting);
        struct Case {
            float frame, snapped;
        };
        // frame + 1, frame and frame - 1 are tested.
        for (Case c : {Case {1.5f, 1.0f}, {2.5f, 2.0f}, {3.5f, 3.0f}, {0.5f, 0.5f}, {4.5f, 4.5f}}) {
            EXPECT_EQ(SnapFrameToCutsceneCut(kList, c.frame), c.snapped) << c.frame;
            X86Context ctx = ThreadContext(0);
            const uint32_t slot = Call(&FireCutsceneKeysAcrossFrames, ctx, {7, kList, Bits(c.frame)});
            EXPECT_EQ(ctx.esp, slot + 4); // the routine is cdecl
            const auto call = LastStandInCall(0x00023950);
            ASSERT_TRUE(call);
            EXPECT_EQ(call->args[1], kList);
            EXPECT_EQ(std::bit_cast<float>(call->args[2]), c.snapped) << c.frame;
        }
    }
}

// ---------------------------------------------------------- interpolation

// Two 20-byte keys of the demo's track shape: frame, slopes, value, kind.
constexpr uint32_t kKeyA = kScratch + 0x1A00, kKeyB = kScratch + 0x1A20;
void WriteKey(uint32_t at, float frame, float slope, float value, uint32_t kind = 0) {
    SetFloat(at, frame);
    SetFloat(at + 4, slope);
    SetFloat(at + 8, slope);
    SetFloat(at + 12, value);
    SetWord(at + 16, kind);
}

struct Interpolated {
    double top;      // ST(0) afterwards
    int depth;       // values on the stack
    uint16_t status; // x87 status word
    uint32_t espAfter, slot;
    float frameArgument; // what the caller's frame argument holds afterwards
};
Interpolated Interpolate(float frame, bool unlockedScope = true) {
    X86Context ctx = ThreadContext(0);
    CutsceneUnlockedScope = unlockedScope;
    Interpolated r {};
    r.slot = Call(&InterpolateCutsceneKeyframe, ctx, {kKeyA, kKeyB, Bits(frame)});
    CutsceneUnlockedScope = false;
    r.espAfter = ctx.esp;
    r.status = ctx.x87Status;
    for (uint8_t tag : ctx.x87Tags) r.depth += tag != kX87TagEmpty;
    r.top = ctx.st[ctx.x87Top & 7];
    r.frameArgument = Float(r.slot + 12);
    return r;
}

TEST_F(CutsceneRate, InterpolationBlendsTwoWholeFramesExceptAtWholeFramesCutsAndOutsideTheKeys) {
    WriteKey(kKeyA, 12, 2, 24);
    WriteKey(kKeyB, 13, 2, 26);
    struct Case {
        const char* what;
        float frame;
        bool scope;
        double value;
        float argument;
    };
    const Case cases[] = {
        {"a whole frame: the routine's own result", 12.0f, true, 24.0, 12.0f},
        {"a quarter past: blended", 12.25f, true, 24.5, 13.0f},
        {"three quarters past: blended", 12.75f, true, 25.5, 13.0f},
        {"outside the keys: unchanged", 13.5f, true, 26.0, 13.5f},
        {"before the keys: unchanged", 11.5f, true, 24.0, 11.5f},
        {"outside an unlocked track: the routine's own", 12.25f, false, 24.0, 12.25f},
    };
    for (const Case& c : cases) {
        const Interpolated r = Interpolate(c.frame, c.scope);
        EXPECT_DOUBLE_EQ(r.top, c.value) << c.what;
        EXPECT_EQ(r.depth, 1) << c.what;
        EXPECT_EQ(r.espAfter, r.slot + 4) << c.what; // cdecl, however often it ran
        EXPECT_EQ(r.status & (kX87StatusInvalid | kX87StatusStackFault), 0) << c.what;
        EXPECT_EQ(r.frameArgument, c.argument) << c.what;
    }
}

TEST_F(CutsceneRate, KeysOneFrameApartAcrossACutAreNotBlended) {
    WriteKey(kKeyA, 30, 2, 60);
    WriteKey(kKeyB, 31, 2, 100);
    EXPECT_DOUBLE_EQ(Interpolate(30.5f).top, 60.0);
    // The same jump where the slopes explain it is blended.
    WriteKey(kKeyA, 30, 12, 60);
    WriteKey(kKeyB, 31, 12, 100);
    EXPECT_DOUBLE_EQ(Interpolate(30.5f).top, 80.0);
    // A jump of at most 0.05 is blended whatever the slopes.
    WriteKey(kKeyA, 30, 0, 60);
    WriteKey(kKeyB, 31, 0, 60.04f);
    EXPECT_NEAR(Interpolate(30.5f).top, 60.02, 1e-5);
    // Keys more than a frame apart are blended (the game's routine gives B's
    // value from B's frame on).
    WriteKey(kKeyA, 29.5f, 2, 60);
    WriteKey(kKeyB, 31, 2, 100);
    EXPECT_DOUBLE_EQ(Interpolate(30.5f).top, 80.0);
}

TEST_F(CutsceneRate, AFirstResultMissingFromTheStackIsTheIndefiniteNanWithInvalidAndStackFault) {
    WriteKey(kKeyA, 12, 2, 24, 1); // an event key: the routine leaves nothing
    WriteKey(kKeyB, 13, 2, 26);
    const Interpolated r = Interpolate(12.5f);
    EXPECT_TRUE(std::isnan(r.top));
    EXPECT_EQ(r.depth, 1);
    EXPECT_EQ(r.status & kX87StatusInvalid, kX87StatusInvalid);
    EXPECT_EQ(r.status & kX87StatusStackFault, kX87StatusStackFault);
    EXPECT_EQ(r.espAfter, r.slot + 4);
}

// ------------------------------------------------------------------ clock

TEST_F(CutsceneRate, UnlockedAt120FramesTheCounterAdvancesOnEveryFourthFrameAndNeverTwice) {
    ScopedSetting rate(Config::CutsceneFramerate, ECutsceneFramerate::Unlocked);
    StartCutsceneTiming(GuestMemoryBase);
    SetFloat(kGuestElapsedTime, 1.0f / 120);
    std::vector<int> advanced;
    for (int frame = 1; frame <= 40; ++frame)
        if (AdvanceCutsceneCounter(GuestMemoryBase)) advanced.push_back(frame);
    ASSERT_EQ(advanced.size(), 10u);
    for (size_t i = 0; i < advanced.size(); ++i) EXPECT_EQ(advanced[i], 4 * int(i + 1));
    // A stall of two seconds counts one second, and the counter still
    // advances once that frame; what it owes follows on the next frames.
    SetFloat(kGuestElapsedTime, 2.0f);
    EXPECT_TRUE(AdvanceCutsceneCounter(GuestMemoryBase));
    EXPECT_EQ(CutsceneFrameAccumulator, 1.0f);
    SetFloat(kGuestElapsedTime, 1.0f / 120);
    EXPECT_TRUE(AdvanceCutsceneCounter(GuestMemoryBase));
    EXPECT_FLOAT_EQ(CutsceneFrameAccumulator, 0.25f);
    EXPECT_FALSE(AdvanceCutsceneCounter(GuestMemoryBase));
}

TEST_F(CutsceneRate, OriginalKeepsTheGamesStepsAndItsInterval) {
    ScopedSetting rate(Config::CutsceneFramerate, ECutsceneFramerate::Original);
    SetWord(kGuestFrameIntervalWord, 2); // as the game's start set it
    StartCutsceneTiming(GuestMemoryBase);
    EXPECT_EQ(Word(kGuestFrameIntervalWord), 2u);
    EXPECT_TRUE(CutsceneActive.load());
    SetFloat(kGuestElapsedTime, 1.0f / 120);
    for (int frame = 0; frame < 5; ++frame) EXPECT_TRUE(AdvanceCutsceneCounter(GuestMemoryBase));
    EXPECT_FALSE(SkipCutsceneSyncCalls());
    EXPECT_EQ(CutsceneLogicStep(GuestMemoryBase, 0.5f), 0.5f);
    CutsceneKeyJump = true;
    EXPECT_EQ(CutsceneTrackFrame(3.5f), 3.5f);
    WriteList({{.keys = kCutRamp}});
    SetFloat(kGuestCutsceneFrame, 2.5f);
    CutsceneKeyJump = false;
    EXPECT_EQ(CutsceneKeyEvaluationFrame(GuestMemoryBase, kList), 2.5f);
    EXPECT_FALSE(CutsceneKeyJump);
}

TEST_F(CutsceneRate, UnlockedStartsAtIntervalOneAndTakesRealStepsAndWholeFramesAtCuts) {
    ScopedSetting rate(Config::CutsceneFramerate, ECutsceneFramerate::Unlocked);
    SetWord(kGuestFrameIntervalWord, 2);
    CutsceneFrameAccumulator = CutsceneLogicAccumulator = 0.5f;
    CutsceneKeyJump = true;
    StartCutsceneTiming(GuestMemoryBase);
    EXPECT_EQ(Word(kGuestFrameIntervalWord), 1u);
    EXPECT_EQ(CutsceneFrameAccumulator, 0.0f);
    EXPECT_EQ(CutsceneLogicAccumulator, 0.0f);
    EXPECT_FALSE(CutsceneKeyJump);
    EXPECT_TRUE(CutsceneActive.load());

    EXPECT_TRUE(SkipCutsceneSyncCalls());
    SetFloat(kGuestElapsedTime, 0.004f);
    EXPECT_EQ(CutsceneLogicStep(GuestMemoryBase, 0.5f), 0.004f);
    SetFloat(kGuestElapsedTime, 3.0f);
    EXPECT_EQ(CutsceneLogicStep(GuestMemoryBase, 0.5f), 1.0f);

    WriteList({{.keys = kCutRamp}});
    SetFloat(kGuestCutsceneFrame, 2.5f);
    EXPECT_EQ(CutsceneKeyEvaluationFrame(GuestMemoryBase, kList), 2.0f);
    EXPECT_TRUE(CutsceneKeyJump);
    EXPECT_EQ(CutsceneTrackFrame(2.75f), 2.0f);
    SetFloat(kGuestCutsceneFrame, 1.5f);
    EXPECT_EQ(CutsceneKeyEvaluationFrame(GuestMemoryBase, kList), 1.5f);
    EXPECT_FALSE(CutsceneKeyJump);
    EXPECT_EQ(CutsceneTrackFrame(2.75f), 2.75f);
}

TEST_F(CutsceneRate, TheLogicStepRunsOncePerCutsceneFrameOfStepsWhenUnlockedAndRunning) {
    struct Case {
        ECutsceneFramerate setting;
        uint32_t state;
        int runsOfSix; // six calls of 1/60 s each
    };
    for (Case c : {Case {ECutsceneFramerate::Unlocked, 2, 3}, Case {ECutsceneFramerate::Unlocked, 1, 6},
                   Case {ECutsceneFramerate::Original, 2, 6}}) {
        ScopedSetting rate(Config::CutsceneFramerate, c.setting);
        ResetStandIns();
        CutsceneLogicAccumulator = 0.0f;
        SetWord(kObject + kCutsceneLogicStateOffset, c.state);
        std::vector<uint32_t> pops;
        for (int call = 0; call < 6; ++call) {
            X86Context ctx = ThreadContext(0);
            const uint32_t slot = Call(&ThrottleCutsceneLogic, ctx, {Bits(1.0f / 60)}, kObject);
            pops.push_back(ctx.esp - slot);
            EXPECT_EQ(ctx.eax, kEaxMarker); // a skip leaves eax alone
        }
        EXPECT_EQ(StandInCallCount(0x002280D0), uint64_t(c.runsOfSix));
        for (uint32_t popped : pops) EXPECT_EQ(popped, 8u);
    }
    // A cutscene rate of 0: a cutscene frame never ends, so the step never
    // comes (and nothing divides by zero).
    ScopedSetting rate(Config::CutsceneFramerate, ECutsceneFramerate::Unlocked);
    ResetStandIns();
    SetFloat(kGuestCutsceneRate, 0.0f);
    SetWord(kObject + kCutsceneLogicStateOffset, 2);
    for (int call = 0; call < 3; ++call) {
        X86Context ctx = ThreadContext(0);
        Call(&ThrottleCutsceneLogic, ctx, {Bits(1.0f)}, kObject);
    }
    EXPECT_EQ(StandInCallCount(0x002280D0), 0u);
}

TEST_F(CutsceneRate, TheUnlockedScopeHoldsOnlyWhileTheTrackRoutineRunsAtUnlocked) {
    // The demo's track routine runs the key routine through the hook: its
    // result shows whether the scope was set.
    const uint32_t track = kScratch + 0x1C00;
    SetWord(track, kKeyA);
    SetWord(track + 4, 2);
    WriteKey(kKeyA, 0, 2, 0);
    WriteKey(kKeyA + 20, 1, 2, 2);
    for (ECutsceneFramerate setting : {ECutsceneFramerate::Original, ECutsceneFramerate::Unlocked}) {
        ScopedSetting rate(Config::CutsceneFramerate, setting);
        X86Context ctx = ThreadContext(0);
        Call(&RunWithUnlockedCutsceneFlag, ctx, {track, Bits(0.5f)});
        EXPECT_FALSE(CutsceneUnlockedScope);
        EXPECT_EQ(Float(track + 8), setting == ECutsceneFramerate::Unlocked ? 1.0f : 0.0f);
    }
}

// --------------------------------------------------------- start and end

TEST_F(CutsceneRate, TheDestructorClearsTheFlagRestoresTheIntervalAndFreesOnlyWithBitZero) {
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        ResetStandIns();
        CutsceneActive = true;
        SetWord(kGuestFrameIntervalWord, 1);
        SetWord(kObject + 0x54, 2); // the interval the demo's start kept
        X86Context ctx = ThreadContext(0);
        ctx.esi = 0x5E5E5E5E;
        const uint32_t slot = Call(&EndCutscene, ctx, {flags}, kObject);
        EXPECT_FALSE(CutsceneActive.load()) << flags;
        EXPECT_EQ(Word(kGuestFrameIntervalWord), 2u) << flags; // the game's destructor body ran
        EXPECT_EQ(ctx.eax, kObject);
        EXPECT_EQ(ctx.esi, 0x5E5E5E5Eu);
        EXPECT_EQ(ctx.esp, slot + 8);
        EXPECT_EQ(StandInCallCount(0x0037E229), flags & 1 ? 1u : 0u) << flags;
        if (flags & 1) EXPECT_EQ(LastStandInCall(0x0037E229)->args[0], kObject);
    }
}

TEST_F(CutsceneRate, SoundNamesAreRecordedOnlyInsideTheCutsceneRoutine) {
    // A sound started outside the cutscene routine is not a cutscene sound.
    std::memcpy(GuestMemoryBase + kSoundObject + 0x50, "outside_sound", 14);
    X86Context ctx = ThreadContext(0);
    Call(&RecordCutsceneSoundName, ctx, {}, kSoundObject);
    EXPECT_FALSE(IsCutsceneSoundName("outside_sound"));
    // The demo's cutscene routine names its music on its first call.
    SetUpDemoScenes(GuestMemoryBase, false);
    ctx = ThreadContext(0);
    ctx.esi = demo::kCutsceneObject;
    const uint32_t slot = Call(&BeginCutscene, ctx, {});
    EXPECT_EQ(ctx.esp, slot + 4);
    EXPECT_EQ(ctx.eax, 1u); // the routine's result: still running
    EXPECT_TRUE(IsCutsceneSoundName("cutscene_music"));
    EXPECT_FALSE(InCutsceneRoutine);
    EXPECT_TRUE(CutsceneActive.load());
}

} // namespace
