// The idle music of a player object, the voice-language reload and the stage
// sound-bank hook, through the program's own function table: the game's
// routines they call are the stand-ins (and the demo's idle-music
// routines), recorded and scripted; the bank and the sound table are
// synthetic data laid out in guest memory.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/sound_test_support.h"
#include "audio/voice_language.h"
#include "guest/stand_in.h"
#include "patches/game_entries.h"
#include "patches/game_music.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "support/log_capture.h"

namespace {

constexpr uint32_t kCreation = 0x00E00000; // the player creation's record (ebx)
constexpr uint32_t kPlayer = 0x00E00100;
constexpr uint32_t kBank = 0x00B00000;    // a synthetic sound bank
constexpr uint32_t kSamples = 0x00A00000; // sample data of the moved loops
// Serves only as a value to recognise in ecx at the bank load; no loader object is laid out there.
constexpr uint32_t kLoader = 0x00E00200;

class GameMusic : public SoundTest {
protected:
    static void SetUpTestSuite() {
        // This static function hides the base fixture's, and the test framework calls just the one
        // it finds on the derived class, so the base's suite setup has to be called by hand.
        SoundTest::SetUpTestSuite();
        FillGuestLookupTable(GuestFunctionTable);
    }
    void SetUp() override {
        SoundTest::SetUp();
        ResetGameMusicState();
        ResetStandIns();
        // Both guards start clear; otherwise switching the music on would be deferred in tests
        // that are not about the guards.
        for (uint32_t a : {kIdleMusicBlockByte, kIdleMusicBlockFlags}) GuestStore<uint8_t>(base, a, 0);
        GuestStore<uint32_t>(base, kGuestStageWord, 0);
        std::memset(base + kCreation, 0, 0x20);
    }
    // Calls a game address through the lookup table, so a hook installed there runs as it would
    // for the game. The context is the fixture's own, so registers set beforehand, such as ebx in
    // CreatePlayer, reach the routine.
    void CallEntry(uint32_t address, std::initializer_list<uint32_t> args, uint32_t ecx = 0) {
        PushCall(args);
        ctx.ecx = ecx;
        FindGuestFunction(address)(ctx, base);
    }
    // The player creation through the table, with argument `argument` in its
    // record.
    void CreatePlayer(uint32_t argument) {
        // The argument travels in the record that ebx points at, not among the pushed words, so
        // ebx must be set before the call.
        GuestStore<uint32_t>(base, kCreation + 16, argument);
        ctx.ebx = kCreation;
        CallEntry(0x0008E690, {0, 0, 0, 1});
    }
    void EndPlayer() { CallEntry(0x0008E9A0, {}, kPlayer); }
    void MusicUpdate() { CallEntry(0x0025A960, {}); }
    // Counts run from the last ResetStandIns, which SetUp calls, so within a test they add up over
    // all updates and creations.
    uint64_t Ons() { return StandInCallCount(kIdleMusicOnRoutine); }
    uint64_t Offs() { return StandInCallCount(kIdleMusicOffRoutine); }
};

// -------------------------------------------------------------- idle music

TEST_F(GameMusic, WithoutAPlayerObjectTheOptionChangesNothing) {
    for (bool on : {true, false, true}) {
        ScopedSetting idle(Config::IdleVantorPowersMusic, on);
        MusicUpdate();
    }
    // The counts are unsigned, so a sum of zero means that neither routine was called.
    EXPECT_EQ(Ons() + Offs(), 0u);
    EXPECT_EQ(StandInCallCount(0x0025A960), 3u) << "the routine runs every time";
    EXPECT_EQ(IdleMusicArgument, -1);
    EXPECT_FALSE(IdleMusicApplied);
}

TEST_F(GameMusic, APlayerObjectStartsTheMusicWithItsArgumentAndItsEndStopsIt) {
    ScopedSetting idle(Config::IdleVantorPowersMusic, true);
    CreatePlayer(5);
    EXPECT_EQ(IdleMusicArgument, 5);
    EXPECT_TRUE(IdleMusicApplied);
    ASSERT_EQ(Ons(), 1u);
    EXPECT_EQ(LastStandInCall(kIdleMusicOnRoutine)->args[0], 5u);
    EXPECT_EQ(StandInCallCount(0x0008E690), 1u);
    MusicUpdate(); // the setting agrees: nothing
    EXPECT_EQ(Ons() + Offs(), 1u);
    // The stored argument goes back to -1 here, so the off call has to use the value from before
    // that reset; the 5 checked below shows it did.
    EndPlayer();
    EXPECT_EQ(IdleMusicArgument, -1);
    EXPECT_FALSE(IdleMusicApplied);
    ASSERT_EQ(Offs(), 1u);
    EXPECT_EQ(LastStandInCall(kIdleMusicOffRoutine)->args[0], 5u) << "the argument it started with, not -1";
    // Music that was never on is not switched off.
    ScopedSetting off(Config::IdleVantorPowersMusic, false);
    CreatePlayer(6);
    EXPECT_FALSE(IdleMusicApplied);
    EndPlayer();
    // Both counts are still those of the first player: the second one neither started the music
    // nor, at its end, stopped it.
    EXPECT_EQ(Ons(), 1u);
    EXPECT_EQ(Offs(), 1u);
}

TEST_F(GameMusic, SwitchingOnWaitsForTheGuardSwitchingOffDoesNot) {
    ScopedSetting idle(Config::IdleVantorPowersMusic, false);
    CreatePlayer(2);
    Config::IdleVantorPowersMusic.SetValue(true);
    // The guards are tried separately: first the byte with the flags clear, then the flags with
    // the byte clear. Either one must be enough to defer.
    GuestStore<uint8_t>(base, kIdleMusicBlockByte, 1);
    MusicUpdate();
    GuestStore<uint8_t>(base, kIdleMusicBlockByte, 0);
    // Another bit is set beside value 2, so a comparison of the whole byte with 2 would miss the
    // guard.
    GuestStore<uint8_t>(base, kIdleMusicBlockFlags, 2 | 0x80);
    MusicUpdate();
    EXPECT_EQ(Ons(), 0u) << "deferred while either guard holds";
    EXPECT_FALSE(IdleMusicApplied);
    // The opposite case: 0xFD has all bits but value 2, so a test for a non-zero byte would defer
    // here by mistake. The music now starts in a plain update, with the argument 2 kept since the
    // creation.
    GuestStore<uint8_t>(base, kIdleMusicBlockFlags, 0xFD); // every bit but value 2
    MusicUpdate();
    ASSERT_EQ(Ons(), 1u);
    EXPECT_EQ(LastStandInCall(kIdleMusicOnRoutine)->args[0], 2u);
    EXPECT_TRUE(IdleMusicApplied);
    // Off with both guards set: at once.
    GuestStore<uint8_t>(base, kIdleMusicBlockByte, 1);
    GuestStore<uint8_t>(base, kIdleMusicBlockFlags, 2);
    Config::IdleVantorPowersMusic.SetValue(false);
    MusicUpdate();
    ASSERT_EQ(Offs(), 1u);
    EXPECT_EQ(LastStandInCall(kIdleMusicOffRoutine)->args[0], 2u);
    EXPECT_FALSE(IdleMusicApplied);
    // Four updates, four runs of the game's own routine: the hook passes the call on whether it
    // deferred, switched or did nothing.
    EXPECT_EQ(StandInCallCount(0x0025A960), 4u);
}

TEST_F(GameMusic, UnderTheModStage710TakesArgument7) {
    ScopedSetting idle(Config::IdleVantorPowersMusic, true);
    // The argument changes only when both conditions hold: the mod with stage 709, or stage 710
    // without the mod, keeps the 4 given at the creation.
    const struct {
        bool mod;
        uint32_t stage;
        int32_t argument;
    } cases[] = {{true, 710, 7}, {true, 709, 4}, {false, 710, 4}};
    for (const auto& c : cases) {
        ScopedSetting mod(Config::OstrelMod, c.mod);
        GuestStore<uint32_t>(base, kGuestStageWord, c.stage);
        // Clears the counts, so that exactly one on call is expected in each case.
        ResetStandIns();
        CreatePlayer(4);
        EXPECT_EQ(IdleMusicArgument, c.argument);
        ASSERT_EQ(Ons(), 1u);
        EXPECT_EQ(LastStandInCall(kIdleMusicOnRoutine)->args[0], static_cast<uint32_t>(c.argument));
        // Ends the player so the next case starts with no argument stored and the music not
        // applied.
        EndPlayer();
    }
}

// ---------------------------------------------------------- voice language

// What the reload's game calls saw.
struct SeenCall {
    uint32_t esp, ebp, fsBase, eax, ecx, edx;
    std::vector<uint32_t> words; // from esp + 4
};

class VoiceLanguageReload : public GameMusic {
protected:
    void SetUp() override {
        GameMusic::SetUp();
        // Fixed, distinct values, so the stack distance of each call and the inherited ebp and
        // thread block can be checked exactly.
        ctx.esp = 0x00EF0000;
        ctx.ebp = 0x00EF0100;
        ctx.fsBase = 0x00D00000;
        GuestStore<uint32_t>(base, kVoiceArchivePathEnglish, 0x00470010);
        GuestStore<uint32_t>(base, kVoiceArchivePathJapanese, 0x00470020);
        // Neither marker is a language value the reload writes (0 or 1), so an untouched word can
        // be told from a written one.
        GuestStore<uint32_t>(base, kVoiceArchiveLanguageWord, 0xAAAA);
        GuestStore<uint32_t>(base, kVoiceLanguageInUseWord, 0xBBBB);
        // The second value is how many stack words to keep: all 17 of the open's and the 3 of the
        // poll's. For the other routines the registers are enough.
        for (uint32_t a : {kVoiceStopRoutine, kVoiceArchiveOpenRoutine, kVoiceArchivePollRoutine,
                           kArchiveServiceRoutine, kArchiveYieldRoutine})
            Record(a, a == kVoiceArchiveOpenRoutine ? 17 : a == kVoiceArchivePollRoutine ? 3 : 0);
    }
    void TearDown() override {
        // The scripts hold a pointer to this fixture, so they have to go before it is destroyed.
        ResetStandIns();
        GameMusic::TearDown();
    }
    // Call n gets results[n]; once the list is used up its last value repeats, and an empty list
    // answers 0. With {0, 7, 3} the third call and any later one would get 3.
    void Record(uint32_t address, uint32_t words, std::vector<uint32_t> results = {}) {
        // The address, word count and results are captured by value because the script runs long
        // after Record has returned.
        ScriptStandIn(address, [this, address, words, results](X86Context& c, uint8_t* m) {
            SeenCall s {c.esp, c.ebp, c.fsBase, c.eax, c.ecx, c.edx, {}};
            for (uint32_t i = 0; i < words; ++i) s.words.push_back(GuestLoad<uint32_t>(m, c.esp + 4 + 4 * i));
            // Read at the moment of the open, since the final value of the word could not show
            // whether it was written before or after.
            if (address == kVoiceArchiveOpenRoutine) languageAtOpen = GuestLoad<uint32_t>(m, kVoiceArchiveLanguageWord);
            seen[address].push_back(s);
            const size_t n = seen[address].size() - 1;
            return n < results.size() ? results[n] : results.empty() ? 0u : results.back();
        });
    }
    // Reading with [] adds an empty entry for an address that was never called, so a check that
    // the map is empty must come before any such read.
    std::map<uint32_t, std::vector<SeenCall>> seen;
    uint32_t languageAtOpen = 0;
};

TEST_F(VoiceLanguageReload, EveryCallHasItsStackRegistersAndWords) {
    ScopedSetting english(Config::VoiceLanguage, EVoiceLanguage::English);
    // 0 and 7 mean keep waiting and 3 means done: three polls, with a service and a yield call
    // after each of the first two.
    Record(kVoiceArchivePollRoutine, 3, {0, 7, 3});
    // The open's thirteenth word is left as the stack had it.
    const uint32_t esp0 = ctx.esp;
    // The open's esp is 0x48 below the caller's: 17 words of 4 bytes plus the return address. Its
    // words start 4 higher, so the thirteenth, index 12, lies at esp0 - 0x14, and a mark left
    // there beforehand must come through.
    GuestStore<uint32_t>(base, esp0 - 0x48 + 4 + 4 * 12, 0x13131313);
    ApplyVoiceLanguage(ctx, &Config::VoiceLanguage);

    ASSERT_EQ(seen[kVoiceStopRoutine].size(), 1u);
    // The distances give the argument sizes: 4 is a return address alone, 8 adds one word, and the
    // poll's 0x10 adds three.
    EXPECT_EQ(seen[kVoiceStopRoutine][0].esp, esp0 - 4);
    ASSERT_EQ(seen[kVoiceArchiveOpenRoutine].size(), 1u);
    const SeenCall& open = seen[kVoiceArchiveOpenRoutine][0];
    EXPECT_EQ(open.esp, esp0 - 0x48);
    EXPECT_EQ(open.eax, 0x00470010u);
    EXPECT_EQ(open.ecx, 0u);
    EXPECT_EQ(open.edx, 0u);
    const std::vector<uint32_t> words = {0,     0, 0, 0x00470010, 0, 0,          0xFFFFF, 0x54DED0, 0x5A0FC0,
                                         0x800, 0, 0, 0x13131313, 0, 0x00470010, 0,       0x54DED0};
    EXPECT_EQ(open.words, words);
    EXPECT_EQ(languageAtOpen, 1u) << "the language is written before the open";
    ASSERT_EQ(seen[kVoiceArchivePollRoutine].size(), 3u) << "stops at 3";
    for (const SeenCall& poll : seen[kVoiceArchivePollRoutine]) {
        EXPECT_EQ(poll.esp, esp0 - 0x10);
        EXPECT_EQ(poll.words[0], 0u);
        EXPECT_EQ(poll.words[2], 0u);
    }
    ASSERT_EQ(seen[kArchiveServiceRoutine].size(), 2u);
    ASSERT_EQ(seen[kArchiveYieldRoutine].size(), 2u);
    EXPECT_EQ(seen[kArchiveServiceRoutine][0].esp, esp0 - 8);
    EXPECT_EQ(seen[kArchiveYieldRoutine][0].esp, esp0 - 4);
    // Every record is fresh from the caller's: its ebp and thread block.
    for (const auto& [address, calls] : seen)
        for (const SeenCall& c : calls) {
            EXPECT_EQ(c.ebp, ctx.ebp) << std::hex << address;
            EXPECT_EQ(c.fsBase, ctx.fsBase) << std::hex << address;
        }
    EXPECT_EQ(GuestLoad<uint32_t>(base, kVoiceArchiveLanguageWord), 1u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, kVoiceLanguageInUseWord), 1u);
    EXPECT_EQ(ctx.esp, esp0) << "the caller's record is untouched";
}

