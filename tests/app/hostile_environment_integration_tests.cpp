// The real tarnwick executable, with graphics validation on, when what lies
// around it is hostile: the pipeline cache file and its new file as links,
// FIFOs, huge or key-bomb files and damaged keys; a session bus that never
// answers at start or freezes mid-run, or many players that never answer;
// damaged system fonts (bind-mounted over Debian's in a private mount
// namespace); a window stretched past the device's limits; settings that are
// not numbers or impossible sizes; an audio device that cannot open; a
// memory limit the graphics device does not fit in; and SIGHUP, SIGUSR1 or
// SIGTERM at loading, mid-frame and in the quit prompt.
// Each run ends as expected, leaves the save and config.toml whole, draws
// without a validation message and says what happened in one line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "../audio/mpris_test_support.h"
#include "d3d/static_pipeline_keys.h"
#include "gpu/translate/pipeline_cache_file.h"
#include "support/count_occurrences.h"
#include "support/eventually.h"
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kWindowed =
    "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n";

// The demo's save record: magic "TWSV", runs, frames of the last run, check word.
constexpr uint32_t kSaveMagic = 0x56535754;
constexpr uint32_t kRunsBefore = 3;

std::string SaveRecord(uint32_t runs, uint32_t frames) {
    const uint32_t words[4] = {kSaveMagic, runs, frames, kSaveMagic + runs + frames};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

// The runs the save at `path` records, or -1 when it is not a valid record.
int64_t SavedRuns(const fs::path& path) {
    const std::string bytes = ReadFileText(path);
    uint32_t words[4] = {};
    if (bytes.size() != sizeof words) return -1;
    std::memcpy(words, bytes.data(), sizeof words);
    if (words[0] != kSaveMagic || words[3] != words[0] + words[1] + words[2]) return -1;
    return words[1];
}

bool WaitForLine(const ChildProcess& game, const std::string& line) {
    return WaitFor([&] { return game.Output().find(line) != std::string::npos; }, kProgramRunLimit);
}

// A game folder with a demo of `frames` frames, a save of kRunsBefore runs and
// a config.toml of `video`; the options of a validated run on them.
struct HostileRun {
    TempDir dir {"tw-hostile"};
    ChildOptions options;

    HostileRun(const char* frames, const std::string& video, const std::vector<std::string>& demoOptions = {}) {
        options = PrepareValidatedRun(dir.path(), frames, video, demoOptions);
        options.env["SDL_AUDIODRIVER"] = "dummy";
        fs::create_directories(User() / "save");
        std::ofstream(Save(), std::ios::binary) << SaveRecord(kRunsBefore, 60);
    }
    fs::path User() const { return dir.path() / "data" / "Tarnwick"; }
    fs::path Save() const { return User() / "save" / "Save.dat"; }
    fs::path Config() const { return User() / "config.toml"; }
    fs::path Cache() const { return User() / "cache" / "pipeline_cache.bin"; }
    std::unique_ptr<ChildProcess> Start(std::vector<std::string> prefix = {}) const {
        prefix.push_back(BinPath("tarnwick"));
        prefix.push_back("--use-cwd");
        return std::make_unique<ChildProcess>(prefix, options);
    }
};

// What every run of this file leaves: no validation message, the settings
// written whole by the exit (the file held only [Video] before), the cache
// saved, and the save a valid record of `runs`.
void ExpectExitSaves(const HostileRun& run, const ChildResult& r, int64_t runs) {
    EXPECT_FALSE(r.timedOut) << r.StallReport();
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_NE(ReadFileText(run.Config()).find("MasterVolume"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[*] PipelineCache: Saved "), std::string::npos) << r.out;
    EXPECT_EQ(SavedRuns(run.Save()), runs) << r.out;
}

// The picture once it is steady, then the run ended with SIGTERM.
ChildResult SteadyPictureThenEnd(const HostileRun& run, ChildProcess& game, x11::WindowId window, Screenshot& shot) {
    shot = SteadyScreenshot(window, run.dir.path() / "frame.ppm", TakeScreenshot(window, run.dir.path() / "frame.ppm"));
    ::kill(game.Pid(), SIGTERM);
    return game.Wait(kProgramRunLimit);
}

bool HasDisplay() {
    return std::getenv("DISPLAY") != nullptr;
}

// ------------------------------------------------------ the pipeline cache

enum class CacheHazard {
    LinkAtTemporary, // the cache's temporary name links to the save
    LinkAtCache,     // the cache links to a file outside the program's folders
    FifoAtCache,
    FifoAtTemporary,
    Huge,    // a sparse file of 100 GiB
    TooMany, // a header that claims more keys than a cache keeps
    KeyBomb, // 4,000 copies of one key
    BadKeys, // keys that pass the range checks of old but cannot be built
};

struct CacheCase {
    CacheHazard hazard;
    const char* name;
};
void PrintTo(const CacheCase& c, std::ostream* os) {
    *os << c.name;
}
constexpr CacheCase kCacheCases[] = {
    {CacheHazard::LinkAtTemporary, "LinkAtTemporary"},
    {CacheHazard::LinkAtCache, "LinkAtCache"},
    {CacheHazard::FifoAtCache, "FifoAtCache"},
    {CacheHazard::FifoAtTemporary, "FifoAtTemporary"},
    {CacheHazard::Huge, "Huge"},
    {CacheHazard::TooMany, "TooMany"},
    {CacheHazard::KeyBomb, "KeyBomb"},
    {CacheHazard::BadKeys, "BadKeys"},
};

void SetKeyStateWord(PipelineCacheKey& key, size_t stateOffset, uint32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&key) + KeyOffsetOfStateField(stateOffset), &value, sizeof value);
}

class CacheFileRun : public testing::TestWithParam<CacheCase> {};

TEST_P(CacheFileRun, EndsWithTheSaveWholeAndSaysWhy) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    HostileRun run("30", kWindowed);
    const fs::path cache = run.Cache(), temporary = cache.string() + ".tmp", outside = run.dir.path() / "outside";
    fs::create_directories(cache.parent_path());
    fs::create_directories(outside);
    const std::string victimText(64, 'x');
    std::string line;
    switch (GetParam().hazard) {
    case CacheHazard::LinkAtTemporary:
        fs::create_symlink(run.Save(), temporary);
        line = "[*] PipelineCache: No cache file found at " + cache.string() + "\n";
        break;
    case CacheHazard::LinkAtCache:
        std::ofstream(outside / "victim") << victimText;
        fs::create_symlink(outside / "victim", cache);
        line = "[*] PipelineCache: Invalid cache file (magic=78787878 ";
        break;
    case CacheHazard::FifoAtCache:
        ASSERT_EQ(mkfifo(cache.c_str(), 0600), 0);
        line = "[*] PipelineCache: Failed to open " + cache.string() + ": not a regular file (a FIFO)\n";
        break;
    case CacheHazard::FifoAtTemporary:
        ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0);
        line = "[*] PipelineCache: No cache file found at " + cache.string() + "\n";
        break;
    case CacheHazard::Huge:
        std::ofstream(cache) << "SPC1";
        fs::resize_file(cache, 100ull << 30);
        line = "[*] PipelineCache: Failed to open " + cache.string() + ": larger than " +
               std::to_string(kMaxPipelineCacheFileBytes) + " bytes\n";
        break;
    case CacheHazard::TooMany: {
        const uint32_t header[3] = {kPipelineCacheMagic, kPipelineCacheVersion, kMaxPipelineCacheEntries + 1};
        std::ofstream(cache, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header) << "body";
        line = "[*] PipelineCache: The file holds " + std::to_string(kMaxPipelineCacheEntries + 1) +
               " entries, more than the " + std::to_string(kMaxPipelineCacheEntries) +
               " a cache keeps; it is not loaded\n";
        break;
    }
    case CacheHazard::KeyBomb: {
        const std::vector<PipelineCacheKey> keys(4000, StaticPipelineKeys()[0]);
        ASSERT_TRUE(WritePipelineCacheFile(cache, keys));
        line = "[*] PipelineCache: Precompiled 0 pipelines (4000 skipped, 0 dropped)";
        break;
    }
    case CacheHazard::BadKeys: {
        std::vector<PipelineCacheKey> keys(3, StaticPipelineKeys()[0]);
        // An integer colour target under a pixel stage that writes floats.
        SetKeyStateWord(keys[0], offsetof(PipelineState, colorFormat),
                        static_cast<uint32_t>(plume::RenderFormat::R8G8B8A8_UINT));
        // An element type no vertex input format reads.
        VertexElement element = keys[1].elements[0];
        element.type = 13;
        keys[1].elements[0] = element;
        // A slot after the end element that is not empty.
        keys[2].elements[kMaxKeyedVertexElements - 1] = VertexElement {1, 4, 2, 0, 5, 0};
        ASSERT_LT(keys[2].elementCount, kMaxKeyedVertexElements);
        ASSERT_TRUE(WritePipelineCacheFile(cache, keys));
        line = "[*] PipelineCache: Precompiled 0 pipelines (0 skipped, 3 dropped)";
        break;
    }
    }

    const auto start = std::chrono::steady_clock::now();
    ChildResult r = run.Start()->Wait(kProgramRunLimit);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("[Demo] Finished after 30 frames\n"), std::string::npos);
    EXPECT_EQ(CountOccurrences(r.out, line), 1u) << line;
    ExpectExitSaves(run, r, kRunsBefore + 1);
    RecordProperty("seconds", std::to_string(seconds));

    // Whatever lay at the cache's paths: links and FIFOs beside it are left as
    // they were; what is at the cache's own path is replaced by a whole file.
    switch (GetParam().hazard) {
    case CacheHazard::LinkAtTemporary: EXPECT_TRUE(fs::is_symlink(temporary)); break;
    case CacheHazard::FifoAtTemporary: EXPECT_TRUE(fs::is_fifo(temporary)); break;
    case CacheHazard::LinkAtCache: EXPECT_EQ(ReadFileText(outside / "victim"), victimText); break;
    default: break;
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cache)));
    EXPECT_EQ(ReadFileText(cache).substr(0, 4), "SPC1");
    EXPECT_LT(fs::file_size(cache), kMaxPipelineCacheFileBytes);
    // The saved file holds each key once: a bomb is not saved back.
    const std::vector<PipelineCacheKey> saved = ReadPipelineCacheFile(cache);
    EXPECT_FALSE(saved.empty());
    EXPECT_LT(saved.size(), 4000u);
}

