/*
 * Checks the steps taken as the program starts: limiting and rounding settings, timing the update
 * check, locking the user folder, writing settings into guest memory, finding a font and loading
 * the game's executable. The tests feed these steps through Config values or files in temporary
 * folders, then read the result from guest memory, a global or the log text that CaptureLog
 * returns. Guest memory, Config, PauseOverlayFont and the guest lookup table belong to the
 * process, so what one test leaves there is seen by the next test run in the same process. Several
 * tests therefore set or clear such a value before relying on it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include <imgui.h>

#include "app/executable_preload.h"
#include "app/instance_lock.h"
#include "app/startup.h"
#include "base/folders.h"
#include "config/config.h"
#include "guest/demo_layout.h"
#include "patches/startup_patches.h"
#include "runtime/guest_memory.h"
#include "runtime/xbe_format.h"
#include "support/log_capture.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "xbe_writer.h"

namespace fs = std::filesystem;

namespace {

// The static makes the reservation happen once per process, on the first call; later calls reuse
// its outcome. Callers assert on the null result, because every guest address they use is an
// offset from this base.
uint8_t* Guest() {
    static bool reserved = ReserveGuestMemory();
    return reserved ? GuestMemoryBase : nullptr;
}

TEST(StartupSteps, PlayerCountClampedToTwoToFour) {
    // The input is unsigned, so 0xFFFFFFFF counts as a huge number and gives 4; read as -1 it
    // would wrongly give 2.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {7, 4}, {0xFFFFFFFF, 4}};
    for (auto [in, out] : cases) EXPECT_EQ(ClampMpPlayerCount(in), out) << in;
}

TEST(StartupSteps, BloomIntensityRounding) {
    // Values are rounded to hundredths and held within 0 to 1: 0.0149 falls to 0.01, 0.005 rises
    // to 0.01, 1.5 stops at 1 and -0.3 at 0.
    const std::pair<float, float> cases[] = {{0.004f, 0.0f},  {0.126f, 0.13f},  {1.5f, 1.0f},  {0.7f, 0.7f},
                                             {0.005f, 0.01f}, {0.0149f, 0.01f}, {-0.3f, 0.0f}, {1.0f, 1.0f}};
    for (auto [in, out] : cases) EXPECT_FLOAT_EQ(RoundBloomIntensity(in), out) << in;
}

TEST(StartupSteps, UpdateCheckDueAfterMoreThanADay) {
    // Exactly 86,400 seconds, one day, is not yet enough; one second more is.
    EXPECT_FALSE(UpdateCheckDue(true, 1'000'000, 1'000'000 + 86'400));
    EXPECT_TRUE(UpdateCheckDue(true, 1'000'000, 1'000'000 + 86'401));
    EXPECT_FALSE(UpdateCheckDue(false, 1'000'000, 1'000'000 + 900'000));
    EXPECT_TRUE(UpdateCheckDue(Config::CheckForUpdates.Value, Config::LastChecked.Value, 86'401)); // defaults
}

// LastChecked is the player's to edit: values at the ends of its range, or
// ahead of the clock, never hold the check off for good, and the test cannot
// overflow.
TEST(StartupSteps, UpdateCheckDueForAnyLastChecked) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    const int64_t now = 1'700'000'000;
    // What counts is the distance between the two times in either direction: a last check 86,400
    // seconds ahead of the clock is not due, 86,401 ahead is. Pairs such as kMax with kMin lie
    // further apart than int64_t can hold, so a plain signed subtraction would overflow.
    const struct {
        int64_t lastChecked, now;
        bool due;
    } cases[] = {
        {kMin, now, true},          {kMin + 1, now, true}, {kMax, now, true},          {kMax, kMin, true},
        {kMin, kMax, true},         {now, now, false},     {now + 86'400, now, false}, {now + 86'401, now, true},
        {now - 86'400, now, false}, {kMax, kMax, false},   {kMin, kMin, false},        {0, kMin, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateCheckDue(true, c.lastChecked, c.now), c.due) << c.lastChecked << " " << c.now;
    EXPECT_FALSE(UpdateCheckDue(false, kMin, now));
}

// A bloom intensity of nan or inf in the file (which the file may hold) is
// worked out as the default, not written into the game as nan.
TEST(StartupSteps, NonFiniteBloomIntensityActsAsTheDefault) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    for (float value : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()}) {
        Config::BloomIntensity.Value = value;
        StoreBloomIntensity(base);
        EXPECT_FLOAT_EQ(Config::BloomIntensity.Value, 0.7f) << value;
        // The config value and the guest copy are checked separately, since the step must correct
        // both. A nan left in either would fail, as nan compares equal to nothing.
        EXPECT_FLOAT_EQ(GuestLoad<float>(base, 0x52E5C4), 0.7f) << value;
    }
}

// The user folder is made and locked; a second holder waits, and gets it when
// the first lets go, or gives up after the wait.
TEST(InstanceLock, WaitsForTheOtherInstanceThenGivesUp) {
    TempDir dir("tw-instance-lock");
    const fs::path folder = dir.path() / "data" / "Tarnwick";
    os::FolderLock first, second;
    Error error;
    // A wait of zero still has to make one attempt, which succeeds on a free folder. Neither
    // "data" nor "Tarnwick" exists yet, so the call must create both levels.
    EXPECT_EQ(LockUserFolder(first, folder, std::chrono::milliseconds(0), &error), InstanceLockResult::Locked);
    EXPECT_TRUE(fs::is_directory(folder));

    // Being static, the counter can be used by the lambda without a capture. It is set to zero
    // separately because the initial value applies only once per process, not on a repeated run of
    // the test.
    static std::atomic<int> waits;
    waits = 0;
    auto countWait = [] { ++waits; };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LockUserFolder(second, folder, std::chrono::milliseconds(300), &error, countWait),
              InstanceLockResult::Busy);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // The callback runs once for a call that has to wait, not once per attempt within the 300 ms.
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(second.IsLocked());

    // The first instance ends while the second waits.
    std::thread ending([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        first.Unlock();
    });
    // The limit of 20 seconds is far above the 100 ms after which the lock is released, so a slow
    // machine does not turn this into Busy.
    EXPECT_EQ(LockUserFolder(second, folder, std::chrono::seconds(20), &error, countWait), InstanceLockResult::Locked);
    // The thread uses `first` by reference, and destroying a joinable std::thread ends the
    // program, so it must be joined before the test returns.
    ending.join();
    EXPECT_EQ(waits, 2);

    // A folder that cannot be made: the run goes on unlocked, and says why.
    std::ofstream(dir.path() / "file") << "x";
    os::FolderLock third;
    EXPECT_EQ(LockUserFolder(third, dir.path() / "file" / "Tarnwick", std::chrono::seconds(1), &error),
              InstanceLockResult::Unlocked);
    EXPECT_EQ(error.Message(),
              "cannot create the folder " + (dir.path() / "file" / "Tarnwick").string() + ": Not a directory");
}

TEST(StartupSteps, SettingsWrittenIntoTheGameImage) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    Config::BloomIntensity.Value = 0.126f;
    StoreBloomIntensity(base);
    EXPECT_FLOAT_EQ(Config::BloomIntensity.Value, 0.13f);
    EXPECT_FLOAT_EQ(GuestLoad<float>(base, 0x52E5C4), 0.13f);

    // The zeros expected next need the code settings to be off and these guest addresses to be
    // still unwritten.
    ApplyCodesToGameImage(base);
    EXPECT_EQ(GuestLoad<uint32_t>(base, 0x478EF0), 0u);
    EXPECT_EQ(GuestLoad<uint8_t>(base, 0x449DC0), 0u);

    Config::OstrelMod.Value = true;
    Config::AllPartnersCanHomingAttack.Value = true;
    ApplyCodesToGameImage(base);
    EXPECT_EQ(GuestLoad<uint32_t>(base, 0x478EF0), 0x1Bu);
    EXPECT_EQ(GuestLoad<uint32_t>(base, 0x478F90), 0x2Cu);
    // Nine entries lie 0x2C bytes apart, from 0x449DC0 to 0x449F20. The byte where a tenth would
    // begin, 0x449F4C, must stay 0, which catches a loop that runs one too far.
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(GuestLoad<uint8_t>(base, 0x449DC0 + 0x2C * k), 1u) << k;
    EXPECT_EQ(GuestLoad<uint8_t>(base, 0x449DC0 + 0x2C * 9), 0u);
    // This is the byte right after the flag of entry 7: 0x449DC0 + 7 * 0x2C = 0x449EF4, plus 1.
    EXPECT_EQ(GuestLoad<uint8_t>(base, 0x449EF5), 1u);

    // Cleared so that the 0x1B found below must come from the select mode setting alone and not
    // from the earlier call.
    GuestStore<uint32_t>(base, 0x478EF0, 0);
    Config::OstrelMod.Value = false;
    Config::AllPartnersCanHomingAttack.Value = false;
    Config::SelectModeEnableCaldrisSkorrelSlots.Value = true;
    ApplyCodesToGameImage(base);
    EXPECT_EQ(GuestLoad<uint32_t>(base, 0x478EF0), 0x1Bu);
}

TEST(StartupSteps, PatchCriticalSectionsResetToFree) {
    for (GuestCriticalSection& cs : PatchCriticalSections) {
        // The non-zero fill makes a field that the reset skips show up as 0x5A bytes.
        std::memset(&cs, 0x5A, sizeof cs);
    }
    ResetPatchCriticalSections();
    for (const GuestCriticalSection& cs : PatchCriticalSections) {
        EXPECT_EQ(cs.header[0], 0x5A); // only byte 1 of the header is reset
        EXPECT_EQ(cs.header[1], 0);
        EXPECT_EQ(cs.lockCount, -1);
        EXPECT_EQ(cs.recursionCount, 0);
        EXPECT_EQ(cs.owningThread, 0u);
    }
}

TEST(StartupSteps, AltGameplayDataIsWrittenOnlyWhenAskedFor) {
    uint8_t* base = Guest();
    ASSERT_NE(base, nullptr);
    // A marker value: it must survive the call with the setting off and be replaced with the
    // setting on.
    GuestStore<float>(base, 0x448414, 1.0f);
    Config::OstrelMod.Value = false;
    EXPECT_EQ(CaptureLog([] { ApplyAltGameplayData(); }), "");
    EXPECT_EQ(GuestLoad<float>(base, 0x448414), 1.0f);
    Config::OstrelMod.Value = true;
    EXPECT_EQ(CaptureLog([] { ApplyAltGameplayData(); }), ""); // no longer told that the data is missing
    EXPECT_EQ(GuestLoad<float>(base, 0x448414), 25.0f);
    // Switched off again so that later tests in this process do not inherit it.
    Config::OstrelMod.Value = false;
}

TEST(StartupSteps, PauseOverlayFontFromTheFontAtlas) {
    PauseOverlayFont = nullptr;
    // Without an ImGui context there is no atlas to search, so the call must return before it
    // touches ImGui's state.
    FindPauseOverlayFont(); // no UI yet
    EXPECT_EQ(PauseOverlayFont, nullptr);

    ImGui::CreateContext();
    // A null name keeps ImGui from writing its settings file into the working folder.
    ImGui::GetIO().IniFilename = nullptr;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->AddFontDefault();
    FindPauseOverlayFont(); // not in the atlas, no such file here
    EXPECT_EQ(PauseOverlayFont, nullptr);

    ImFontConfig config;
    // ImGui names a font loaded from a file by its file name and pixel size, so a default font
    // given this name passes for the real one.
    std::snprintf(config.Name, sizeof config.Name, "%s", "DFPZongYiW5-B5.ttc, 18px");
    ImFont* font = atlas->AddFontDefault(&config);
    FindPauseOverlayFont();
    EXPECT_EQ(PauseOverlayFont, font);
    ImGui::DestroyContext();
}

// Not in the atlas: a file of that name in the working folder is loaded; a
// FIFO there is refused without waiting for a writer.
TEST(StartupSteps, PauseOverlayFontFromAFileThatIsAFile) {
    // The previous context takes its fonts with it when destroyed, so a pointer kept from another
    // test would be stale here.
    PauseOverlayFont = nullptr;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().Fonts->AddFontDefault();
    TempDir dir("tw-pause-font");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    ASSERT_EQ(mkfifo("DFPZongYiW5-B5.ttc", 0644), 0);
    std::string log;
    {
        // Opening a FIFO for reading normally blocks until a writer appears, so a mistake here
        // would hang instead of failing. The guard covers just this call.
        special_files::HangGuard guard(30);
        log = CaptureLog([] { FindPauseOverlayFont(); });
    }
    EXPECT_EQ(PauseOverlayFont, nullptr);
    EXPECT_EQ(log, "[*] The pause menu's font is not used: DFPZongYiW5-B5.ttc: not a regular file (a FIFO)\n");
    // fs::copy_file reports an error when the target exists, so the FIFO has to go first.
    fs::remove("DFPZongYiW5-B5.ttc");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DFPZongYiW5-B5.ttc");
    FindPauseOverlayFont();
    // The working folder is process-wide; it is put back before the assertion below, which can
    // leave the test early.
    fs::current_path(previous);
    ASSERT_NE(PauseOverlayFont, nullptr);
    EXPECT_TRUE(ImGui::GetIO().Fonts->Build()); // the file's bytes are a usable font
    EXPECT_FLOAT_EQ(PauseOverlayFont->FontSize, 18.0f);
    ImGui::DestroyContext();
}

TEST(StartupSteps, InstallCheckProgressLogsEachTenth) {
    std::string log = CaptureLog([] {
        // One object takes all the calls because it must remember the last tenth it logged. 0.01
        // and 0.09 add nothing to 0%, 0.15 nothing to 10%, and the jump to 0.55 logs 50% without
        // the tenths between.
        InstallCheckProgress progress;
        for (float p : {0.0f, 0.01f, 0.09f, 0.1f, 0.15f, 0.55f, 0.99f, 1.0f}) progress(Installer::Progress {p, "x"});
    });
    EXPECT_EQ(log, "[*] Checking files: 0%\n[*] Checking files: 10%\n[*] Checking files: 50%\n"
                   "[*] Checking files: 90%\n[*] Checking files: 100%\n");
}

class LoadGameExecutableTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Guest(), nullptr);
        // The process id keeps test processes running side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("tw_load_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before its path is returned.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return dir / name;
    }
    fs::path dir;
};

TEST_F(LoadGameExecutableTest, UnusableFilesGiveEntryZeroWithTheReason) {
    // Starts at 1 so that the 0 checked below can only come from the call.
    uint32_t entry = 1;
    std::string log = CaptureLog([&] { entry = LoadGameExecutable(dir / "absent.xbe"); });
    EXPECT_EQ(entry, 0u);
    EXPECT_EQ(log, "[LoadXbe] " + (dir / "absent.xbe").string() +
                       ": No such file or directory.\n"
                       "[*] Failed to load XBE file, please make sure game files are present.\n");

    log = CaptureLog([&] { entry = LoadGameExecutable(Write("empty.xbe", {})); });
    EXPECT_EQ(entry, 0u);
    EXPECT_EQ(log, "[*] Failed to load XBE file, please make sure game files are present.\n");

    std::vector<uint8_t> xbe = WriteXbe(MakeDemoXbeSpec({demo::kConfigMagic, 1, 60, 1, 0}));
    // Keeps only the first 512 bytes, so the start of the image is present but the data after it
    // is cut off.
    xbe.resize(0x200);
    log = CaptureLog([&] { entry = LoadGameExecutable(Write("short.xbe", xbe)); });
    EXPECT_EQ(entry, 0u);
    EXPECT_NE(log.find("[LoadXbe] "), std::string::npos) << log;
    EXPECT_NE(log.find("truncated"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to load XBE file"), std::string::npos) << log;
}

void EntryStub(X86Context&, uint8_t*) {
}

TEST_F(LoadGameExecutableTest, EntryNeedsGameCode) {
    fs::path path = Write("default.xbe", WriteXbe(MakeDemoXbeSpec({demo::kConfigMagic, 1, 60, 1, 0})));
    uint32_t entry = 1;
    // The file itself is sound; the load is refused because the lookup table has no function for
    // its entry address. Filling the table below makes the same file load.
    std::string log = CaptureLog([&] { entry = LoadGameExecutable(path); });
    EXPECT_EQ(entry, 0u);
    EXPECT_NE(log.find("where this build has no game code"), std::string::npos) << log;

    const GuestFunctionRow table[] = {{demo::kStartupRoutine, &EntryStub}, {0, nullptr}};
    FillGuestLookupTable(table);
    EXPECT_EQ(LoadGameExecutable(path), demo::kStartupRoutine);
    EXPECT_EQ(GuestLoad<uint32_t>(GuestMemoryBase, demo::kBaseAddress), xbe::kMagic);
}

TEST(ExecutablePreload, MapsAndLocksTheExecutableOrLogsWhy) {
    PreloadRecord record;
    std::string log = CaptureLog([&] { PreloadExecutable(record); });
    // Either outcome passes, since the system's limit on locked memory decides whether the lock
    // succeeds.
    if (record.locked) {
        EXPECT_TRUE(log.empty()) << log;
        EXPECT_EQ(record.view.size, fs::file_size(GetExecutablePath()));
        ASSERT_NE(record.view.data, nullptr);
        // The literal is split because a hex escape takes in every hex digit that follows: in
        // "\x7FELF" the E would become part of the escape.
        EXPECT_EQ(std::memcmp(record.view.data,
                              "\x7F"
                              "ELF",
                              4),
                  0);
        ReleaseExecutablePreload(record);
        EXPECT_EQ(record.view.data, nullptr);
        EXPECT_EQ(record.view.fd, -1);
    } else {
        // Refused by the locked-memory limit: logged, and nothing stays open.
        EXPECT_NE(log.find("[PreloadExecutable] Failed to"), std::string::npos) << log;
        EXPECT_EQ(record.view.data, nullptr);
        EXPECT_EQ(record.view.fd, -1);
    }
}

} // namespace
