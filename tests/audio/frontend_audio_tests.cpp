// The front-end player on SDL2_mixer under SDL's dummy driver: the embedded
// files, the output it opens, the cue rotation and gain, the music's play,
// fade and replacement, shutdown.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <thread>

#include "audio/frontend_audio.h"
#include "config/config.h"
#include "res/frontend_sounds.h"
#include "support/eventually.h"
#include "support/scoped_setting.h"
#include "window/game_window.h"

namespace {

// Drives the process-wide front-end player through its public calls and reads the outcome back
// from SDL_mixer itself: the chunk and volume on each channel, the music's state, how often the
// output is open. The player, the mixer, the window focus flag and three settings are global, so
// each fixture test starts from a shut-down player at full volumes with focus muting off, and
// shuts the player down afterwards. The plain FrontendSounds tests open no output; they check the
// embedded data, the name table and the gain conversion on which the fixture's expected volumes
// rest.
class FrontendAudioTest : public testing::Test {
protected:
    // Runs before the suite's first test, so the driver is chosen before any output opens. The
    // final 0 keeps a driver already set in the environment.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 0); }
    void SetUp() override { ShutdownFrontendAudio(); }
    void TearDown() override {
        ShutdownFrontendAudio();
        GameWindow::WindowFocused = false;
    }

    // The chunk on each effect channel.
    static std::vector<Mix_Chunk*> Chunks() {
        std::vector<Mix_Chunk*> chunks;
        // SDL_mixer keeps reporting a channel's last chunk after it has finished, so these checks
        // do not depend on a short cue still sounding.
        for (int c = 0; c < kFrontendEffectChannels; ++c) chunks.push_back(Mix_GetChunk(c));
        return chunks;
    }
    static std::vector<int> Volumes() {
        std::vector<int> volumes;
        // A volume of -1 only asks; the channel keeps what it has.
        for (int c = 0; c < kFrontendEffectChannels; ++c) volumes.push_back(Mix_Volume(c, -1));
        return volumes;
    }

    // Members are built before SetUp runs, so every test body starts from these values and may
    // override them in a narrower scope.
    ScopedSetting<decltype(Config::MasterVolume)> master_ {Config::MasterVolume, 1.0f};
    ScopedSetting<decltype(Config::EffectsVolume)> effects_ {Config::EffectsVolume, 1.0f};
    ScopedSetting<decltype(Config::MuteOnFocusLost)> mute_ {Config::MuteOnFocusLost, false};
};

} // namespace

TEST(FrontendSounds, TheEmbeddedFilesDecode) {
    const struct {
        const char* name;
        const EmbeddedFile& file;
        int channels, rate;
        double seconds;
    } files[] = {
        {"music", kFrontendMusicOgg, 2, 44100, 4.0},
        {"cursor", kCursorCueOgg, 1, 48000, 0.06},
        {"decide", kDecideCueOgg, 2, 48000, 0.27},
        {"cancel", kCancelCueOgg, 1, 48000, 0.15},
        {"cannot_decide", kCannotDecideCueOgg, 1, 48000, 0.18},
    };
    for (const auto& f : files) {
        int channels = 0, rate = 0;
        short* samples = nullptr;
        const int frames = stb_vorbis_decode_memory(f.file.data, int(f.file.size), &channels, &rate, &samples);
        // Must stop here on failure: the decoder returns a negative count on an error, and the
        // rate and samples below would not be usable.
        ASSERT_GT(frames, 0) << f.name;
        EXPECT_EQ(channels, f.channels) << f.name;
        EXPECT_EQ(rate, f.rate) << f.name;
        // The count is per channel, so the rate alone gives the length; 0.01 s allows 480 frames
        // either way at 48000 Hz.
        EXPECT_NEAR(frames / double(rate), f.seconds, 0.01) << f.name;
        int loudest = 0;
        // Samples are interleaved, hence frames times channels.
        for (int i = 0; i < frames * channels; ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
        EXPECT_GT(loudest, 1000) << f.name << " is not silent";
        // The decoder allocates the buffer with malloc and leaves it to the caller.
        std::free(samples);
    }
}

TEST(FrontendSounds, TheTableNamesFourCues) {
    const auto& table = FrontendSoundTable();
    EXPECT_EQ(table.size(), 4u);
    // The numbers do not follow the order of the file list above: "cannot_decide" is 2 and
    // "cancel" is 3.
    EXPECT_EQ(table.at("cursor"), 0);
    EXPECT_EQ(table.at("decide"), 1);
    EXPECT_EQ(table.at("cancel"), 3);
    EXPECT_EQ(table.at("cannot_decide"), 2);
    EXPECT_FALSE(table.contains("Cursor"));
}

TEST(FrontendSounds, GainBecomesTheMixersVolume) {
    // The volume is the gain times 128, rounded to nearest: 0.35 gives 44.8, so 45, and 0.7 gives
    // 89.6, so 90. Gains outside 0 to 1 are clamped, even 1e30, whose product would not fit an
    // int, and NaN counts as silence.
    const struct {
        float gain;
        int volume;
    } cases[] = {{0.35f, 45}, {0.0f, 0},    {1.0f, 128},
                 {0.5f, 64},  {0.7f, 90},   {1.5f, 128},
                 {-1.0f, 0},  {1e30f, 128}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(FrontendMixerVolume(c.gain), c.volume) << c.gain;
}

TEST_F(FrontendAudioTest, TheOutputIsFloatStereoAt48kHzWithEightEffectChannels) {
    ASSERT_TRUE(InitFrontendMixer()) << SDL_GetError();
    EXPECT_TRUE(InitFrontendMixer()) << "already open";
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The mixer counts how often it was opened, so 1 shows that the second init call left the open
    // output alone.
    ASSERT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1) << "opened once";
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(format, AUDIO_F32SYS);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(Mix_AllocateChannels(-1), kFrontendEffectChannels);
    EXPECT_FALSE(FrontendAudioActive) << "only loading the music sets it";
    ShutdownFrontendAudio();
    EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0) << "closed";
}