INSTANTIATE_TEST_SUITE_P(Hazards, CacheFileRun, testing::ValuesIn(kCacheCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys of the built-in set with a few random bytes of their elements and state
// changed (what a damaged or hostile file holds): whatever the checks let
// through is built under the validation layer, which says nothing.
class CacheKeyFuzzRun : public testing::TestWithParam<uint32_t> {};

TEST_P(CacheKeyFuzzRun, NoKeyFromAFileMakesInvalidGpuWork) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    HostileRun run("30", kWindowed);
    std::mt19937 random(GetParam());
    const std::span<const PipelineCacheKey> builtIn = StaticPipelineKeys();
    ASSERT_FALSE(builtIn.empty());
    constexpr size_t kKeys = 400;
    constexpr size_t kElementBytes =
        offsetof(PipelineCacheKey, fixedFunctionPixel) - offsetof(PipelineCacheKey, elements);
    std::vector<PipelineCacheKey> keys;
    for (size_t i = 0; i < kKeys; ++i) {
        PipelineCacheKey key = builtIn[random() % builtIn.size()];
        auto* bytes = reinterpret_cast<uint8_t*>(&key);
        for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes) {
            // Mostly the state's words (small values, as the fields hold), sometimes the elements.
            if (random() % 4 == 0) {
                const size_t at = offsetof(PipelineCacheKey, elements) + random() % kElementBytes;
                bytes[at] = static_cast<uint8_t>(random() % 2 ? random() % 20 : random());
            } else {
                const size_t at = offsetof(PipelineCacheKey, state) + (random() % (kKeyedStateBytes / 4)) * 4;
                const uint32_t value = random() % 4 ? random() % 80 : static_cast<uint32_t>(random());
                std::memcpy(bytes + at, &value, sizeof value);
            }
        }
        keys.push_back(key);
    }
    fs::create_directories(run.Cache().parent_path());
    ASSERT_TRUE(WritePipelineCacheFile(run.Cache(), keys));
    ChildResult r = run.Start()->Wait(kProgramRunLimit);
    SCOPED_TRACE(r.out.substr(0, 200000) + r.err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("[*] PipelineCache: Loading 400 entries...\n"), std::string::npos);
    // Both sides are exercised: some keys were built, some refused.
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(
        r.out, counts,
        std::regex(R"(\[\*\] PipelineCache: Precompiled (\d+) pipelines \((\d+) skipped, (\d+) dropped\))")));
    std::cout << counts[0] << "\n";
    EXPECT_GT(std::stoul(counts[1]), 0u);
    EXPECT_GT(std::stoul(counts[3]), 0u);
    EXPECT_NE(r.out.find("[Demo] Finished after 30 frames\n"), std::string::npos);
    ExpectExitSaves(run, r, kRunsBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CacheKeyFuzzRun, testing::Values(1u, 2u, 3u, 4u));

