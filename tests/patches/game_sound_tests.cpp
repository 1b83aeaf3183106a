// The game's sound volume, pan and start patches on real sound buffers of
// the current device (SDL's dummy output, paused), called through the
// program's own function table as translated code calls them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "audio/sound_test_support.h"
#include "guest/stand_in.h"
#include "patches/game_entries.h"
#include "patches/game_sound.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"

namespace {

constexpr uint32_t kObject = 0x00E00000;  // a game sound object
constexpr uint32_t kPoint = 0x00E00100;   // the point it is heard from
constexpr uint32_t kStarter = 0x00E00200; // an object whose sound 0x3313C0 starts
constexpr uint32_t kRecord = 0x00E00400;  // its sound record
constexpr uint32_t kEaxMark = 0xEAEAEAEA;

class GameSound : public SoundTest {
protected:
    static void SetUpTestSuite() {
        SoundTest::SetUpTestSuite();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        SoundTest::SetUp();
        ResetGameSoundState();
        ResetStandIns();
        std::memset(base + kObject, 0, 0x40);
        std::memset(base + kSoundChannelRecords, 0, kSoundChannelRecordSize * kSoundChannelCount);
        GuestStore<uint8_t>(base, kGuestTwoPlayerByte, 0);
    }
    void TearDown() override {
        for (TRNWK_SOUNDBUFFER_Impl* b : made) Release(b);
        made.clear();
    }

    TRNWK_SOUNDBUFFER_Impl* Buffer() {
        TRNWK_SOUNDBUFFER_Impl* b = NewBuffer({}, 4410);
        made.push_back(b);
        return b;
    }

    // A call through the table as a translated call site makes it; the esp
    // the entry left, for its stack effect.
    uint32_t CallEntry(uint32_t address, std::initializer_list<uint32_t> args, uint32_t ecx = 0) {
        PushCall(args);
        ctx.ecx = ecx;
        ctx.eax = kEaxMark;
        FindGuestFunction(address)(ctx, base);
        return ctx.esp;
    }

    int32_t Stored() const { return GuestLoad<int32_t>(base, kObject + kSoundObjectVolumeOffset); }
    uint32_t Status() const { return GuestLoad<uint32_t>(base, kObject + kSoundObjectStatusOffset); }

    // A positional object with `buffer`, at the origin.
    void Positional(TRNWK_SOUNDBUFFER_Impl* buffer) {
        GuestStore<uint32_t>(base, kObject + kSoundObjectHandleOffset, buffer->handle);
        GuestStore<uint8_t>(base, kObject + kSoundObjectPositionalOffset, 1);
    }
    void HearFrom(float x, float y = 0, float z = 0) {
        GuestStore<float>(base, kPoint, x);
        GuestStore<float>(base, kPoint + 4, y);
        GuestStore<float>(base, kPoint + 8, z);
        EXPECT_EQ(CallEntry(0x0025FEC0, {kPoint}, kObject), kStackTop);
        EXPECT_EQ(ctx.eax, kEaxMark);
    }