TEST_F(VoiceLanguageReload, JapaneseOpensItsOwnArchiveAndThePollStopsAt4) {
    ScopedSetting japanese(Config::VoiceLanguage, EVoiceLanguage::Japanese);
    // 5 is above both end values and must not stop the wait, so the poll has to match 3 and 4
    // exactly. The fourth answer, 4, ends it; the last 3 is never asked for.
    Record(kVoiceArchivePollRoutine, 3, {1, 2, 5, 4, 3});
    ApplyVoiceLanguage(ctx, &Config::VoiceLanguage);
    EXPECT_EQ(seen[kVoiceArchiveOpenRoutine][0].eax, 0x00470020u);
    EXPECT_EQ(seen[kVoiceArchiveOpenRoutine][0].words[3], 0x00470020u);
    EXPECT_EQ(seen[kVoiceArchivePollRoutine].size(), 4u);
    EXPECT_EQ(seen[kArchiveServiceRoutine].size(), 3u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, kVoiceArchiveLanguageWord), 0u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, kVoiceLanguageInUseWord), 0u);
}

TEST_F(VoiceLanguageReload, AfterThePollLimitTheLanguageIsWrittenWithOneWarning) {
    ScopedSetting english(Config::VoiceLanguage, EVoiceLanguage::English);
    // Keeps no stack words this time, as thousands of calls are recorded, and the repeated 0 means
    // the archive never becomes ready.
    Record(kVoiceArchivePollRoutine, 0, {0});
    const std::string log = CaptureLog([&] { ApplyVoiceLanguage(ctx, &Config::VoiceLanguage); });
    EXPECT_EQ(seen[kVoiceArchivePollRoutine].size(), 5000u);
    // As many service and yield calls as polls: the last unsuccessful poll is followed by them
    // too.
    EXPECT_EQ(seen[kArchiveServiceRoutine].size(), 5000u);
    EXPECT_EQ(seen[kArchiveYieldRoutine].size(), 5000u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, kVoiceLanguageInUseWord), 1u);
    // Compares the whole captured log, so a second warning or any other line would fail as well.
    EXPECT_EQ(log, "[Audio] The voice archive was not read after 5000 polls; the voices may stay in the old "
                   "language.\n");
}