// ---------------------------------------------------------- the session bus

// A socket that takes connections into its queue and never answers one.
class SilentBus {
public:
    explicit SilentBus(const fs::path& socketPath) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, 64) == 0;
        address_ = "unix:path=" + socketPath.string();
    }
    ~SilentBus() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return ok_; }
    const std::string& Address() const { return address_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    std::string address_;
};

TEST(SessionBusRun, ABusThatNeverAnswersAtStartIsGivenUpOnce) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    HostileRun run("30", kWindowed);
    SilentBus bus(run.dir.path() / "silent.sock");
    ASSERT_TRUE(bus.ok());
    run.options.env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    ChildResult r = run.Start()->Wait(kProgramRunLimit);
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("[Demo] Finished after 30 frames\n"), std::string::npos);
    EXPECT_EQ(CountOccurrences(r.out, "[*] The session bus did not answer within 1000 ms ("), 1u);
    EXPECT_NE(r.out.find("; the program runs without it\n"), std::string::npos);
    ExpectExitSaves(run, r, kRunsBefore + 1);
}

// A bus that answered, then froze (SIGSTOP) while the poll thread asks it,
// or many players that never answer: SIGTERM still ends the run with its
// saves, within a bounded time.
enum class BusTrouble { FrozenMidRun, ManySilentPlayers };
struct BusCase {
    BusTrouble trouble;
    const char* name;
};
void PrintTo(const BusCase& c, std::ostream* os) {
    *os << c.name;
}
constexpr BusCase kBusCases[] = {{BusTrouble::FrozenMidRun, "FrozenMidRun"},
                                 {BusTrouble::ManySilentPlayers, "ManySilentPlayers"}};