    std::vector<TRNWK_SOUNDBUFFER_Impl*> made;
};

// ------------------------------------------------------------------ curves

TEST_F(GameSound, TheVolumeCurveInSinglePrecision) {
    const struct {
        float volume;
        int32_t mB;
    } cases[] = {{100, 0},
                 {50, -124},
                 {0, -301},
                 {-10, -346},
                 {-50, -602},
                 {-99, -2301},
                 {-113, -4350},
                 {-127, -6400},
                 {-200, -6400},
                 {120, 0},
                 {std::numeric_limits<float>::quiet_NaN(), -6400}};
    for (const auto& c : cases) EXPECT_EQ(MillibelsFromGameVolume(c.volume), c.mB) << c.volume;
}

TEST_F(GameSound, TheStoredLevelOfEachGameVolumeNormallyAndInTwoPlayerMode) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    GuestStore<uint32_t>(base, kObject + kSoundObjectHandleOffset, b->handle);
    // Two-player -100: 6000 log10(27/127) - 301.03 = -4335.5; -126 is the
    // curve's last volume (-12912 raised to the floor).
    const struct {
        int32_t volume, normal, twoPlayer;
    } cases[] = {{100, 0, 0},          {-10, -346, -514},    {-100, -2447, -4335},
                 {-126, -6253, -6400}, {-127, -6400, -6400}, {120, 0, 0}};
    for (const auto& c : cases) {
        GuestStore<uint8_t>(base, kGuestTwoPlayerByte, 0);
        EXPECT_EQ(CallEntry(0x0025FD60, {static_cast<uint32_t>(c.volume)}, kObject), kStackTop);
        EXPECT_EQ(ctx.eax, kEaxMark);
        EXPECT_EQ(Stored(), c.normal) << c.volume;
        EXPECT_EQ(b->Volume(), c.normal) << "a non-positional level is applied";
        GuestStore<uint8_t>(base, kGuestTwoPlayerByte, 1);
        CallEntry(0x0025FD60, {static_cast<uint32_t>(c.volume)}, kObject);
        EXPECT_EQ(Stored(), c.twoPlayer) << c.volume;
        EXPECT_EQ(b->Volume(), c.twoPlayer);
    }
    // The extended multiplayer takes the same curve.
    GuestStore<uint8_t>(base, kGuestTwoPlayerByte, 0);
    ScopedSetting multiplayer(Config::ExtendedMultiplayer, true);
    CallEntry(0x0025FD60, {static_cast<uint32_t>(-10)}, kObject);
    EXPECT_EQ(Stored(), -514);
}

TEST_F(GameSound, ALevelIsStoredAlwaysButAppliedOnlyToAFreeNonPositionalObject) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    b->SetVolume(-1234);
    // No handle: stored only.
    CallEntry(0x0025FD60, {0}, kObject);
    EXPECT_EQ(Stored(), -301);
    EXPECT_EQ(b->Volume(), -1234);
    GuestStore<uint32_t>(base, kObject + kSoundObjectHandleOffset, b->handle);
    // Left alone (value 2), then positional: stored only.
    GuestStore<uint32_t>(base, kObject, kSoundStatusLeftAlone);
    CallEntry(0x0025FD60, {50}, kObject);
    EXPECT_EQ(Stored(), -124);
    EXPECT_EQ(b->Volume(), -1234);
    GuestStore<uint32_t>(base, kObject, 0);
    GuestStore<uint8_t>(base, kObject + kSoundObjectPositionalOffset, 1);
    CallEntry(0x0025FD60, {static_cast<uint32_t>(-50)}, kObject);
    EXPECT_EQ(Stored(), -602);
    EXPECT_EQ(b->Volume(), -1234);
    // A handle whose buffer is gone: stored, nothing else.
    GuestStore<uint8_t>(base, kObject + kSoundObjectPositionalOffset, 0);
    GuestStore<uint32_t>(base, kObject + kSoundObjectHandleOffset, 0x00DEAD00);
    CallEntry(0x0025FD60, {100}, kObject);
    EXPECT_EQ(Stored(), 0);
}

// ---------------------------------------------------------------- distance

