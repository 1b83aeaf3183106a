// Achievements in the real executable (validation on, a window on an X
// server of its own): a first run of the demo leaves an empty achievement
// data file beside its save; a run of the demo written with --unlock 1,...,16
// meets each condition once through the game routines where the game
// detects it, and the player then finds in the user folder's
// save/CorvaneAchievementData.bin ids 1 to 17, each in its own record, with
// times within the run and a checksum an independent reader accepts. With
// that file damaged, a rerun refuses to save ("Achievement data will not be
// saved in this session!") and leaves it byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "validated_demo_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kAllDetected = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
constexpr const char* kWindow = "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n";

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An independent reader of the file: whether it is a valid image (size,
// magic, version 0 or 1, the XOR of bytes 12-283 in the checksum word).
bool ValidImage(const std::string& bytes) {
    if (bytes.size() != 284 || bytes.compare(0, 4, "TWK ") != 0) return false;
    uint32_t version = 0, checksum = 0;
    std::memcpy(&version, bytes.data() + 4, 4);
    std::memcpy(&checksum, bytes.data() + 8, 4);
    uint8_t sum = 0;
    for (size_t i = 12; i < bytes.size(); ++i) sum ^= static_cast<uint8_t>(bytes[i]);
    return version <= 1 && checksum == sum;
}

struct Record {
    uint16_t id;
    int64_t time;
};
Record RecordAt(const std::string& bytes, int index) {
    Record r {};
    std::memcpy(&r.id, bytes.data() + 12 + 16 * index, 2);
    std::memcpy(&r.time, bytes.data() + 12 + 16 * index + 2, 8);
    return r;
}

// Writes the demo (with `options`) and runs tarnwick on it to its end.
ChildResult RunDemo(const fs::path& dir, const std::vector<std::string>& options) {
    ChildOptions run = PrepareValidatedRun(dir, "20", kWindow, options);
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, run);
    return FinishValidatedRun(game);
}

} // namespace

class AchievementsRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    }
};

TEST_F(AchievementsRun, UnlocksAreOnDiskWithSeventeenAndADamagedFileIsLeftAlone) {
    TempDir dir {"tw-achievements"};
    const fs::path file = dir.path() / "data" / "Tarnwick" / "save" / "CorvaneAchievementData.bin";

    // The first run: an empty, valid file beside the save.
    ChildResult first = RunDemo(dir.path(), {});
    const std::string empty = ReadFileText(file);
    ASSERT_TRUE(ValidImage(empty)) << first.out;
    EXPECT_EQ(empty.substr(12), std::string(272, '\0'));
    EXPECT_NE(first.out.find("[*] Saving achievements..."), std::string::npos) << first.out;

    // The run that meets all sixteen conditions.
    const int64_t before = Now();
    ChildResult unlocking = RunDemo(dir.path(), {"--unlock", kAllDetected});
    const int64_t after = Now();
    EXPECT_NE(unlocking.out.find("[Demo] Achievement conditions met: 16"), std::string::npos) << unlocking.out;
    EXPECT_EQ(unlocking.out.find("Failed to write achievement data."), std::string::npos) << unlocking.out;
    const std::string bytes = ReadFileText(file);
    ASSERT_TRUE(ValidImage(bytes)) << unlocking.out;
    EXPECT_EQ(bytes.substr(4, 4), std::string("\1\0\0\0", 4));
    for (int index = 0; index < 17; ++index) {
        SCOPED_TRACE(index);
        const Record r = RecordAt(bytes, index);
        EXPECT_EQ(r.id, index + 1);
        EXPECT_GE(r.time, before);
        EXPECT_LE(r.time, after);
        EXPECT_EQ(bytes.substr(12 + 16 * index + 10, 6), std::string(6, '\0'));
    }
    EXPECT_GE(RecordAt(bytes, 16).time, RecordAt(bytes, 15).time);

    // Damaged: a rerun reads nothing from it and never writes it.
    std::string damaged = bytes;
    damaged[283] ^= 0x01;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << damaged;
    }
    ChildResult refused = RunDemo(dir.path(), {"--unlock", "3,7"});
    EXPECT_NE(refused.out.find("[*] Achievement data will not be saved in this session!"), std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.out.find("[*] Saving achievements..."), std::string::npos) << refused.out;
    EXPECT_EQ(ReadFileText(file), damaged);
}