TEST_F(VoiceLanguageReload, AnotherSettingMakesNoCall) {
    for (const IConfigDef* other : {static_cast<const IConfigDef*>(&Config::MusicVolume),
                                    static_cast<const IConfigDef*>(&Config::IdleVantorPowersMusic)})
        ApplyVoiceLanguage(ctx, other);
    // Checked before any indexed read of the map, which would itself add an entry.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(GuestLoad<uint32_t>(base, kVoiceArchiveLanguageWord), 0xAAAAu);
    EXPECT_EQ(GuestLoad<uint32_t>(base, kVoiceLanguageInUseWord), 0xBBBBu);
}

// --------------------------------------------------------- stage sound bank

constexpr uint32_t kSecondSize = kStageBankSecondRecord + kSoundRecordSize;

class StageSoundBank : public GameMusic {
protected:
    void SetUp() override {
        GameMusic::SetUp();
        // These are the table records the hook may change in these tests. Zeroed, they meet none
        // of its conditions until a test fills them.
        for (uint32_t r : {0x005534D8u, 0x00553518u, 0x00557318u, 0x00557338u, 0x00557378u, 0x00557938u})
            std::memset(base + r, 0, kSoundTableRecordSize);
        GuestStore<uint32_t>(base, kBankLoaderObjectWord, kLoader);
        // The type-1 entry comes first, then type 0, then a second type 1. So entries must be
        // found by type rather than by position, and the first of a type wins over its duplicate.
        LayBank({{1, 0x100}, {0, 0x40}, {1, 0x200}});
        // The first stack word is the guest address of the file name, copied as a zero-terminated
        // string. The answer is read from the member at each call, so a test can make the load
        // fail after SetUp.
        ScriptStandIn(kBankLoadRoutine, [this](X86Context& c, uint8_t* m) {
            loadedName.assign(reinterpret_cast<const char*>(m + GuestLoad<uint32_t>(m, c.esp + 4)));
            return bankAnswer;
        });
    }
    void TearDown() override {
        ResetStandIns();
        GameMusic::TearDown();
    }
    // A bank whose entries have (type, header offset); every header says
    // its size is 0x1442C.
    void LayBank(std::vector<std::pair<uint8_t, uint32_t>> entries) {
        std::memset(base + kBank, 0, 0x400);
        GuestStore<uint32_t>(base, kBank, static_cast<uint32_t>(entries.size()));
        GuestStore<uint32_t>(base, kBank + 4, 0x10);
        GuestStore<uint32_t>(base, kBank + 0xC, 0x100);
        for (size_t i = 0; i < entries.size(); ++i) {
            GuestStore<uint8_t>(base, kBank + 0x10 + 16 * uint32_t(i) + 1, entries[i].first);
            GuestStore<uint32_t>(base, kBank + 0x10 + 16 * uint32_t(i) + 4, entries[i].second);
            GuestStore<uint32_t>(base, kBank + 0x100 + entries[i].second + 0x1C, 0x1442C);
        }
    }
    void Hook(uint32_t kind, uint32_t stage) { CallEntry(0x0025F420, {kind, stage}); }
    uint32_t Field(uint32_t record, uint32_t offset) { return GuestLoad<uint32_t>(base, record + offset); }