TEST_F(GameSound, TheDistanceCurveOnARealBuffer) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    Positional(b);
    // Before each: status 4 | 8 (8 a bit the patch leaves) for the far
    // ones, 8 for the near ones.
    const struct {
        float distance;
        int32_t mB;
        uint32_t statusAfter;
    } cases[] = {{0, -301, 12},    {30, -301, 12},   {60, -301, 12},     {100, -371, 12}, {230, -738, 12},
                 {399, -6345, 12}, {400, -6400, 12}, {400.5f, -6400, 8}, {5000, -6400, 8}};
    for (const auto& c : cases) {
        GuestStore<uint32_t>(base, kObject, c.distance < 300 ? 8u : 4u | 8u);
        GuestStore<int32_t>(base, kObject + kSoundObjectVolumeOffset, 1); // never a level
        HearFrom(c.distance);
        EXPECT_EQ(Stored(), c.mB) << c.distance;
        EXPECT_EQ(b->Volume(), c.mB) << c.distance;
        EXPECT_EQ(Status(), c.statusAfter) << c.distance;
    }
    // The distance is taken in three dimensions from the object's position.
    GuestStore<float>(base, kObject + kSoundObjectPositionOffset + 4, 10.0f);
    HearFrom(60, 90, 80); // (60, 80, 80) away: 128.06 units
    EXPECT_EQ(Stored(), MillibelsFromGameVolume(GameVolumeAtDistance(std::sqrt(60.f * 60 + 80 * 80 + 80 * 80))));
    EXPECT_EQ(Stored(), -428);
    GuestStore<float>(base, kObject + kSoundObjectPositionOffset + 4, 0.0f);
    // Between 300 and 400 the earshot bit stays as it was, either way.
    GuestStore<uint32_t>(base, kObject, 0);
    HearFrom(350);
    EXPECT_EQ(Status(), 0u);
    HearFrom(299);
    EXPECT_EQ(Status(), kSoundStatusInEarshot);
    HearFrom(350);
    HearFrom(400);
    EXPECT_EQ(Status(), kSoundStatusInEarshot) << "400 is not beyond 400";
    HearFrom(400.5f);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(GameSound, ARepeatedDistanceSetsTheBufferOnce) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    Positional(b);
    HearFrom(100);
    EXPECT_EQ(b->Volume(), -371);
    // The buffer's level changed behind the object's back: a repeat of the
    // same distance would set it again; the stored value is what counts for
    // a repeat, so mark the buffer and see it left alone.
    b->SetVolume(-371);
    const float gainBefore = b->gain;
    b->gain = 0.123f; // a SetVolume would recompute it
    HearFrom(100);
    HearFrom(100);
    EXPECT_EQ(b->gain, 0.123f) << "a repeated distance makes no call";
    b->gain = gainBefore;
    HearFrom(230);
    EXPECT_EQ(b->Volume(), -738);
}

TEST_F(GameSound, ALevelStoredWhilePositionalIsAppliedWhenTheDistanceReachesIt) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    Positional(b);
    // The game stores -301 (game volume 0) while the sound is positional: not
    // applied, the buffer keeps its never-set level 0 mB.
    CallEntry(0x0025FD60, {0}, kObject);
    EXPECT_EQ(Stored(), -301);
    EXPECT_EQ(b->Volume(), 0);
    // Heard from 30 units: the same -301; the buffer must get it.
    HearFrom(30);
    EXPECT_EQ(b->Volume(), -301);
    EXPECT_NEAR(b->gain, 0.5f * std::pow(10.0f, -301.0f / 2000.0f), 1e-6);
}

TEST_F(GameSound, TheEarlyExitsLeaveTheObjectAlone) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    b->SetVolume(-999);
    struct Case {
        const char* name;
        uint32_t object, point, status;
        uint8_t positional;
        bool handle;
    } cases[] = {{"no object", 0, kPoint, 0, 1, true},
                 {"no point", kObject, 0, 0, 1, true},
                 {"not positional", kObject, kPoint, 0, 0, true},
                 {"left alone", kObject, kPoint, kSoundStatusLeftAlone, 1, true},
                 {"no handle", kObject, kPoint, 0, 1, false}};
    for (const Case& c : cases) {
        GuestStore<uint32_t>(base, kObject, c.status);
        GuestStore<uint8_t>(base, kObject + kSoundObjectPositionalOffset, c.positional);
        GuestStore<uint32_t>(base, kObject + kSoundObjectHandleOffset, c.handle ? b->handle : 0);
        GuestStore<int32_t>(base, kObject + kSoundObjectVolumeOffset, 7);
        GuestStore<float>(base, kPoint, 500.0f);
        EXPECT_EQ(CallEntry(0x0025FEC0, {c.point}, c.object), kStackTop) << c.name;
        EXPECT_EQ(ctx.eax, kEaxMark);
        EXPECT_EQ(Stored(), 7) << c.name;
        EXPECT_EQ(Status(), c.status) << c.name;
        EXPECT_EQ(b->Volume(), -999) << c.name;
    }
}