TEST_F(FrontendAudioTest, CuesTakeTheEffectChannelsInTurn) {
    ASSERT_TRUE(InitFrontendMixer());
    // One "decide", then seven "cursor": every channel has a cue, one of them
    // the decide (wherever the rotation stood).
    PlayFrontendSound("decide");
    for (int i = 0; i < 7; ++i) PlayFrontendSound("cursor");
    std::vector<Mix_Chunk*> chunks = Chunks();
    std::set<Mix_Chunk*> kinds(chunks.begin(), chunks.end());
    // Two distinct pointers for eight cues also show that the seven "cursor" plays share one
    // chunk.
    ASSERT_EQ(kinds.size(), 2u);
    ASSERT_FALSE(kinds.contains(nullptr));
    // The size serves as "not found"; the channel whose chunk occurs once is the decide's.
    size_t decideChannel = chunks.size();
    for (size_t c = 0; c < chunks.size(); ++c)
        if (std::count(chunks.begin(), chunks.end(), chunks[c]) == 1) decideChannel = c;
    ASSERT_LT(decideChannel, chunks.size());
    Mix_Chunk* decide = chunks[decideChannel];
    // Wraps around: with the decide on channel 7, the neighbour is channel 0.
    Mix_Chunk* cursor = chunks[(decideChannel + 1) % chunks.size()];
    // The ninth cue takes the first one's channel.
    PlayFrontendSound("cursor");
    EXPECT_EQ(Chunks(), std::vector<Mix_Chunk*>(kFrontendEffectChannels, cursor));
    // The next goes on the channel after it, and a cue is decoded once.
    PlayFrontendSound("decide");
    // The same pointer comes back although no channel held it any more, so a replaced cue stays
    // loaded.
    EXPECT_EQ(Mix_GetChunk(int(decideChannel + 1) % kFrontendEffectChannels), decide);
    // Names are case-sensitive; an unknown one plays nothing anywhere.
    const std::vector<Mix_Chunk*> before = Chunks();
    // A marker on all channels: a cue sets its channel's volume when it plays, so a stray play
    // would show even where the chunk stayed the same.
    Mix_Volume(-1, 77);
    PlayFrontendSound("Cursor");
    PlayFrontendSound("explosion");
    EXPECT_EQ(Chunks(), before);
    EXPECT_EQ(Volumes(), std::vector<int>(kFrontendEffectChannels, 77));
}

TEST_F(FrontendAudioTest, CueGainFollowsTheVolumesAndFocus) {
    ScopedSetting effects(Config::EffectsVolume, 0.5f);
    // One cue per channel, so wherever the rotation stands each channel's volume is written anew
    // before it is read.
    auto playRound = [] {
        for (int i = 0; i < kFrontendEffectChannels; ++i) PlayFrontendSound("cancel");
        return Volumes();
    };
    EXPECT_EQ(playRound(), std::vector<int>(kFrontendEffectChannels, 45)); // gain 0.35
    {
        ScopedSetting mute(Config::MuteOnFocusLost, true);
        GameWindow::WindowFocused = false;
        EXPECT_EQ(playRound(), std::vector<int>(kFrontendEffectChannels, 0));
        GameWindow::WindowFocused = true;
        EXPECT_EQ(playRound(), std::vector<int>(kFrontendEffectChannels, 45));
    }
    // Three times the earlier gain of 0.35 is 1.05, which would be 134 without the clamp.
    ScopedSetting loud(Config::MasterVolume, 3.0f);
    EXPECT_EQ(playRound(), std::vector<int>(kFrontendEffectChannels, 128)) << "no amplification above 1";
    // The master volume of 3 is still in force here, so a negative product must end at 0.
    ScopedSetting negative(Config::EffectsVolume, -1.0f);
    EXPECT_EQ(playRound(), std::vector<int>(kFrontendEffectChannels, 0));
}