class StuckBusRun : public testing::TestWithParam<BusCase> {};

TEST_P(StuckBusRun, TheExitSavesAndEndsWithoutWaitingOnTheBus) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    // The music's attenuation is what asks the media players.
    HostileRun run("100000", std::string(kWindowed) + "[Audio]\nMusicAttenuation = true\n", {"--progress", "30"});
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address().empty());
    std::vector<std::unique_ptr<FakeMediaPlayer>> players;
    const bool frozen = GetParam().trouble == BusTrouble::FrozenMidRun;
    const int count = frozen ? 1 : 60;
    for (int i = 0; i < count; ++i) {
        players.push_back(std::make_unique<FakeMediaPlayer>(bus.Address(), "player" + std::to_string(i), "Stopped",
                                                            frozen ? FakeMediaPlayer::Manner::Answer
                                                                   : FakeMediaPlayer::Manner::Silent));
        ASSERT_TRUE(players.back()->Ready());
    }
    run.options.env["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    std::unique_ptr<ChildProcess> game = run.Start();
    // The poll thread has asked every player at least once.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& player : players)
                if (player->Questions() == 0) return false;
            return true;
        },
        kProgramRunLimit))
        << game->Output();
    if (frozen) {
        ASSERT_EQ(::kill(bus.DaemonPid(), SIGSTOP), 0);
    }
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(game->Pid(), SIGTERM), 0);
    ChildResult r = game->Wait(kProgramRunLimit);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    if (frozen) ::kill(bus.DaemonPid(), SIGCONT);
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.exitCode, 0);
    ExpectExitSaves(run, r, kRunsBefore);
    // Before: for ever (frozen) or about 35 s for 100 players. Every bus step
    // now has its deadline and the exit waits for the poll thread 3 s at most.
    EXPECT_LT(seconds, 60.0);
}