TEST_F(GameSound, ADistanceThatIsNotANumberIsSilence) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    Positional(b);
    GuestStore<uint32_t>(base, kObject, kSoundStatusInEarshot);
    HearFrom(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Stored(), -6400);
    EXPECT_EQ(b->Volume(), -6400);
    EXPECT_EQ(Status(), kSoundStatusInEarshot) << "neither nearer than 300 nor beyond 400";
}

TEST_F(GameSound, AReleaseOnAnotherThreadNeverMeetsAVolumeCallHalfWay) {
    // The game releases the object's buffer on one thread while another sets
    // its volume: each call holds the buffer pinned, so the release waits
    // for it and a call after the release finds no buffer.
    std::atomic<bool> done {false};
    std::atomic<uint64_t> calls {0};
    // The object's handle word is the game's: it changes only while the
    // setter is parked, so the race under test is the release's alone.
    std::atomic<bool> park {false}, parked {false};
    std::thread setter([&] {
        X86Context own = MakeFreshContext();
        for (int i = 0; !done.load(); ++i) {
            if (park.load()) {
                parked = true;
                while (park.load()) std::this_thread::yield();
                parked = false;
            }
            own.esp = kStackTop - 0x10000 - 8;
            GuestStore<uint32_t>(base, own.esp + 4, static_cast<uint32_t>(i % 2 ? -50 : 50));
            own.ecx = kObject;
            SetSoundVolumeMillibels(own, base);
            calls.fetch_add(1);
        }
    });
    while (calls.load() == 0) std::this_thread::yield();
    for (int round = 0; round < 300; ++round) {
        TRNWK_SOUNDBUFFER_Impl* b = NewBuffer({}, 4410);
        park = true;
        while (!parked.load()) std::this_thread::yield();
        GuestStore<uint32_t>(base, kObject + kSoundObjectHandleOffset, b->handle);
        park = false;
        // Until the setter has met this buffer at least once.
        for (const uint64_t seen = calls.load(); calls.load() < seen + 2;) std::this_thread::yield();
        X86Context releaser = MakeFreshContext();
        releaser.esp = kStackTop - 0x20000 - 8;
        GuestStore<uint32_t>(base, releaser.esp + 4, b->handle);
        FindGuestFunction(0x003E34BD)(releaser, base); // the library's release
        EXPECT_EQ(releaser.eax, 0u) << "released";
    }
    done = true;
    setter.join();
    EXPECT_TRUE(Stored() == -124 || Stored() == -602) << Stored();
}

// --------------------------------------------------------------------- pans

TEST_F(GameSound, AChannelPanReachesTheChannelsBufferOnlyForChannelsZeroTo63) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    const struct {
        int8_t group;
        uint8_t low;
        int channel; // -1: none
    } cases[] = {{0, 0, 0}, {1, 5, 21}, {3, 0xFF, 63}, {0, 0x35, 5}, {4, 0, -1}, {-1, 5, -1}, {-128, 0, -1}};
    for (const auto& c : cases) {
        ResetGameSoundState();
        for (int ch = 0; ch < kSoundChannelCount; ++ch)
            GuestStore<uint32_t>(base, kSoundChannelRecords + kSoundChannelRecordSize * ch, b->handle);
        b->SetPan(0.25f);
        // The upper bytes of each word are the caller's garbage.
        EXPECT_EQ(
            CallEntry(0x0025B280, {0xABCDEF00u | uint8_t(-64), 0x12345600u | uint8_t(c.group), 0x77777700u | c.low}),
            kStackTop)
            << "pops 16";
        EXPECT_EQ(ctx.eax, kEaxMark);
        int marked = -1;
        for (int ch = 0; ch < kSoundChannelCount; ++ch)
            if (ChannelPanTable[ch] != 0) marked = ch;
        EXPECT_EQ(marked, c.channel) << int(c.group) << " " << int(c.low);
        if (c.channel >= 0) {
            EXPECT_EQ(ChannelPanTable[c.channel], -64);
            EXPECT_FLOAT_EQ(b->pan, -64.0f / 127.0f);
        } else {
            EXPECT_EQ(b->pan, 0.25f);
        }
    }
}

