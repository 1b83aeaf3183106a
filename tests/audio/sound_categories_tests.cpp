// Volume categories: the game's stream players laid out in guest memory as
// the game keeps them, followed from their player words to a buffer's handle;
// broken and stale chains; the cutscene names recorded around the game's
// sound-object routine (its stand-in here).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "audio/sound_categories.h"
#include "guest/stand_in.h"
#include "sound_test_support.h"

namespace {

constexpr uint32_t kMusicPlayer1 = 0x005502EC;
constexpr uint32_t kMusicPlayer2 = 0x005502F0;
constexpr uint32_t kVoicePlayer1 = 0x005502FC;
constexpr uint32_t kVoicePlayer2 = 0x00550300;
constexpr uint32_t kSoundObjectRoutine = 0x0025CBB0;

class SoundCategoryTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        for (uint32_t word : {kMusicPlayer1, kMusicPlayer2, kVoicePlayer1, kVoicePlayer2})
            GuestStore<uint32_t>(base, word, 0);
        next = kRecords;
        std::memset(base + kRecords, 0, 0x4000);
        ResetStandIns();
    }

    // A fresh 0x100-byte guest record.
    uint32_t Record() {
        const uint32_t at = next;
        next += 0x100;
        return at;
    }

    // Lays out a player at `playerWord` whose chain (`offsets`) ends at
    // `handle`; returns the records, player first.
    std::vector<uint32_t> Player(uint32_t playerWord, std::initializer_list<uint32_t> offsets, uint32_t handle) {
        std::vector<uint32_t> records {Record()};
        GuestStore<uint32_t>(base, playerWord, records[0]);
        for (size_t i = 0; i < offsets.size(); ++i) {
            const uint32_t offset = offsets.begin()[i];
            const bool last = i + 1 == offsets.size();
            const uint32_t value = last ? handle : Record();
            GuestStore<uint32_t>(base, records.back() + offset, value);
            if (!last) records.push_back(value);
        }
        return records;
    }
    std::vector<uint32_t> Music(uint32_t playerWord, uint32_t handle, const std::string& name) {
        std::vector<uint32_t> records = Player(playerWord, {0x44, 0x0C, 0x50, 0x08}, handle);
        const uint32_t text = Record();
        std::memcpy(base + text, name.c_str(), name.size() + 1);
        GuestStore<uint32_t>(base, records[1] + 0xAC, text);
        return records;
    }
    std::vector<uint32_t> Voice(uint32_t playerWord, uint32_t handle) {
        return Player(playerWord, {0x3C, 0x0C, 0x50, 0x08}, handle);
    }

    // Runs the replacement of 0x25CBB0 on a sound object named `name`.
    void StartSoundObject(const std::string& name, uint32_t object = 0) {
        if (!object) {
            object = Record();
            std::memcpy(base + object + 0x50, name.c_str(), name.size() + 1);
        }
        X86Context call = ctx;
        call.ecx = object;
        call.eax = 0x5A5A5A5A;
        call.esp = kStackTop - 4;
        RecordCutsceneSoundName(call, base);
        // The game's routine ran with the same context: it saw the object and
        // removed its return slot; the result is its own.
        EXPECT_EQ(LastStandInCall(kSoundObjectRoutine)->ecx, object);
        EXPECT_EQ(call.esp, kStackTop);
        EXPECT_EQ(call.eax, 0x5A5A5A5Au);
    }
    void StartInCutscene(const std::string& name, uint32_t object = 0) {
        InCutsceneRoutine = true;
        StartSoundObject(name, object);
        InCutsceneRoutine = false;
    }

    static constexpr uint32_t kRecords = 0x00410000;
    static constexpr uint32_t kHandle = 0x0200A0E0;
    uint32_t next = kRecords;
};

} // namespace