    uint32_t bankAnswer = kBank;
    std::string loadedName;
};

TEST_F(StageSoundBank, TheBankIsLoadedOnceAndPointsTheStagesRecordsAtItsSounds) {
    Hook(7, 601);
    ASSERT_EQ(StandInCallCount(kBankLoadRoutine), 1u);
    const StandInCall load = *LastStandInCall(kBankLoadRoutine);
    EXPECT_EQ(load.ecx, kLoader);
    EXPECT_EQ(load.args[1], 0u);
    EXPECT_EQ(loadedName, "sound/bank7b.pac");
    EXPECT_EQ(StageSoundBankAddress, kBank);
    const uint32_t x = kBank + 0x100 + 0x40, y = kBank + 0x100 + 0x100; // the first of each type
    EXPECT_EQ(Field(kStageBankFirstRecord, kSoundRecordHeader), x);
    // The sample data begins right behind the 0x20-byte header.
    EXPECT_EQ(Field(kStageBankFirstRecord, kSoundRecordData), x + 0x20);
    EXPECT_EQ(Field(kStageBankFirstRecord, kSoundRecordSize), 0x1442Cu);
    EXPECT_EQ(Field(kStageBankFirstRecord, kSoundRecordHeaderCopy), x);
    EXPECT_EQ(Field(kStageBankFirstRecord, kSoundRecordFlags), 0u);
    EXPECT_EQ(Field(kStageBankSecondRecord, kSoundRecordHeader), y);
    EXPECT_EQ(Field(kStageBankSecondRecord, kSoundRecordFlags), 1u);
    EXPECT_EQ(Field(kStageBankSecondRecord, kSoundRecordLoopStart), 4u);
    // The first record gets no loop; the second loops from 4 for 0x1441C bytes, so its loop ends
    // at 0x14420, 0xC short of the size 0x1442C.
    EXPECT_EQ(Field(kStageBankSecondRecord, kSoundRecordLoopLength), 0x1441Cu);
    // A second pass for 601 finds the size and changes nothing.
    const std::vector<uint8_t> before(base + 0x00557318, base + 0x00557358);
    Hook(7, 601);
    EXPECT_EQ(std::vector<uint8_t>(base + 0x00557318, base + 0x00557358), before);
    // Another stage after the game reloaded its records: the bank is reused.
    GuestStore<uint32_t>(base, kSecondSize, 0);
    Hook(7, 700);
    EXPECT_EQ(StandInCallCount(kBankLoadRoutine), 1u);
    EXPECT_EQ(Field(kStageBankSecondRecord, kSoundRecordHeader), y);
    EXPECT_EQ(StandInCallCount(0x0025F420), 3u);
}