TEST_F(GameSound, AChannelWithoutABufferKeepsItsPendingPanForItsStart) {
    CallEntry(0x0025B280, {127, 1, 5});
    EXPECT_EQ(ChannelPanTable[21], 127);
    // The channel gets its buffer before it starts; the start applies the pan
    // and clears it.
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    GuestStore<uint32_t>(base, kSoundChannelRecords + kSoundChannelRecordSize * 21, b->handle);
    EXPECT_EQ(CallEntry(0x0025F120, {0, 0, 1, 5, 1}), kStackTop);
    EXPECT_EQ(ctx.eax, 0u) << "the routine's result";
    EXPECT_FLOAT_EQ(b->pan, 1.0f);
    EXPECT_EQ(ChannelPanTable[21], 0);
    ASSERT_EQ(StandInCallCount(0x0025F120), 1u);
    EXPECT_EQ(LastStandInCall(0x0025F120)->args[3], 5u);
}

TEST_F(GameSound, AStartWithThePanSwitchOffCentresTheChannelAndStillClearsItsPan) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    GuestStore<uint32_t>(base, kSoundChannelRecords + kSoundChannelRecordSize * 2, b->handle);
    CallEntry(0x0025B280, {static_cast<uint32_t>(-127), 0, 2});
    EXPECT_FLOAT_EQ(b->pan, -1.0f);
    CallEntry(0x0025F120, {0, 0, 0, 2, 0});
    EXPECT_EQ(b->pan, 0.0f);
    EXPECT_EQ(ChannelPanTable[2], 0);
    // A start on a channel out of range changes no pan.
    ChannelPanTable[2] = 50;
    CallEntry(0x0025F120, {0, 0, 4, 2, 1});
    CallEntry(0x0025F120, {0, 0, 0xFF, 2, 1});
    EXPECT_EQ(ChannelPanTable[2], 50);
    EXPECT_EQ(b->pan, 0.0f);
}

// ---------------------------------------------------- one-shots and retries

TEST_F(GameSound, AOneShotPlaysOncePerObjectUntilOneOfTheTwoRoutinesForgetsIt) {
    auto play = [&](uint32_t routine, uint32_t object) {
        ctx.esi = object;
        CallEntry(routine, {});
    };
    play(0x0020DA10, 0x00E00800);
    play(0x0020E2E0, 0x00E00800);
    play(0x0020DA10, 0x00E00900);
    ASSERT_EQ(StandInCallCount(0x0025BFD0), 2u);
    EXPECT_EQ(LastStandInCall(0x0025BFD0)->args[0], kOneShotSoundId);
    for (uint32_t forget : {0x0020D980u, 0x0020E260u}) {
        const uint64_t before = StandInCallCount(0x0025BFD0);
        EXPECT_EQ(CallEntry(forget, {}, 0x00E00800), kStackTop);
        EXPECT_EQ(StandInCallCount(forget), 1u) << "the routine still runs";
        play(0x0020E2E0, 0x00E00800);
        play(0x0020E2E0, 0x00E00800);
        EXPECT_EQ(StandInCallCount(0x0025BFD0), before + 1);
    }
}

class SoundStart : public GameSound {
protected:
    void SetUp() override {
        GameSound::SetUp();
        std::memset(base + kStarter, 0, 0x100);
        std::memset(base + kRecord, 0, 0x10);
        GuestStore<uint32_t>(base, kStarter + 0x50, kRecord);
        GuestStore<uint32_t>(base, kRecord + 4, 1);
        GuestStore<uint32_t>(base, 0x00560B98, 0);
    }
    // One pass of 0x3313C0 with a start asked for; whether it acknowledged.
    bool Pass() {
        GuestStore<uint32_t>(base, kStarter + 0xB4, 1);
        ctx.esi = kStarter;
        CallEntry(0x003313C0, {});
        return GuestLoad<uint32_t>(base, kStarter + 0xB8) == 1;
    }
    size_t Counts() {
        std::lock_guard lock(StartRetryCounts.mutex);
        return StartRetryCounts.counts.size();
    }
};

