// The achievement data file on real files, reached the way the game reaches
// it (the save hooks around the demo's save routines), and the unlock state:
// first runs, every kind of damaged file, the odd things a file can be, the
// mod redirect, the log lines, and unlocks with their notifications.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "achievement_fixture.h"
#include "kernel/mod_files.h"
#include "support/special_files.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;
using namespace achievement_test;

namespace {

// As a plain int, so that it compares directly with the 0 to 5 that ExpectedStatus works out from
// the bytes.
int Status() {
    return static_cast<int>(AchievementManager::GetLoadStatus());
}

// Whole seconds, the unit of the stored times. Tests take it before and after an unlock and check
// that the time lies between, since the clock may tick in the middle.
int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

TEST_F(AchievementFileTest, TheGameFirstSaveReadWritesAnEmptyValidFile) {
    const std::string log = CaptureLog([&] { GameReadsSave(); });
    EXPECT_EQ(AchievementLines(log), "[*] Saving achievements...\n");
    const std::string bytes = ReadFileText(UserFile());
    // 12 bytes of header and 17 records of 16 bytes: 12 + 272 = 284. An assertion that stops the
    // test, because substr(12) below throws on a string shorter than that.
    ASSERT_EQ(bytes.size(), 284u);
    EXPECT_EQ(bytes.substr(0, 4), "TWK ");
    // Version 1, low byte first. The length is passed because the literal holds zero bytes, at
    // which a plain C string would end.
    EXPECT_EQ(bytes.substr(4, 4), std::string("\1\0\0\0", 4));
    // The checksum XORs the record bytes, and 272 zeros give 0.
    EXPECT_EQ(bytes.substr(8, 4), std::string(4, '\0'));
    EXPECT_EQ(bytes.substr(12), std::string(272, '\0'));
    EXPECT_EQ(Status(), 0);
    // A valid file read back: nothing to write, so the next access logs nothing.
    EXPECT_EQ(AchievementLines(CaptureLog([&] { GameWritesSave(); })), "");
}

TEST_F(AchievementFileTest, AnUnlockIsWrittenAndReadBack) {
    GameReadsSave();
    const int64_t before = Now();
    AchievementManager::Unlock(7);
    EXPECT_TRUE(AchievementManager::Save(false));
    const std::string bytes = ReadFileText(UserFile());
    EXPECT_EQ(ExpectedStatus(bytes), 0);
    // An unlock goes to record id - 1, so id 7 is in record 6.
    EXPECT_EQ(IdAt(bytes, 6), 7);
    EXPECT_GE(TimeAt(bytes, 6), before);
    EXPECT_LE(TimeAt(bytes, 6), Now());
    // Drops the state in memory, so whatever is unlocked after this can only have come from the
    // file.
    AchievementManager::ResetForTests();
    EXPECT_FALSE(AchievementManager::IsUnlocked(7));
    GameWritesSave(); // a valid file is read: the state comes back
    EXPECT_TRUE(AchievementManager::IsUnlocked(7));
    EXPECT_EQ(AchievementManager::GetUnlockTime(7), TimeAt(bytes, 6));
    // The hook that loaded the file left it as it was, byte for byte.
    EXPECT_EQ(ReadFileText(UserFile()), bytes);
}

// Each file the program cannot use: its status, the empty state, later
// unlocks announced but never saved, the file left byte for byte, and the
// refusal logged on every attempt.
struct DamagedFile {
    const char* name;
    std::string bytes;
    int status;
};

TEST_F(AchievementFileTest, DamagedFilesAreNeverOverwritten) {
    // Record 2 with id 3, its usual place. The cases below each spoil one thing in a copy of this
    // file or build a file with a bad version.
    std::string valid = MakeFile({{2, 3, 1700000000}});
    std::vector<DamagedFile> cases;
    cases.push_back({"285 bytes", valid + "x", 2});
    cases.push_back({"283 bytes", valid.substr(0, 283), 2});
    cases.push_back({"empty", "", 2});
    std::string magic = valid;
    // The fourth magic byte, a space in a good file, so a check of the three letters alone would
    // miss it.
    magic[3] = '!';
    cases.push_back({"magic", magic, 3});
    cases.push_back({"version 2", MakeFile({{2, 3, 1700000000}}, 2), 4});
    // Has the top bit set: a signed comparison would see a negative number and let it pass as not
    // above 1.
    cases.push_back({"version 0x80000000", MakeFile({}, 0x80000000u), 4});
    std::string flipped = valid;
    // Byte 283 is the last reserved byte of record 16 (268 to 283). No id or time changes, so the
    // checksum alone can reveal it.
    flipped[283] ^= 0x10;
    cases.push_back({"byte 283 flipped", flipped, 5});
    std::string upper = valid;
    // Byte 11 is the top byte of the stored checksum. The XOR fits in the low byte, so the file is
    // good only when the other three are 0.
    upper[11] = 1;
    cases.push_back({"checksum upper byte", upper, 5});
    for (const DamagedFile& c : cases) {
        SCOPED_TRACE(c.name);
        // Status, unlocks and queue would otherwise carry over from the case before, and the queue
        // check below expects id 5 alone.
        AchievementManager::ResetForTests();
        WriteFile(UserFile(), c.bytes);
        std::string log = CaptureLog([&] { GameReadsSave(); });
        EXPECT_EQ(Status(), c.status);
        // Checks the table itself: the fixture's own reader must reach the same status from the
        // bytes.
        EXPECT_EQ(ExpectedStatus(c.bytes), c.status);
        EXPECT_FALSE(AchievementManager::IsUnlocked(3)); // nothing taken from the file
        EXPECT_EQ(AchievementManager::GetData().records[2].id, 0);
        AchievementManager::Unlock(5);
        EXPECT_TRUE(AchievementManager::IsUnlocked(5));
        EXPECT_EQ(AchievementOverlay::QueuedIds(), std::vector<uint16_t> {5});
        // The log gathers three refusals: the one from the save read above, this direct save, and
        // the game's save write below.
        log += CaptureLog([&] { EXPECT_FALSE(AchievementManager::Save(false)); });
        log += CaptureLog([&] { GameWritesSave(); });
        EXPECT_EQ(AchievementLines(log), "[*] Achievement data will not be saved in this session!\n"
                                         "[*] Achievement data will not be saved in this session!\n"
                                         "[*] Achievement data will not be saved in this session!\n");
        EXPECT_EQ(ReadFileText(UserFile()), c.bytes);
        EXPECT_EQ(Status(), c.status);
    }
}

TEST_F(AchievementFileTest, AForcedSaveReplacesADamagedFileAndClearsTheStatus) {
    std::string bytes = MakeFile({});
    // One flipped bit in a reserved byte makes the stored checksum wrong, which is status 5.
    bytes[283] ^= 1;
    WriteFile(UserFile(), bytes);
    GameReadsSave();
    ASSERT_EQ(Status(), 5);
    AchievementManager::Unlock(9);
    // The argument forces the write past the refusal. The status is then 0, as the file on disk is
    // now a good one.
    EXPECT_TRUE(AchievementManager::Save(true));
    EXPECT_EQ(Status(), 0);
    const std::string written = ReadFileText(UserFile());
    EXPECT_EQ(ExpectedStatus(written), 0);
    EXPECT_EQ(IdAt(written, 8), 9);
}

TEST_F(AchievementFileTest, VersionZeroLoadsAndIsWrittenBackAsVersionZeroWithItsReservedBytes) {
    std::string bytes = MakeFile({{0, 1, 1600000000}}, 0);
    // Reserved bytes of record 4, kept as read; the checksum covers them.
    bytes[12 + 16 * 4 + 12] = 0x5A;
    // The reserved byte was 0, so setting it to 0x5A changes the XOR by exactly 0x5A. Applying the
    // same value to the checksum's low byte keeps the file valid.
    bytes[8] = static_cast<char>(bytes[8] ^ 0x5A);
    ASSERT_EQ(ExpectedStatus(bytes), 0);
    WriteFile(UserFile(), bytes);
    GameReadsSave();
    EXPECT_EQ(Status(), 0);
    EXPECT_TRUE(AchievementManager::IsUnlocked(1));
    EXPECT_EQ(AchievementManager::GetUnlockTime(1), 1600000000);
    EXPECT_EQ(ReadFileText(UserFile()), bytes); // a valid file is not rewritten
    // Id 4 goes to record 3, next to record 4 with its marked reserved byte, so the save must
    // carry over a record that the unlock did not touch.
    AchievementManager::Unlock(4);
    ASSERT_TRUE(AchievementManager::Save(false));
    const std::string written = ReadFileText(UserFile());
    EXPECT_EQ(ExpectedStatus(written), 0);
    // The version is written as it was loaded, not raised to 1.
    EXPECT_EQ(written.substr(4, 4), std::string(4, '\0'));
    EXPECT_EQ(static_cast<uint8_t>(written[12 + 16 * 4 + 12]), 0x5A);
    EXPECT_EQ(IdAt(written, 0), 1);
    EXPECT_EQ(IdAt(written, 3), 4);
}

TEST_F(AchievementFileTest, LookupsFollowTheStoredIdsOfAnyRecord) {
    // A foreign file: id 9 stored in record 0 and again in record 5, id 300
    // in record 2, a locked record with a time in record 16.
    WriteFile(UserFile(), MakeFile({{0, 9, 111}, {5, 9, 222}, {2, 300, 333}, {16, 0, 444}}));
    GameReadsSave();
    ASSERT_EQ(Status(), 0);
    EXPECT_TRUE(AchievementManager::IsUnlocked(9));
    EXPECT_EQ(AchievementManager::GetUnlockTime(9), 111); // the first record in order
    EXPECT_TRUE(AchievementManager::IsUnlocked(300));
    // Record 0 is where id 1 would normally be, but it holds id 9: the stored id decides, not the
    // position.
    EXPECT_FALSE(AchievementManager::IsUnlocked(1));
    EXPECT_EQ(AchievementManager::GetUnlockTime(1), 0);
    // Locked records store id 0, and record 16 even has a time with it, so a bare search for 0
    // would find a match.
    EXPECT_FALSE(AchievementManager::IsUnlocked(0));
    // Id 9 is held already, so unlocking it changes nothing.
    AchievementManager::Unlock(9);
    // Record 8 is where a fresh unlock of id 9 would have been written.
    EXPECT_EQ(AchievementManager::GetData().records[8].id, 0);
}

// The odd things a data file can be: no hang, never replaced, and a status
// that refuses saves (a dangling link counts as no file: the first save goes
// to the link's target, as any save through a link does).
TEST_F(AchievementFileTest, SpecialFilesNeverHangAndAreNeverReplaced) {
    // Outside the user folder, which is wiped for each kind, so this one needs its own removal at
    // the end of the loop.
    const fs::path outside = root / "outside";
    for (const special_files::KindName& k : special_files::kAllKinds) {
        SCOPED_TRACE(k.name);
        AchievementManager::ResetForTests();
        fs::remove_all("user");
        fs::create_directories("user/save");
        special_files::Make(k.kind, UserFile(), outside, 1 << 20);
        // The status for every kind but two: a dangling link counts as a missing file, and a loop
        // of links gives status 1.
        int expected = 2;
        if (k.kind == special_files::Kind::DanglingLink) expected = 0;
        if (k.kind == special_files::Kind::LinkLoop) expected = 1;
        {
            special_files::HangGuard guard(60);
            // Unlocked before the load, so the check below shows that a load empties the state
            // even when it gets nothing from the file.
            AchievementManager::Unlock(2);
            // True asks for a save afterwards. It is returned for unusable files too, and it is
            // Save that then refuses.
            CaptureLog([&] { EXPECT_TRUE(AchievementManager::Load()); });
            EXPECT_EQ(Status(), expected);
            EXPECT_FALSE(AchievementManager::IsUnlocked(2));
            AchievementManager::Unlock(3);
            // Succeeds for the dangling link alone, the one kind with status 0.
            const std::string log = CaptureLog([&] { EXPECT_EQ(AchievementManager::Save(false), expected == 0); });
            if (expected != 0) {
                EXPECT_EQ(log, "[*] Achievement data will not be saved in this session!\n");
            }
        }
        special_files::ExpectLeftAlone(k.kind, UserFile(), outside);
        if (k.kind == special_files::Kind::DanglingLink) {
            // Id 3 in record 2 of the link's target shows that the save was written through the
            // link.
            EXPECT_EQ(IdAt(ReadFileText(special_files::DanglingTarget(outside)), 2), 3);
        }
        fs::remove_all(outside);
    }
}

TEST_F(AchievementFileTest, AFileThePlayerCannotReadIsStatusOneAndLeftAlone) {
    const std::string bytes = MakeFile({{1, 2, 5}});
    WriteFile(UserFile(), bytes);
    fs::permissions(UserFile(), fs::perms::none);
    unprivileged::GiveAway(root);
    // Root can read a file whatever its mode, so the load has to run without those rights for the
    // missing permissions to count.
    unprivileged::Run([&] {
        AchievementManager::ResetForTests();
        EXPECT_TRUE(AchievementManager::Load());
        EXPECT_EQ(Status(), 1);
        AchievementManager::Unlock(4);
        EXPECT_FALSE(AchievementManager::Save(false));
    });
    // Gives the owner access again, so that the test can read the bytes back and compare them.
    fs::permissions(UserFile(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFileText(UserFile()), bytes);
}

TEST_F(AchievementFileTest, TheRedirectIsPreferredTheUserFileIsTheFallbackAndSavesGoToTheRedirect) {
    fs::create_directories("mods/m/save");
    // Names the redirected save file, not a folder: the data file goes beside it, in its parent
    // folder.
    SaveRedirectPath = fs::absolute("mods/m/save/Save.dat");
    const fs::path redirected = "mods/m/save/CorvaneAchievementData.bin";
    EXPECT_EQ(AchievementManager::GetDataPath(true), SaveRedirectPath.parent_path() / "CorvaneAchievementData.bin");
    EXPECT_EQ(AchievementManager::GetDataPath(false), fs::path("user/save/CorvaneAchievementData.bin"));

    const std::string user = MakeFile({{1, 2, 100}});
    WriteFile(UserFile(), user);
    // False means no save is due, so the state read from the user file is not copied to the
    // redirect yet.
    EXPECT_FALSE(AchievementManager::Load()); // the user file is read: nothing to save
    EXPECT_TRUE(AchievementManager::IsUnlocked(2));
    EXPECT_FALSE(fs::exists(redirected));

    AchievementManager::Unlock(4);
    ASSERT_TRUE(AchievementManager::Save(false));
    const std::string written = ReadFileText(redirected);
    EXPECT_EQ(ExpectedStatus(written), 0);
    // Id 2 came from the user file and id 4 from the unlock: the first save to the redirect takes
    // the whole state, not just what is new.
    EXPECT_EQ(IdAt(written, 1), 2);
    EXPECT_EQ(IdAt(written, 3), 4);
    EXPECT_EQ(ReadFileText(UserFile()), user);

    // Both there: the redirected one wins.
    WriteFile(redirected, MakeFile({{10, 11, 7}}));
    // A load replaces the state rather than adding to it, so id 2 is gone once the redirected file
    // with id 11 is read.
    EXPECT_FALSE(AchievementManager::Load());
    EXPECT_TRUE(AchievementManager::IsUnlocked(11));
    EXPECT_FALSE(AchievementManager::IsUnlocked(2));
    // A damaged redirected file is not passed over for the user file.
    WriteFile(redirected, "short");
    // The fallback depends on the redirected file being absent, not on its being usable: 5 bytes
    // are the wrong size, hence status 2.
    EXPECT_TRUE(AchievementManager::Load());
    EXPECT_EQ(Status(), 2);
    EXPECT_FALSE(AchievementManager::IsUnlocked(2));
    SaveRedirectPath.clear();
}

TEST_F(AchievementFileTest, AMissingSaveFolderFailsTheWriteWithTheReasonAndKeepsTheStatus) {
    fs::remove_all("user");
    AchievementManager::Unlock(1);
    std::string log = CaptureLog([&] { EXPECT_FALSE(AchievementManager::Save(false)); });
    // rfind from position 0 can match only at the very start, which makes this a prefix test. The
    // system's reason follows the prefix.
    EXPECT_EQ(log.rfind("[*] Saving achievements...\n[*] Failed to write achievement data. ", 0), 0u) << log;
    EXPECT_NE(log.find("No such file or directory"), std::string::npos) << log;
    // A failed write is not a failed load. Were the status changed here, the retry below would be
    // refused.
    EXPECT_EQ(Status(), 0);
    // Saving does not create the folder.
    EXPECT_FALSE(fs::exists("user/save"));
    fs::create_directories("user/save");
    EXPECT_TRUE(AchievementManager::Save(false)); // the next attempt goes through
    EXPECT_EQ(IdAt(ReadFileText(UserFile()), 0), 1);
}

TEST_F(AchievementFileTest, TheEmptyImageChecksumsToZero) {
    const AchievementData empty = EmptyAchievementData();
    EXPECT_EQ(ComputeAchievementChecksum(empty), 0u);
    EXPECT_TRUE(VerifyAchievementChecksum(empty));
    AchievementData upper = empty;
    // 0x100 has a low byte of 0, equal to the computed sum, so a comparison of that byte alone
    // would accept it. The whole field has to match.
    upper.checksum = 0x100;
    EXPECT_FALSE(VerifyAchievementChecksum(upper));
}

// ----------------------------------------------------------------- unlocks

TEST_F(AchievementFileTest, UnlockingTwiceKeepsTheFirstTimeAndOneNotice) {
    AchievementManager::Unlock(5);
    const int64_t first = AchievementManager::GetUnlockTime(5);
    EXPECT_NE(first, 0);
    AchievementManager::Unlock(5);
    EXPECT_EQ(AchievementManager::GetUnlockTime(5), first);
    EXPECT_EQ(AchievementOverlay::QueuedIds(), std::vector<uint16_t> {5});
    // Taking the notice removes it from the queue, so the second call finds nothing.
    EXPECT_EQ(AchievementOverlay::TakeNext(), std::optional<uint16_t>(5));
    EXPECT_EQ(AchievementOverlay::TakeNext(), std::nullopt);
}

TEST_F(AchievementFileTest, TheSixteenthUnlockAddsSeventeenInTheSameCallQueuedAfterIt) {
    // The last of the sixteen need not be id 16.
    for (uint16_t order : {16, 1}) {
        SCOPED_TRACE(order);
        AchievementManager::ResetForTests();
        std::vector<uint16_t> expected;
        for (uint16_t id = 1; id <= 16; ++id) {
            // The id held back for last. With order 1 the unlocks run 2 to 16, then 1, and the
            // queue must end in 1, 17.
            if (id == order) continue;
            AchievementManager::Unlock(id);
            expected.push_back(id);
            // Checked after each of the first fifteen, so that 17 cannot come early.
            EXPECT_FALSE(AchievementManager::IsUnlocked(17));
        }
        const int64_t before = Now();
        AchievementManager::Unlock(order);
        expected.push_back(order);
        expected.push_back(17);
        EXPECT_TRUE(AchievementManager::IsUnlocked(17));
        // Both are set within one call, but the clock may tick between them, so the times need not
        // be equal.
        EXPECT_GE(AchievementManager::GetUnlockTime(17), AchievementManager::GetUnlockTime(order));
        EXPECT_GE(AchievementManager::GetUnlockTime(17), before);
        EXPECT_LE(AchievementManager::GetUnlockTime(17), Now());
        EXPECT_EQ(AchievementOverlay::QueuedIds(), expected);
        AchievementManager::Unlock(17); // held already
        EXPECT_EQ(AchievementOverlay::QueuedIds(), expected);
    }
}

TEST_F(AchievementFileTest, WithNotificationsOffNothingIsQueued) {
    Config::AchievementNotifications.SetValue(false);
    for (uint16_t id = 1; id <= 16; ++id) AchievementManager::Unlock(id);
    // The setting governs the notices alone; the unlocks, and the seventeenth that follows from
    // them, still happen.
    EXPECT_TRUE(AchievementManager::IsUnlocked(17));
    EXPECT_TRUE(AchievementOverlay::QueuedIds().empty());
    // Switching them on later brings nothing back.
    Config::AchievementNotifications.SetValue(true);
    // Id 3 is held already, so unlocking it again makes no notice even with the setting on.
    AchievementManager::Unlock(3);
    EXPECT_TRUE(AchievementOverlay::QueuedIds().empty());
}

TEST_F(AchievementFileTest, IdsOutsideOneToSeventeenAreIgnored) {
    // The values just outside the range, and the largest an id can be. By the id - 1 rule, 0 would
    // land at record -1 and 18 at record 17, one past the last.
    for (uint16_t id : {0, 18, 65535}) {
        SCOPED_TRACE(id);
        AchievementManager::Unlock(id);
        const AchievementData data = AchievementManager::GetData();
        const AchievementData empty = EmptyAchievementData();
        // Compares the whole image, so a stray write to a time, a reserved byte or the header
        // would show as well.
        EXPECT_EQ(std::memcmp(&data, &empty, sizeof data), 0);
        EXPECT_TRUE(AchievementOverlay::QueuedIds().empty());
        // Matters most for 0, the id that all seventeen empty records hold.
        EXPECT_FALSE(AchievementManager::IsUnlocked(id));
    }
}