TEST_F(StageSoundBank, OtherStagesAndKindsLoadNothing) {
    // Each pair fails in one place: kind 7 with stage 600 next to the accepted 601, then stages
    // 601 and 604, both accepted with kind 7, under other kinds.
    for (auto [kind, stage] : {std::pair {7u, 600u}, {3u, 601u}, {6u, 604u}}) Hook(kind, stage);
    EXPECT_EQ(StandInCallCount(kBankLoadRoutine), 0u);
    EXPECT_EQ(Field(kStageBankSecondRecord, kSoundRecordHeader), 0u);
}

TEST_F(StageSoundBank, ANullLoaderAFailedLoadOrAMissingEntrySkips) {
    GuestStore<uint32_t>(base, kBankLoaderObjectWord, 0);
    Hook(7, 604);
    EXPECT_EQ(StandInCallCount(kBankLoadRoutine), 0u);
    GuestStore<uint32_t>(base, kBankLoaderObjectWord, kLoader);
    bankAnswer = 0;
    Hook(7, 604);
    EXPECT_EQ(StandInCallCount(kBankLoadRoutine), 1u);
    // A failed load stores no address, so the next call tries again, as the successful load below
    // shows.
    EXPECT_EQ(StageSoundBankAddress, 0u);
    EXPECT_EQ(Field(kStageBankSecondRecord, kSoundRecordHeader), 0u);
    // No entry of type 1: nothing filled, even the type-0 record.
    bankAnswer = kBank;
    LayBank({{0, 0x40}, {2, 0x80}});
    Hook(7, 604);
    // The loaded bank is kept although it lacks an entry; the two records are filled together or
    // not at all.
    EXPECT_EQ(StageSoundBankAddress, kBank);
    EXPECT_EQ(Field(kStageBankFirstRecord, kSoundRecordHeader), 0u);
    EXPECT_EQ(Field(kStageBankSecondRecord, kSoundRecordHeader), 0u);
}