TEST_F(SoundCategoryTest, ChainsTable) {
    StartInCutscene("cutscene_theme_table");
    const std::string forty = "a_music_stream_name_of_forty_characters_";
    ASSERT_EQ(forty.size(), 40u);
    StartInCutscene(forty);
    const struct {
        const char* what;
        std::function<void()> layout;
        bool streamed;
        int32_t previous;
        int32_t expected;
    } cases[] = {
        {"music player 1", [&] { Music(kMusicPlayer1, kHandle, "stage1_bgm"); }, true, 0, kSoundCategoryMusic},
        {"music started in a cutscene", [&] { Music(kMusicPlayer1, kHandle, "cutscene_theme_table"); }, true, 0,
         kSoundCategoryCutsceneMusic},
        {"a forty-character name kept as 32 does not match", [&] { Music(kMusicPlayer2, kHandle, forty); }, true, 0,
         kSoundCategoryMusic},
        {"its 32-character start does", [&] { Music(kMusicPlayer2, kHandle, forty.substr(0, 32)); }, true, 0,
         kSoundCategoryCutsceneMusic},
        {"music player 2 while player 1's chain is broken",
         [&] {
             std::vector<uint32_t> first = Music(kMusicPlayer1, kHandle, "x");
             GuestStore<uint32_t>(base, first[2] + 0x50, 0);
             Music(kMusicPlayer2, kHandle, "stage2_bgm");
         },
         true, 0, kSoundCategoryMusic},
        {"music player 1 owns another buffer",
         [&] {
             Music(kMusicPlayer1, kHandle + 0x40, "other");
             Music(kMusicPlayer2, kHandle, "mine");
         },
         false, 0, kSoundCategoryMusic},
        {"voice player 1", [&] { Voice(kVoicePlayer1, kHandle); }, true, 0, kSoundCategoryVoice},
        {"voice player 2", [&] { Voice(kVoicePlayer2, kHandle); }, false, 4, kSoundCategoryVoice},
        {"music comes before voice",
         [&] {
             Voice(kVoicePlayer1, kHandle);
             Music(kMusicPlayer2, kHandle, "both");
         },
         true, 0, kSoundCategoryMusic},
        {"a streamed buffer no player owns", [] {}, true, 2, kSoundCategoryOtherStream},
        {"a static buffer no player owns keeps its category", [] {}, false, 2, kSoundCategoryVoice},
        {"a stream name at address 0 is empty",
         [&] { GuestStore<uint32_t>(base, Music(kMusicPlayer1, kHandle, "n")[1] + 0xAC, 0); }, true, 0,
         kSoundCategoryMusic},
        {"a stale stream-name address reads as empty",
         [&] { GuestStore<uint32_t>(base, Music(kMusicPlayer1, kHandle, "n")[1] + 0xAC, 0x20); }, true, 0,
         kSoundCategoryMusic},
        {"a stream name running into the end of guest memory",
         [&] {
             std::memset(base + 0xFFFFFFF0u, 'z', 16);
             GuestStore<uint32_t>(base, Music(kMusicPlayer1, kHandle, "n")[1] + 0xAC, 0xFFFFFFF0u);
         },
         true, 0, kSoundCategoryMusic},
    };
    for (const auto& c : cases) {
        SetUp();
        c.layout();
        EXPECT_EQ(ClassifySoundBuffer(base, kHandle, c.streamed, c.previous), c.expected) << c.what;
    }
}