INSTANTIATE_TEST_SUITE_P(Troubles, StuckBusRun, testing::ValuesIn(kBusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ fonts

bool PrivateMountsWork() {
    ProbeResult r = RunOnPipe({"/usr/bin/unshare", "-rm", "/bin/true"});
    return r.exitCode == 0;
}

struct FontCase {
    const char* name;
    const char* font; // Debian's file, bind-mounted over by a damaged copy
    const char* package;
    double keep;        // the part of the file kept
    const char* effect; // the end of the log line
};
void PrintTo(const FontCase& c, std::ostream* os) {
    *os << c.name;
}
constexpr FontCase kFontCases[] = {
    {"LatinCutInHalf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "fonts-dejavu-core", 0.5,
     "; the UI uses ImGui's built-in Latin font\n"},
    {"LatinCutToItsStart", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core", 0.002,
     "; the UI uses ImGui's built-in Latin font\n"},
    {"JapaneseCutShort", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "fonts-noto-cjk", 0.3,
     "; Japanese text cannot be shown\n"},
};

class DamagedFontRun : public testing::TestWithParam<FontCase> {};

// The UI font atlas is made at build time and embedded: a damaged system font
// never reaches the program, which shows its own atlas (the builder's refusal
// of damaged fonts is checked in tests/ui).
TEST_P(DamagedFontRun, DoesNotReachTheProgramWhoseAtlasIsEmbedded) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    if (!PrivateMountsWork()) GTEST_SKIP() << "unshare -rm cannot make a private mount namespace here";
    const FontCase& c = GetParam();
    HostileRun run("30", kWindowed);
    const fs::path damaged = run.dir.path() / "damaged-font";
    {
        std::ifstream in(c.font, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(bytes.empty()) << c.font;
        bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * c.keep));
        std::ofstream(damaged, std::ios::binary) << bytes;
    }
    // The damaged copy over Debian's file, for this run only.
    ChildResult r = run.Start({"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                               "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh", damaged.string(), c.font})
                        ->Wait(kProgramRunLimit);
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("[Demo] Finished after 30 frames\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Cannot use the font"), std::string::npos);
    EXPECT_EQ(CountOccurrences(r.out, "[LoadEmbeddedFontAtlas] Loaded the UI font atlas: "), 1u);
    ExpectExitSaves(run, r, kRunsBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(Fonts, DamagedFontRun, testing::ValuesIn(kFontCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------- settings and devices

struct SettingCase {
    const char* name;
    std::string config; // after kWindowed's lines, or in their place
    std::map<std::string, std::string> env;
    std::string line; // the one line that tells it ("" where the picture shows it)
};
void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingRun : public testing::TestWithParam<SettingCase> {};

// The run ends normally and the picture is the demo's (its clear colour in the
// corner, not black), with the one line each case is told by.
TEST_P(SettingRun, RunsWithAPictureAndSaysWhatItReplaced) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    const SettingCase& c = GetParam();
    HostileRun run("100000", c.config, {"--progress", "30"});
    for (const auto& [name, value] : c.env) run.options.env[name] = value;
    std::unique_ptr<ChildProcess> game = run.Start();
    ASSERT_TRUE(WaitForLine(*game, "[Demo] Frame 30 of")) << game->Output();
    x11::WindowId window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game->Pid())) != 0; }, 60s));
    Screenshot shot;
    ChildResult r = SteadyPictureThenEnd(run, *game, window, shot);
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_GT(shot.width, 5);
    EXPECT_EQ(shot.At(5, 5), demo::kClearColour & 0xFFFFFF) << "the picture is not the demo's";
    if (!c.line.empty()) {
        EXPECT_EQ(CountOccurrences(r.out, c.line), 1u) << c.line;
    }
    ExpectExitSaves(run, r, kRunsBefore);
}