TEST_F(StageSoundBank, AnExhaustedHeapSkipsTheLoad) {
    {
        // The heap counts as full for as long as this object lives; the closing brace gives the
        // memory back before the second call.
        FullRegularHeap full;
        Hook(7, 601);
    }
    EXPECT_EQ(StandInCallCount(kBankLoadRoutine), 0u);
    EXPECT_EQ(StageSoundBankAddress, 0u);
    Hook(7, 601);
    EXPECT_EQ(StandInCallCount(kBankLoadRoutine), 1u) << "loaded once memory is there again";
}

TEST_F(StageSoundBank, TheLanguageWordIsZeroWhileTheRoutineRunsUnderJapaneseVoices) {
    GuestStore<uint32_t>(base, kGuestLanguageWordForBanks, 9);
    // The start value is neither 0 nor 9, so a script that never ran would show in the checks.
    uint32_t during = 0xFFFF;
    // The value has to be sampled inside the routine: the hook puts the 9 back before it returns,
    // so afterwards nothing of the change can be seen.
    ScriptStandIn(0x0025F420, [&](X86Context&, uint8_t* m) {
        during = GuestLoad<uint32_t>(m, kGuestLanguageWordForBanks);
        return 0u;
    });
    {
        ScopedSetting japanese(Config::VoiceLanguage, EVoiceLanguage::Japanese);
        Hook(1, 0);
        EXPECT_EQ(during, 0u);
        EXPECT_EQ(GuestLoad<uint32_t>(base, kGuestLanguageWordForBanks), 9u);
    }
    ScopedSetting english(Config::VoiceLanguage, EVoiceLanguage::English);
    Hook(1, 0);
    EXPECT_EQ(during, 9u);
}