TEST_F(SoundCategoryTest, StaleLinksEndAChainWithoutLeavingGuestMemory) {
    // Each case breaks player 1's music chain at its second link and gives
    // the buffer to voice player 1, which must still be found.
    const uint32_t stale[] = {
        0x00000ABC, // in page 0
        0x0000FFFC, // just below the image
        0xFFFFFFF0, // + 0x0C = 0xFFFFFFFC: the last word, readable, holds no handle
        0xFFFFFFF2, // + 0x0C = 0xFFFFFFFE: a word crossing the end of guest memory
        0xFFFFFFF4, // + 0x0C wraps around to 0
    };
    for (uint32_t link : stale) {
        SetUp();
        std::vector<uint32_t> music = Music(kMusicPlayer1, kHandle, "n");
        GuestStore<uint32_t>(base, music[1] + 0x0C, link);
        Voice(kVoicePlayer1, kHandle);
        EXPECT_EQ(ClassifySoundBuffer(base, kHandle, false, 0), kSoundCategoryVoice) << std::hex << link;
    }
    // A player word itself below the image.
    SetUp();
    GuestStore<uint32_t>(base, kMusicPlayer1, 0x40);
    EXPECT_EQ(ClassifySoundBuffer(base, kHandle, true, 0), kSoundCategoryOtherStream);
}

TEST_F(SoundCategoryTest, NamesAreRecordedOnlyInsideTheCutsceneRoutine) {
    StartSoundObject("outside_only_sound");
    EXPECT_FALSE(IsCutsceneSoundName("outside_only_sound"));
    EXPECT_EQ(StandInCallCount(kSoundObjectRoutine), 1u);
    StartInCutscene("inside_sound");
    EXPECT_TRUE(IsCutsceneSoundName("inside_sound"));
    StartInCutscene("a_sound_object_name_of_forty_characters_");
    EXPECT_FALSE(IsCutsceneSoundName("a_sound_object_name_of_forty_characters_"));
    EXPECT_TRUE(IsCutsceneSoundName(std::string("a_sound_object_name_of_forty_characters_").substr(0, 32)));
    // Without an object (or a stale one) nothing is read; the game's routine
    // still runs.
    StartInCutscene("", 0x10);
    X86Context call = ctx;
    call.ecx = 0;
    call.esp = kStackTop - 4;
    InCutsceneRoutine = true;
    RecordCutsceneSoundName(call, base);
    InCutsceneRoutine = false;
    EXPECT_EQ(StandInCallCount(kSoundObjectRoutine), 5u);
    EXPECT_FALSE(IsCutsceneSoundName(""));
    // The flag belongs to one thread.
    InCutsceneRoutine = true;
    std::thread([&] { StartSoundObject("other_thread_sound"); }).join();
    InCutsceneRoutine = false;
    EXPECT_FALSE(IsCutsceneSoundName("other_thread_sound"));
}

TEST_F(SoundCategoryTest, PlayClassifiesAndTheCategoryStaysUntilTheNextPlay) {
    const SoundFormat pcm {kWaveFormatPcm, 2, 44100, 16};
    TRNWK_SOUNDBUFFER_Impl* music = NewBuffer(pcm, 4096);
    TRNWK_SOUNDBUFFER_Impl* stream = NewBuffer(pcm, 4096);
    StartInCutscene("intro_cutscene_music");
    Music(kMusicPlayer1, music->handle, "intro_cutscene_music");
    // A static buffer in a music chain is music (the mixer still treats it as
    // an effect).
    music->Play(0, 0, kPlayLooping);
    EXPECT_EQ(music->category, kSoundCategoryCutsceneMusic);
    music->Stop();
    EXPECT_EQ(music->category, kSoundCategoryCutsceneMusic);
    // A stream first locked after its Play is unclassified until played again.
    stream->Play(0, 0, 0);
    EXPECT_EQ(stream->category, kSoundCategoryUnclassified);
    void* first = nullptr;
    uint32_t firstSize = 0;
    stream->Lock(0, 64, &first, &firstSize, nullptr, nullptr, 0);
    EXPECT_EQ(stream->category, kSoundCategoryUnclassified);
    stream->Play(0, 0, kPlayLooping);
    EXPECT_EQ(stream->category, kSoundCategoryOtherStream);
    Voice(kVoicePlayer2, stream->handle);
    stream->Play(0, 0, kPlayLooping);
    EXPECT_EQ(stream->category, kSoundCategoryVoice);
    Release(music);
    Release(stream);
}
