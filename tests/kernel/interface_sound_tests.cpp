// Interface cues: the guest call into the game's cue routine, checked by the
// stand-in routine itself, the way to the front-end player while it is
// active, and the capture of the sound-system object.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <atomic>
#include <cstring>
#include <string>

#include "audio/frontend_audio.h"
#include "audio/sound_device.h"
#include "audio/sound_handles.h"
#include "guest/demo_layout.h"
#include "guest/stand_in.h"
#include "kernel/interface_sound.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_test_fixture.h"

namespace {

constexpr uint32_t kCueRoutine = 0x0025BF20;
constexpr uint32_t kSoundSystemRoutine = 0x00055A80;

class InterfaceSoundTest : public GuestMemoryTest {
protected:
    void SetUp() override {
        GuestMemoryTest::SetUp();
        ResetStandIns();
        FrontendAudioActive = false;
        SoundSystemObject = demo::kSoundSystemObject;
        caller = MakeFreshContext();
        caller.esp = kStackTop;
        caller.ebp = kStackTop + 0x40;
        caller.fsBase = 0x00123000;
        caller.ecx = 0x11111111;
        caller.eax = 0x22222222;
        std::memset(base + demo::kCueObject, 0xFF, 64);
    }
    void TearDown() override {
        ShutdownFrontendAudio();
        ResetStandIns();
    }

    X86Context caller {};
};

} // namespace

TEST_F(InterfaceSoundTest, CueCallLaysOutTheGameStackWords) {
    const uint32_t e = caller.esp;
    // Words above the caller's esp belong to the caller and must not change.
    GuestStore<uint32_t>(base, e, 0xC0FFEE00);
    GuestStore<uint32_t>(base, e + 4, 0xC0FFEE04);
    int checked = 0;
    ScriptStandIn(kCueRoutine, [&](X86Context& ctx, uint8_t* b) -> uint32_t {
        EXPECT_EQ(ctx.esp, e - 36);
        EXPECT_EQ(GuestLoad<uint32_t>(b, ctx.esp + 4), 0xE005u); // cue, 0, 0 as stdcall arguments
        EXPECT_EQ(GuestLoad<uint32_t>(b, ctx.esp + 8), 0u);
        EXPECT_EQ(GuestLoad<uint32_t>(b, ctx.esp + 12), 0u);
        EXPECT_EQ(GuestLoad<uint32_t>(b, e - 20), 0u);
        EXPECT_EQ(GuestLoad<uint32_t>(b, e - 12), 0xE005u); // the three-word record read back
        EXPECT_EQ(GuestLoad<uint32_t>(b, e - 8), 0u);
        EXPECT_EQ(GuestLoad<uint32_t>(b, e - 4), 0u);
        EXPECT_EQ(ctx.ecx, demo::kSoundSystemObject); // this-call on the sound system
        EXPECT_EQ(ctx.ebp, e + 0x40);
        EXPECT_EQ(ctx.fsBase, 0x00123000u);
        EXPECT_EQ(ctx.mxcsr, 0x1F80u); // a fresh context
        EXPECT_EQ(ctx.x87Control, 0x37F);
        ++checked;
        return demo::kCueObject;
    });
    const X86Context before = caller;
    PlayUiSound(caller, "cannot_decide");
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(std::memcmp(&before, &caller, sizeof caller), 0);
    EXPECT_EQ(GuestLoad<uint32_t>(base, e), 0xC0FFEE00u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, e + 4), 0xC0FFEE04u);

    // The cue object: state 5 at +0x14, and the two words the call site left
    // behind (both 0) at +6 (a byte) and +0x18.
    EXPECT_EQ(GuestLoad<uint32_t>(base, demo::kCueObject + 0x14), 5u);
    EXPECT_EQ(base[demo::kCueObject + 6], 0);
    EXPECT_EQ(base[demo::kCueObject + 7], 0xFF);
    EXPECT_EQ(GuestLoad<uint32_t>(base, demo::kCueObject + 0x18), 0u);
}

TEST_F(InterfaceSoundTest, EachNamePlaysItsCue) {
    const std::pair<const char*, uint32_t> cues[] = {
        {"cursor", 0xE002}, {"decide", 0xE003}, {"cancel", 0xE004}, {"cannot_decide", 0xE005}};
    EXPECT_EQ(InterfaceCueMap().size(), std::size(cues));
    for (const auto& [name, id] : cues) {
        PlayUiSound(caller, name);
        auto call = LastStandInCall(kCueRoutine);
        ASSERT_TRUE(call) << name;
        EXPECT_EQ(call->args[0], id) << name;
    }
    EXPECT_EQ(StandInCallCount(kCueRoutine), std::size(cues));
}

