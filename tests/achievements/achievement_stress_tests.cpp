// The achievement data file under pressure: thousands of mutated files
// against an independent reader, a saving child killed at random points,
// and threads unlocking and saving against a loader and a UI-frame reader.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "achievement_fixture.h"
#include "os/os.h"

namespace fs = std::filesystem;
using namespace achievement_test;

namespace {

// A file of random records (ids of any value, duplicates among them), a
// version of 0 to 3 and a correct checksum.
std::string RandomValidLookingFile(std::mt19937& rng) {
    std::string bytes(kFileSize, '\0');
    std::memcpy(bytes.data(), "TWK ", 4);
    const uint32_t version = rng() % 4;
    std::memcpy(bytes.data() + 4, &version, 4);
    for (int r = 0; r < 17; ++r) {
        const uint32_t pick = rng() % 5;
        uint16_t id = 0;
        if (pick == 1) id = static_cast<uint16_t>(r + 1);           // where it belongs
        else if (pick == 2) id = static_cast<uint16_t>(rng() % 18); // another record's id
        else if (pick == 3) id = static_cast<uint16_t>(rng());      // a foreign id
        std::memcpy(bytes.data() + 12 + 16 * r, &id, 2);
        const int64_t time = static_cast<int64_t>(rng()) << (rng() % 32);
        std::memcpy(bytes.data() + 12 + 16 * r + 2, &time, 8);
        if (rng() % 8 == 0) bytes[12 + 16 * r + 10 + rng() % 6] = static_cast<char>(rng());
    }
    uint8_t sum = 0;
    for (size_t i = 12; i < kFileSize; ++i) sum ^= static_cast<uint8_t>(bytes[i]);
    bytes[8] = static_cast<char>(sum);
    return bytes;
}

std::string Mutate(std::string bytes, std::mt19937& rng) {
    switch (rng() % 6) {
    case 0: bytes.resize(rng() % kFileSize); break;                       // truncated
    case 1: bytes.append(1 + rng() % 8, static_cast<char>(rng())); break; // grown
    case 2:                                                               // bits flipped anywhere
        for (uint32_t n = 1 + rng() % 3; n > 0; --n) bytes[rng() % bytes.size()] ^= static_cast<char>(1 << rng() % 8);
        break;
    case 3: bytes[8 + rng() % 4] ^= static_cast<char>(1 << rng() % 8); break; // the checksum word
    case 4: bytes[rng() % 4] = static_cast<char>(rng()); break;               // the magic
    default: break;                                                           // left valid-looking
    }
    return bytes;
}

} // namespace

TEST_F(AchievementFileTest, MutatedFilesGiveTheIndependentReadersStatusAndAnswers) {
    fs::create_directories("user/save");
    std::mt19937 rng(0x5EED);
    int valid = 0, damaged = 0;
    for (int i = 0; i < 2500; ++i) {
        const std::string bytes = Mutate(RandomValidLookingFile(rng), rng);
        WriteFile(UserFile(), bytes);
        const int expected = ExpectedStatus(bytes);
        CaptureLog([&] { GameReadsSave(); });
        ASSERT_EQ(static_cast<int>(AchievementManager::GetLoadStatus()), expected) << "file " << i;
        ASSERT_EQ(ReadFileText(UserFile()), bytes) << "file " << i; // a read never writes
        (expected == 0 ? valid : damaged)++;
        // The answers follow the stored ids (nothing at all from a damaged file).
        for (uint16_t id : {uint16_t(0), uint16_t(1), uint16_t(9), uint16_t(17), uint16_t(18), uint16_t(rng() % 18),
                            uint16_t(rng())}) {
            bool held = false;
            int64_t time = 0;
            if (expected == 0) {
                for (int r = 16; r >= 0; --r) {
                    if (IdAt(bytes, r) != id) continue;
                    held = id != 0;
                    time = TimeAt(bytes, r);
                }
            }
            ASSERT_EQ(AchievementManager::IsUnlocked(id), held) << "file " << i << " id " << id;
            ASSERT_EQ(AchievementManager::GetUnlockTime(id), time) << "file " << i << " id " << id;
        }
        // The file changes only when it was valid.
        const uint16_t unlock = static_cast<uint16_t>(1 + rng() % 17);
        CaptureLog([&] { AchievementManager::UnlockAndSave(unlock); });
        const std::string after = ReadFileText(UserFile());
        if (expected != 0) {
            ASSERT_EQ(after, bytes) << "file " << i;
        } else {
            ASSERT_EQ(ExpectedStatus(after), 0) << "file " << i;
            ASSERT_EQ(after.substr(4, 4), bytes.substr(4, 4)) << "file " << i; // the version as read
        }
    }
    // Both kinds were well represented.
    EXPECT_GT(valid, 150);
    EXPECT_GT(damaged, 1000);
}

TEST_F(AchievementFileTest, ASavingChildKilledAtRandomPointsAlwaysLeavesAValidImage) {
    fs::create_directories("user/save");
    WriteFile(UserFile(), MakeFile({}));
    std::mt19937 rng(42);
    std::vector<std::string> seen;
    for (int run = 0; run < 200; ++run) {
        const std::string before = ReadFileText(UserFile());
        fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Saves images that differ every time, as fast as it can.
            std::mt19937 childRng(static_cast<uint32_t>(run));
            for (;;) {
                AchievementManager::ResetForTests();
                for (uint16_t id = 1; id <= 16; ++id)
                    if (childRng() % 2) AchievementManager::Unlock(id);
                AchievementManager::Save(true);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 60000));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string after = ReadFileText(UserFile());
        ASSERT_EQ(ExpectedStatus(after), 0) << "run " << run;
        if (after != before) seen.push_back(after);
        // What a killed save leaves beside the file goes with the next start.
        os::RemoveLeftoverReplacementFiles("user/save");
    }
    // The child got its saves in often enough for the kills to land among them.
    EXPECT_GT(seen.size(), 50u);
}

TEST_F(AchievementFileTest, EightThreadsUnlockingAndSavingAgainstALoaderHoldSeventeenOnce) {
    fs::create_directories("user/save");
    std::atomic<bool> stop {false};
    std::vector<uint16_t> shown;
    std::thread loader([&] {
        while (!stop.load()) {
            if (AchievementManager::Load()) AchievementManager::Save(false);
        }
    });
    std::thread ui([&] {
        while (!stop.load()) {
            if (auto id = AchievementOverlay::TakeNext()) shown.push_back(*id);
        }
    });
    std::vector<std::thread> unlockers;
    CaptureLog([&] {
        for (uint16_t t = 0; t < 8; ++t) {
            unlockers.emplace_back([t] {
                for (int round = 0; round < 20; ++round) {
                    AchievementManager::UnlockAndSave(static_cast<uint16_t>(2 * t + 1));
                    AchievementManager::UnlockAndSave(static_cast<uint16_t>(2 * t + 2));
                    AchievementManager::IsUnlocked(17);
                }
            });
        }
        for (std::thread& t : unlockers) t.join();
        stop = true;
        loader.join();
        ui.join();
    });
    while (auto id = AchievementOverlay::TakeNext()) shown.push_back(*id);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 17), 1);
    for (uint16_t id = 1; id <= 16; ++id) EXPECT_EQ(std::count(shown.begin(), shown.end(), id), 1) << id;
    EXPECT_EQ(shown.back(), 17);
    const std::string file = ReadFileText(UserFile());
    ASSERT_EQ(ExpectedStatus(file), 0);
    for (int r = 0; r < 17; ++r) EXPECT_EQ(IdAt(file, r), r + 1);
}