TEST_F(SoundStart, ASoundPlayingAtOnceIsAcknowledgedAndLeavesNoCount) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    GuestStore<uint32_t>(base, kRecord + 8, b->handle);
    b->Play(0, 0, kPlayLooping);
    EXPECT_TRUE(Pass());
    EXPECT_EQ(Counts(), 0u);
}

TEST_F(SoundStart, ASoundThatNeverPlaysIsAskedAgain16TimesThenAccepted) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer(); // never played
    GuestStore<uint32_t>(base, kRecord + 8, b->handle);
    for (int pass = 1; pass <= 16; ++pass) {
        ctx.esi = kStarter;
        EXPECT_TRUE(RetrySoundStartUntilPlaying(ctx, base)) << pass;
    }
    EXPECT_FALSE(RetrySoundStartUntilPlaying(ctx, base));
    EXPECT_EQ(Counts(), 0u);
    // Through the game routine: 16 passes without the acknowledgement, the
    // 17th acknowledges.
    for (int pass = 1; pass <= 16; ++pass) EXPECT_FALSE(Pass()) << pass;
    EXPECT_TRUE(Pass());
    EXPECT_EQ(StandInCallCount(0x003313C0), 17u);
}

TEST_F(SoundStart, AStartThatPlaysAfterRetriesForgetsItsCount) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    GuestStore<uint32_t>(base, kRecord + 8, b->handle);
    EXPECT_FALSE(Pass());
    EXPECT_FALSE(Pass());
    EXPECT_EQ(Counts(), 1u);
    b->Play(0, 0, kPlayLooping);
    EXPECT_TRUE(Pass());
    EXPECT_EQ(Counts(), 0u);
    // Without a record, an inactive record, a handle 0 or a released handle
    // the sound is not playing.
    for (auto setup : {+[](uint8_t* m) { GuestStore<uint32_t>(m, kStarter + 0x50, 0); },
                       +[](uint8_t* m) { GuestStore<uint32_t>(m, kRecord + 4, 0); },
                       +[](uint8_t* m) { GuestStore<uint32_t>(m, kRecord + 8, 0); },
                       +[](uint8_t* m) { GuestStore<uint32_t>(m, kRecord + 8, 0x00DEAD00); }}) {
        SetUp();
        GuestStore<uint32_t>(base, kRecord + 8, b->handle);
        setup(base);
        ctx.esi = kStarter;
        EXPECT_TRUE(RetrySoundStartUntilPlaying(ctx, base));
        EXPECT_EQ(Counts(), 1u);
    }
}

TEST_F(SoundStart, ManyThreadsCountTheirOwnObjectsUnderTheMutex) {
    TRNWK_SOUNDBUFFER_Impl* b = Buffer();
    constexpr int kThreads = 4, kObjectsPerThread = 8;
    // Every object's record points at the one buffer, never playing.
    for (int i = 0; i < kThreads * kObjectsPerThread; ++i) {
        const uint32_t o = 0x00E10000 + 0x100 * i;
        GuestStore<uint32_t>(base, o + 0x50, kRecord);
    }
    GuestStore<uint32_t>(base, kRecord + 8, b->handle);
    std::vector<int> trues(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            X86Context own = MakeFreshContext();
            for (int round = 0; round < 17; ++round)
                for (int i = 0; i < kObjectsPerThread; ++i) {
                    own.esi = 0x00E10000 + 0x100 * (t * kObjectsPerThread + i);
                    trues[t] += RetrySoundStartUntilPlaying(own, base) ? 1 : 0;
                }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(trues[t], 16 * kObjectsPerThread);
    EXPECT_EQ(Counts(), 0u);
}

} // namespace