TEST_F(StageSoundBank, TheThreeLoopRepairsAndTheirConditions) {
    constexpr uint32_t kHeader = 0x00B10000;
    // Two headers that differ in their first u16, 1 and 2. Record 0x557938 is repaired only with
    // 1, while the other two are repaired with 2 as well.
    GuestStore<uint16_t>(base, kHeader, 1);
    GuestStore<uint16_t>(base, kHeader + 0x100, 2);
    // The third case loops from 0x17F2A for 0x3A20 bytes, ending at 0x1B94A, 4 short of its size.
    // Each refused case breaks one condition: the header's u16, a loop flag already set, the exact
    // size, or a header being present.
    struct Case {
        uint32_t record, header, flags, size;
        bool repaired;
        uint32_t start, length;
    } cases[] = {
        {0x00557338, kHeader + 0x100, 0, 0x1442C, true, 4, 0x1441C},
        {0x00557378, kHeader + 0x100, 0, 0x1442C, true, 4, 0x1441C},
        {0x00557938, kHeader, 2, 0x1B94E, true, 0x17F2A, 0x3A20},
        {0x00557938, kHeader + 0x100, 0, 0x1B94E, false, 0, 0}, // its header's u16 is 2
        {0x00557378, kHeader, 1, 0x1442C, false, 0, 0},         // already loops
        {0x00557378, kHeader, 0, 0x1442E, false, 0, 0},         // another size
        {0x00557378, 0, 0, 0x1442C, false, 0, 0},               // no header
    };
    for (const Case& c : cases) {
        std::memset(base + c.record, 0, kSoundTableRecordSize);
        GuestStore<uint32_t>(base, c.record + kSoundRecordHeader, c.header);
        GuestStore<uint32_t>(base, c.record + kSoundRecordFlags, c.flags);
        GuestStore<uint32_t>(base, c.record + kSoundRecordSize, c.size);
        // A marker that no repair writes, so a refused record can be seen to keep its loop start.
        GuestStore<uint32_t>(base, c.record + kSoundRecordLoopStart, 0x55);
        Hook(7, 100); // any stage
        EXPECT_EQ(Field(c.record, kSoundRecordLoopStart), c.repaired ? c.start : 0x55u) << std::hex << c.record;
        if (c.repaired) {
            EXPECT_EQ(Field(c.record, kSoundRecordLoopLength), c.length);
            // The loop bit is added and the other flags stay: 2 becomes 3 in the third case.
            EXPECT_EQ(Field(c.record, kSoundRecordFlags), c.flags | 1);
        } else {
            EXPECT_EQ(Field(c.record, kSoundRecordFlags), c.flags);
        }
        // Clears the record so that it meets no condition when the hook runs for the next case.
        std::memset(base + c.record, 0, kSoundTableRecordSize);
    }
    EXPECT_EQ(StandInCallCount(kBankLoadRoutine), 0u);
}

class LoopMoves : public StageSoundBank {
protected:
    // Record 0x5534D8 with its old loop over samples s[i] = f(i).
    template <typename F>
    void Lay(F f) {
        constexpr uint32_t kHeader = 0x00B20000;
        GuestStore<uint16_t>(base, kHeader, 1);
        for (uint32_t i = 0; i < 0x2E2E8 / 2; ++i) GuestStore<int16_t>(base, kSamples + 2 * i, f(i));
        GuestStore<uint32_t>(base, kRecord + kSoundRecordHeader, kHeader);
        GuestStore<uint32_t>(base, kRecord + kSoundRecordData, kSamples);
        GuestStore<uint32_t>(base, kRecord + kSoundRecordSize, 0x2E2E8);
        GuestStore<uint32_t>(base, kRecord + kSoundRecordLoopStart, 0x1E4D0);
        GuestStore<uint32_t>(base, kRecord + kSoundRecordLoopLength, 0xFE14);
    }
    // Takes a byte offset, like the loop fields, so neighbouring samples are 2 apart; the vectors
    // in the tests are indexed by sample.
    int16_t S(uint32_t byte) { return GuestLoad<int16_t>(base, kSamples + byte); }
    static constexpr uint32_t kRecord = 0x005534D8;
    // The moved loop starts 0x126 bytes later and is 0x12C bytes shorter, so it ends at 0x2E2DE, 6
    // bytes before the old end and still inside the data.
    static constexpr uint32_t kStart = 0x1E5F6, kEnd = 0x1E5F6 + 0xFCE8;
};