const SettingCase kSettingCases[] = {
    {"BrightnessNaN", std::string(kWindowed) + "Brightness = nan\n", {}, ""},
    {"ZeroWindowWidth",
     "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 0\nWindowHeight = 480\n",
     {},
     "[GameWindow::Init] The saved window size 0x480 is impossible; the window is 640x480 instead\n"},
    {"NegativeWindowHeight",
     "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = -5\n",
     {},
     "[GameWindow::Init] The saved window size 640x-5 is impossible; the window is 640x480 instead\n"},
    {"DiskAudioUnwritable",
     kWindowed,
     {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/nonexistent-folder/audio.raw"}},
     "[*] Failed to open the audio device: "},
    {"NoAudioDriver", kWindowed, {{"SDL_AUDIODRIVER", "no-such-driver"}}, "[*] Failed to init audio subsystem: "},
};

INSTANTIATE_TEST_SUITE_P(Settings, SettingRun, testing::ValuesIn(kSettingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Memory limits just above the game's 4 GiB of guest memory, raised in
// small steps until the graphics device comes up: on the way, a run whose
// device cannot be made for want of memory tells the player that the program
// cannot go on for want of memory, not to update the graphics drivers, and
// touches nothing of the player's. (Below the device's window the driver's
// loader fails or the driver crashes, and neither says why.) The address
// space a run takes is made steady: one malloc arena, two driver threads.
TEST(MemoryLimitRun, ADeviceWithoutMemoryEndsSayingSo) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory cannot live in a limited address space";
#endif
    constexpr uint64_t kStep = 16ull << 20;
    const std::string told = "The program cannot go on: out of memory while the graphics device was made (";
    uint32_t memoryRuns = 0;
    bool deviceUp = false;
    for (uint64_t limit = 4352ull << 20; limit <= (6ull << 30) && !deviceUp; limit += kStep) {
        SCOPED_TRACE(testing::Message() << "address space of " << (limit >> 20) << " MiB");
        HostileRun run("1", kWindowed);
        run.options.addressSpaceLimit = limit;
        run.options.env["MALLOC_ARENA_MAX"] = "1";
        run.options.env["LP_NUM_THREADS"] = "2";
        // Not a render test: with the validation layer's own memory the
        // driver crashes instead of failing.
        run.options.env.erase("TARNWICK_GPU_VALIDATION");
        ChildResult r = run.Start()->Wait(kProgramRunLimit);
        ASSERT_FALSE(r.timedOut) << r.StallReport();
        deviceUp = r.out.find("[CreateHostDevice] Swap chain: ") != std::string::npos;
        const bool noDevice =
            r.out.find("[CreateHostDevice] Neither graphics back end could make a device\n") != std::string::npos;
        if (!noDevice || r.out.find("failed: VK_ERROR_OUT_OF_") == std::string::npos) continue;
        ++memoryRuns;
        SCOPED_TRACE(r.out + r.err);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(CountOccurrences(r.out, "[*] " + told), 1u);
        EXPECT_NE(r.err.find(told), std::string::npos) << "the box's text, on standard error without a box";
        EXPECT_EQ(r.err.find("drivers"), std::string::npos);
        EXPECT_EQ(r.out.find("[Demo]"), std::string::npos);
        // The settings as the start-up's update check wrote them, whole.
        const std::string config = ReadFileText(run.Config());
        EXPECT_NE(config.find("WindowWidth = 640\nWindowHeight = 480\n"), std::string::npos) << config;
        EXPECT_NE(config.find("\n[Update]\n"), std::string::npos) << config;
        EXPECT_EQ(SavedRuns(run.Save()), kRunsBefore);
    }
    EXPECT_TRUE(deviceUp) << "no limit up to 6 GiB let the device come up";
    EXPECT_GT(memoryRuns, 0u) << "no limit made the device fail for want of memory";
}

// ------------------------------------------------------------------ signals

enum class Moment { Loading, MidFrame, QuitPrompt };
struct SignalCase {
    int signal;
    Moment moment;
    const char* name;
};
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}
constexpr SignalCase kSignalCases[] = {
    {SIGHUP, Moment::Loading, "HupAtLoading"},       {SIGHUP, Moment::MidFrame, "HupMidFrame"},
    {SIGHUP, Moment::QuitPrompt, "HupInQuitPrompt"}, {SIGUSR1, Moment::Loading, "Usr1AtLoading"},
    {SIGUSR1, Moment::MidFrame, "Usr1MidFrame"},     {SIGUSR1, Moment::QuitPrompt, "Usr1InQuitPrompt"},
    {SIGTERM, Moment::MidFrame, "TermMidFrame"},     {SIGTERM, Moment::QuitPrompt, "TermInQuitPrompt"},
};

class SignalRun : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalRun, EndsWithTheExitSaves) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    const SignalCase& c = GetParam();
    const bool prompt = c.moment == Moment::QuitPrompt;
    HostileRun run(prompt ? "20" : "100000", kWindowed,
                   prompt ? std::vector<std::string> {"--quit-prompt"} : std::vector<std::string> {"--progress", "30"});
    std::unique_ptr<ChildProcess> game = run.Start();
    const char* moment = c.moment == Moment::Loading    ? "[*] PipelineCache: Precompiling "
                         : c.moment == Moment::MidFrame ? "[Demo] Frame 30 of"
                                                        : "[Demo] Title screen up";
    ASSERT_TRUE(WaitForLine(*game, moment)) << game->Output();
    ASSERT_EQ(::kill(game->Pid(), c.signal), 0);
    ChildResult r = game->Wait(kProgramRunLimit);
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.exitCode, 0);
    if (c.signal != SIGTERM) {
        const std::string line = std::string("[*] ") + sigabbrev_np(c.signal) + " received: saving and ending\n";
        EXPECT_EQ(CountOccurrences(r.out, "[*] SIG" + line.substr(4)), 1u) << line;
    }
    // Ended by the signal, not the demo (whose frames end before its prompt).
    if (!prompt) {
        EXPECT_EQ(r.out.find("[Demo] Finished after"), std::string::npos);
    }
    EXPECT_EQ(r.out.find("[Demo] Title screen: Start pressed"), std::string::npos);
    ExpectExitSaves(run, r, kRunsBefore);
}

