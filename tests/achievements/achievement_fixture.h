// What the achievement tests share: the guest file fixture (a fresh working
// folder with the user folder inside, no mods), the demo's save routines in
// the lookup table as the game's, the save follower installed, the
// achievement state empty, and helpers that build and check data files
// without the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "../kernel/guest_files_fixture.h"
#include "achievements/achievement_manager.h"
#include "achievements/achievement_ui.h"
#include "config/config.h"
#include "guest/demo_layout.h"
#include "kernel/guest_file.h"
#include "kernel/kernel_object.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "support/file_text.h"

namespace achievement_test {

constexpr size_t kFileSize = 284;

// The file as a player's program would have written it: magic, `version`,
// the records given as {index, id, time}, and the XOR checksum, computed
// here byte by byte.
struct RecordBytes {
    int index;
    uint16_t id;
    int64_t time;
};
inline std::string MakeFile(std::initializer_list<RecordBytes> records, uint32_t version = 1) {
    std::string bytes(kFileSize, '\0');
    std::memcpy(bytes.data(), "TWK ", 4);
    std::memcpy(bytes.data() + 4, &version, 4);
    for (const RecordBytes& r : records) {
        std::memcpy(bytes.data() + 12 + 16 * r.index, &r.id, 2);
        std::memcpy(bytes.data() + 12 + 16 * r.index + 2, &r.time, 8);
    }
    uint8_t sum = 0;
    for (size_t i = 12; i < kFileSize; ++i) sum ^= static_cast<uint8_t>(bytes[i]);
    bytes[8] = static_cast<char>(sum);
    bytes[9] = bytes[10] = bytes[11] = 0;
    return bytes;
}

// Reads the u16 id and i64 time of record `index` from file bytes.
inline uint16_t IdAt(const std::string& bytes, int index) {
    uint16_t id = 0;
    if (bytes.size() < kFileSize) return 0;
    std::memcpy(&id, bytes.data() + 12 + 16 * index, 2);
    return id;
}
inline int64_t TimeAt(const std::string& bytes, int index) {
    int64_t time = 0;
    if (bytes.size() < kFileSize) return 0;
    std::memcpy(&time, bytes.data() + 12 + 16 * index + 2, 8);
    return time;
}

// An independent reader's verdict on file bytes: the load status a file of
// exactly these bytes must give (0 to 5).
inline int ExpectedStatus(const std::string& bytes) {
    if (bytes.size() != kFileSize) return 2;
    if (bytes.compare(0, 4, "TWK ") != 0) return 3;
    const uint32_t version = static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8 |
                             static_cast<uint8_t>(bytes[6]) << 16 | uint32_t(static_cast<uint8_t>(bytes[7])) << 24;
    if (version > 1) return 4;
    uint32_t sum = 0;
    for (size_t i = 12; i < kFileSize; ++i) sum ^= static_cast<uint8_t>(bytes[i]);
    const uint32_t stored = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8 |
                            static_cast<uint8_t>(bytes[10]) << 16 | uint32_t(static_cast<uint8_t>(bytes[11])) << 24;
    return stored == sum ? 0 : 5;
}

// The lines of the achievement log ("[*] ...") in `log`, without the rest.
inline std::string AchievementLines(const std::string& log) {
    std::string lines;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        if (log.compare(at, 4, "[*] ") == 0) lines += log.substr(at, end - at);
        at = end;
    }
    return lines;
}

} // namespace achievement_test

class AchievementFileTest : public GuestFilesTest {
protected:
    void SetUp() override {
        GuestFilesTest::SetUp();
        // The demo's save routines stand for the game's; they reach the file
        // entries through the lookup table, as translated code does.
        const GuestFunctionRow table[] = {{demo::kReadFileRoutine, &XapiReadFile},
                                          {demo::kWriteFileRoutine, &XapiWriteFile},
                                          {demo::kCreateFileRoutine, &XapiCreateFileA},
                                          {demo::kPrepareSaveDirectoryRoutine, &PrepareSaveDirectoryHook},
                                          {demo::kSlotNtClose, &GuestStdcall<&NtClose>},
                                          {0, nullptr}};
        FillGuestLookupTable(table);
        // The game makes its save folder before it first touches its save.
        std::filesystem::create_directories("user/save");
        AchievementManager::ResetForTests();
        AchievementManager::Install();
        notifications = Config::AchievementNotifications.Value;
        Config::AchievementNotifications.SetValue(true);
    }
    void TearDown() override {
        SetSaveFollower(nullptr);
        AchievementManager::ResetForTests();
        Config::AchievementNotifications.SetValue(notifications);
        GuestFilesTest::TearDown();
    }

    // The user folder's data file.
    static std::filesystem::path UserFile() { return "user/save/CorvaneAchievementData.bin"; }

    // The game's save read and write, as the hooks run them.
    void GameReadsSave() { CallCdecl(ReadSaveHook, {}); }
    void GameWritesSave() { CallCdecl(WriteSaveHook, {}); }

    bool notifications = true;
};