TEST_F(LoopMoves, TheLoopMovesAndItsEndFadesIntoTheSamplesBeforeItsStart) {
    // The values run from -30000 to 30000 and differ at the two loop ends, so a jump has to be
    // smoothed. The large steps also make a wrong source offset or weight show up.
    Lay([](uint32_t i) { return static_cast<int16_t>(i * 37 % 60001 - 30000); });
    std::vector<int16_t> before(0x2E2E8 / 2);
    std::memcpy(before.data(), base + kSamples, 0x2E2E8);
    Hook(3, 0);
    EXPECT_EQ(Field(kRecord, kSoundRecordLoopStart), kStart);
    EXPECT_EQ(Field(kRecord, kSoundRecordLoopLength), 0xFCE8u);
    EXPECT_EQ(S(kEnd - 2), S(kStart - 2)) << "the sample before the end is the one before the start";
    // The fade covers the last 1024 bytes, or 512 samples, of the loop; its source is the same
    // stretch before the loop start. Both offsets are halved to index the copy taken before the
    // hook ran.
    const uint32_t first = (kEnd - 1024) / 2, src = (kStart - 1024) / 2;
    // The first faded sample moved 1/512 of the way, the middle one half way
    // (truncated toward zero), and nothing outside the 512 samples changed.
    EXPECT_EQ(S(kEnd - 1024), before[first] + (before[src] - before[first]) / 512);
    // Sample k of the fade has the weight (k + 1) / 512, so k = 255 gives 256 / 512, one half, and
    // the last, k = 511, becomes its source exactly.
    EXPECT_EQ(S(kEnd - 1024 + 2 * 255), before[first + 255] + (before[src + 255] - before[first + 255]) / 2);
    // The neighbours on both sides of the fade: the sample just before it, and the first one past
    // the loop end.
    EXPECT_EQ(S(kEnd - 1026), before[first - 1]);
    EXPECT_EQ(S(kEnd), before[kEnd / 2]);
    EXPECT_EQ(S(kStart - 2), before[kStart / 2 - 1]) << "the source stays";
    // Done once: the old loop start no longer holds.
    const std::vector<uint8_t> after(base + kSamples, base + kSamples + 0x2E2E8);
    // A second fade over the same samples would pull them further towards the source, so the
    // comparison covers all the data, not just the loop fields.
    Hook(3, 0);
    EXPECT_EQ(std::vector<uint8_t>(base + kSamples, base + kSamples + 0x2E2E8), after);
}

TEST_F(LoopMoves, EqualBoundarySamplesAreLeftUntouchedAndTheSecondRecordMovesToo) {
    // A period that divides the loop length: the samples before both ends agree.
    Lay([](uint32_t i) { return static_cast<int16_t>((i % (0xFCE8 / 2)) * 3); });
    std::vector<uint8_t> before(base + kSamples, base + kSamples + 0x2E2E8);
    Hook(3, 0);
    EXPECT_EQ(Field(kRecord, kSoundRecordLoopStart), kStart);
    EXPECT_EQ(std::vector<uint8_t>(base + kSamples, base + kSamples + 0x2E2E8), before);
    // The second record, with its own sizes.
    const uint32_t r = 0x00553518;
    GuestStore<uint32_t>(base, r + kSoundRecordHeader, 0x00B20000);
    GuestStore<uint32_t>(base, r + kSoundRecordData, kSamples);
    GuestStore<uint32_t>(base, r + kSoundRecordSize, 0x2DE68);
    GuestStore<uint32_t>(base, r + kSoundRecordLoopStart, 0x1CC26);
    GuestStore<uint32_t>(base, r + kSoundRecordLoopLength, 0x1123C);
    Hook(3, 0);
    EXPECT_EQ(Field(r, kSoundRecordLoopStart), 0x1CF40u);
    EXPECT_EQ(Field(r, kSoundRecordLoopLength), 0x10C20u);
    // This loop is 34320 samples long, not a multiple of the 32372-sample period, so the two
    // samples differed before the call and their equality comes from the fade.
    EXPECT_EQ(S(0x1CF40 + 0x10C20 - 2), S(0x1CF40 - 2));
}

} // namespace