// Another X client destroys the game window mid-run: the program notices,
// says so, and ends with its saves (Xlib's default would end it on the spot).
TEST(WindowLossRun, AWindowDestroyedByAnotherProgramEndsWithTheExitSaves) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    HostileRun run("100000", kWindowed, {"--progress", "30"});
    std::unique_ptr<ChildProcess> game = run.Start();
    ASSERT_TRUE(WaitForLine(*game, "[Demo] Frame 30 of")) << game->Output();
    x11::WindowId window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game->Pid())) != 0; }, 60s));
    ASSERT_TRUE(x11::DestroyWindow(window));
    ChildResult r = game->Wait(kProgramRunLimit);
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(CountOccurrences(r.out, "[*] The game window was destroyed by another program: saving and ending\n"), 1u);
    ExpectExitSaves(run, r, kRunsBefore);
}

// A window another client stretches to 20000 x 100 under a window manager:
// past what the device can show, so no images and no drawing (said once),
// and the picture back as soon as the window is small again; no validation
// message on the way.
TEST(OversizedWindowRun, DrawsNothingPastTheLimitsAndRecoversAtOnce) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    HostileRun run("100000", kWindowed, {"--progress", "30"});
    std::unique_ptr<ChildProcess> wm;
    fs::create_directories(run.dir.path() / "wm");
    for (int attempt = 0; attempt < 5 && !x11::WindowManagerRunning(); ++attempt) {
        wm = std::make_unique<ChildProcess>(std::vector<std::string> {"/usr/bin/evilwm", "--bw", "0", "--fn", "fixed"},
                                            ChildOptions {run.dir.path() / "wm", {}, {}, 0});
        WaitFor(x11::WindowManagerRunning, 5s);
    }
    ASSERT_TRUE(x11::WindowManagerRunning()) << ReadFileText(run.dir.path() / "wm" / ".stderr");
    std::unique_ptr<ChildProcess> game = run.Start();
    ASSERT_TRUE(WaitForLine(*game, "[Demo] Frame 30 of")) << game->Output();
    x11::WindowId window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game->Pid())) != 0; }, 60s));
    ASSERT_TRUE(x11::ResizeWindow(window, 20000, 100));
    // The window keeps its minimum height; its width is what matters.
    const std::string told = "[VulkanSwapChain] Swap chain: the window's 20000x";
    ASSERT_TRUE(WaitForLine(*game, told)) << game->Output();
    ASSERT_TRUE(x11::ResizeWindow(window, 640, 480));
    Screenshot shot;
    ChildResult r = SteadyPictureThenEnd(run, *game, window, shot);
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(CountOccurrences(r.out, told), 1u);
    ASSERT_GT(shot.width, 5);
    EXPECT_EQ(shot.At(5, 5), demo::kClearColour & 0xFFFFFF) << "the picture came back";
    ExpectExitSaves(run, r, kRunsBefore);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalRun, testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