TEST_F(InterfaceSoundTest, UnknownNamesAndTheFrontEndPathLeaveTheGameAlone) {
    PlayUiSound(caller, "explosion");
    EXPECT_EQ(StandInCallCount(kCueRoutine), 0u);
    FrontendAudioActive = true;
    PlayUiSound(caller, "decide");
    EXPECT_EQ(StandInCallCount(kCueRoutine), 0u);
    FrontendAudioActive = false;
}

// A host interface without a guest thread's registers (the installer
// wizard): the front end plays the cue; without it there is nothing to ask.
TEST_F(InterfaceSoundTest, WithoutRegistersOnlyTheFrontEndPlays) {
    PlayUiSound(nullptr, "decide");
    EXPECT_EQ(StandInCallCount(kCueRoutine), 0u);
    PlayUiSound(&caller, "decide");
    EXPECT_EQ(StandInCallCount(kCueRoutine), 1u);
    FrontendAudioActive = true;
    PlayUiSound(nullptr, "decide");
    PlayUiSound(&caller, "decide");
    EXPECT_EQ(StandInCallCount(kCueRoutine), 1u);
    FrontendAudioActive = false;
}

TEST_F(InterfaceSoundTest, NoCueObjectMeansNothingIsWritten) {
    ScriptStandIn(kCueRoutine, [](X86Context&, uint8_t*) { return 0u; });
    PlayUiSound(caller, "cursor");
    EXPECT_EQ(StandInCallCount(kCueRoutine), 1u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, demo::kCueObject + 0x14), 0xFFFFFFFFu);
}

TEST_F(InterfaceSoundTest, CaptureKeepsTheSoundSystemObject) {
    SoundSystemObject = 0;
    PushCall({});
    const uint32_t esp = ctx.esp;
    CaptureSoundSystemObject(ctx, base);
    EXPECT_EQ(StandInCallCount(kSoundSystemRoutine), 1u);
    EXPECT_EQ(ctx.eax, demo::kSoundSystemObject);
    EXPECT_EQ(ctx.esp, esp + 4);
    EXPECT_EQ(SoundSystemObject.load(), demo::kSoundSystemObject);
}

TEST_F(InterfaceSoundTest, CuesGoToTheFrontEndWhileItsMusicIsLoaded) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    LoadFrontendMusic();
    ASSERT_TRUE(InitFrontendMixer()) << SDL_GetError();
    PlayUiSound(caller, "decide");
    EXPECT_EQ(StandInCallCount(kCueRoutine), 0u);
    int played = 0;
    for (int c = 0; c < kFrontendEffectChannels; ++c) played += Mix_GetChunk(c) != nullptr;
    EXPECT_EQ(played, 1) << "the front-end player took the cue";
    // After the front end shuts down the game's own routine plays them again.
    ShutdownFrontendAudio();
    PlayUiSound(caller, "decide");
    EXPECT_EQ(StandInCallCount(kCueRoutine), 1u);
}

TEST_F(InterfaceSoundTest, WhileTheGamesOutputHoldsTheDriverTheFrontEndStaysSilent) {
    // SDL's dummy driver opens one output at a time: with the game's sound
    // device open the front end cannot open its own.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    GuestHeap::Init();
    ASSERT_GT(CreateSoundDevice(&CurrentSoundDevice), 0);
    TRNWK_SOUNDDEVICE_Impl* game = LoadCurrentSoundDevice();
    ASSERT_NE(game->outputDevice, 0u);
    LoadFrontendMusic();
    EXPECT_TRUE(FrontendAudioActive);
    EXPECT_FALSE(InitFrontendMixer());
    EXPECT_STREQ(SDL_GetError(), "Audio device already open");
    PlayFrontendMusic();
    EXPECT_FALSE(IsFrontendMusicPlaying());
    // The cues go to the silent front end, not to the game's routine.
    PlayUiSound(caller, "cursor");
    EXPECT_EQ(StandInCallCount(kCueRoutine), 0u);
    std::atomic_ref(CurrentSoundDevice).store(nullptr);
    game->DeletingDestructor(kSoundDeleteStorage);
}