TEST_F(FrontendAudioTest, MusicLoopsOnceStartedFadesAndEnds) {
    EXPECT_FALSE(FrontendAudioActive);
    LoadFrontendMusic();
    EXPECT_TRUE(FrontendAudioActive);
    EXPECT_FALSE(IsFrontendMusicPlaying());
    FadeOutFrontendMusic(); // not playing: nothing
    EXPECT_EQ(Mix_FadingMusic(), MIX_NO_FADING);
    PlayFrontendMusic();
    ASSERT_TRUE(IsFrontendMusicPlaying());
    // A null argument asks about the music now playing.
    EXPECT_EQ(Mix_GetMusicType(nullptr), MUS_OGG);
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
    // Every frame calls it: the music is not restarted, its volume is full again.
    Mix_VolumeMusic(20);
    // Leaves the playing music running but sets its volume again, here from 20 back to 128.
    PlayFrontendMusic();
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
    FadeOutFrontendMusic();
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_OUT);
    PlayFrontendMusic();
    EXPECT_EQ(Mix_FadingMusic(), MIX_FADING_OUT) << "a playing (fading) music is left alone";
    // The fade ends the music.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The fade runs in real time; the deadline turns one that never ends into a failure instead of
    // a hang.
    while (IsFrontendMusicPlaying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(IsFrontendMusicPlaying());
    // A finished fade leaves the music loaded, so it starts again without another load. After the
    // shutdown below it does not.
    PlayFrontendMusic();
    EXPECT_TRUE(IsFrontendMusicPlaying()) << "started again";
    ShutdownFrontendAudio();
    EXPECT_FALSE(FrontendAudioActive);
    EXPECT_FALSE(IsFrontendMusicPlaying());
    PlayFrontendMusic(); // no music any more: nothing
    EXPECT_FALSE(IsFrontendMusicPlaying());
}

TEST_F(FrontendAudioTest, LoadingTheMusicAgainFreesTheOldOne) {
    LoadFrontendMusic();
    // Taken after the first load, so that opening the output is already counted; from here an
    // equal count means each reload freed as much as it allocated.
    const int allocations = SDL_GetNumAllocations();
    for (int i = 0; i < 5; ++i) LoadFrontendMusic();
    EXPECT_EQ(SDL_GetNumAllocations(), allocations);
    // Also while it plays: the old one stops.
    PlayFrontendMusic();
    ASSERT_TRUE(IsFrontendMusicPlaying());
    // Loading stops the old music and does not start the new one; that takes another play call.
    LoadFrontendMusic();
    EXPECT_FALSE(IsFrontendMusicPlaying());
    EXPECT_EQ(SDL_GetNumAllocations(), allocations);
}

TEST_F(FrontendAudioTest, ACueAfterShutdownOpensTheOutputAgain) {
    LoadFrontendMusic();
    PlayFrontendSound("cursor");
    ShutdownFrontendAudio();
    int rate = 0, channels = 0;
    Uint16 format = 0;
    EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 0);
    PlayFrontendSound("cursor");
    EXPECT_EQ(Mix_QuerySpec(&rate, &format, &channels), 1);
    // A cue reopens the output by itself but does not bring back the music, so the flag stays
    // false.
    EXPECT_FALSE(FrontendAudioActive);
    const std::vector<Mix_Chunk*> chunks = Chunks();
    // With eight channels, seven are empty: the cue played before the shutdown has left no chunk
    // behind.
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), nullptr), kFrontendEffectChannels - 1)
        << "a fresh output with one cue on it";
}

TEST_F(FrontendAudioTest, TheEffectTracksTellWhetherACueStillPlays) {
    EXPECT_FALSE(FrontendEffectTracksPlaying()) << "closed";
    ASSERT_TRUE(InitFrontendMixer());
    EXPECT_FALSE(FrontendEffectTracksPlaying());
    // The longest cue, about 0.27 s, leaves time to see it playing.
    PlayFrontendSound("decide");
    EXPECT_TRUE(FrontendEffectTracksPlaying());
    // The cue ends by itself (the dummy output plays in real time).
    WaitFor([] { return !FrontendEffectTracksPlaying(); }, std::chrono::seconds(30));
    // The wait's own result is dropped, so this line is what fails if the cue never ended.
    EXPECT_FALSE(FrontendEffectTracksPlaying());
    // The music is not an effect track.
    LoadFrontendMusic();
    PlayFrontendMusic();
    EXPECT_FALSE(FrontendEffectTracksPlaying());
    PlayFrontendSound("cursor");
    // Shut down right after the cue starts, so the answer must be false even for a cue cut short.
    ShutdownFrontendAudio();
    EXPECT_FALSE(FrontendEffectTracksPlaying()) << "closed again";
}
