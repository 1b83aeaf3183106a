// The real tarnwick executable on game folders written by the demo writer:
// what a player sees (log lines, error texts, exit codes).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "demo_game_fixture.h"
#include "leave_wizard.h"
#include "support/file_text.h"
#include "support/ordered_lines.h"
#include "support/process_probe.h"
#include "support/tone_levels.h"

namespace fs = std::filesystem;

namespace {

// Each test on a folder of its own: the demo game in it, the user folder
// under its "data".
class StartupTest : public DemoGameTest {
protected:
    // Runs tarnwick (or `program`) with `args`, leaving its installer wizard
    // as a player would (leave_wizard.h).
    RunResult TarnwickLeavingTheWizard(std::vector<std::string> args, const fs::path& program = {}) {
        args.insert(args.begin(), program.empty() ? BinPath("tarnwick") : program.string());
        return RunLeavingTheWizard(args, options);
    }
};

constexpr const char* kGameFilesNotFound = "Game files not found. Please reinstall.\n";
constexpr const char* kVideoBackendError =
    "Unable to create a D3D12 (Windows) or Vulkan backend.\n\nPlease make sure that:\n\n- Your system meets the "
    "minimum requirements.\n- Your GPU drivers are up to date.\n- Your operating system is on the latest version "
    "available.\n";

TEST_F(StartupTest, DemoRunsItsFramesAndEndsWithZero) {
    MakeDemo(dir / "game", {"--frames", "6", "--fps", "120", "--progress", "2"});
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("[*] Starting Tarnwick\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("[Demo] Starting the game loop: 6 frames at 120 frames per second\n"), std::string::npos)
        << r.out;
    // Lines of other threads (sound, render) may fall between these.
    EXPECT_TRUE(
        LinesInOrder(r.out, {"[Demo] Frame 2 of 6\n", "[Demo] Frame 4 of 6\n", "[Demo] Finished after 6 frames\n"}))
        << r.out;
    // The heaps are up, the game-loop thread is a guest thread with its TLS,
    // and the game takes its state from the regular heap.
    EXPECT_NE(r.out.find("[*] Regular Heap: guest 0x016A1000 - 0xA0000000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[*] Started thread 002AFADF with ID "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" (mainXapi GameLoop)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Game-loop thread TLS holds \"Tarnwick TLS\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Game state at 0x0"), std::string::npos) << r.out;
    // The worker thread took one job per frame through the events and the
    // critical section, and was waited for and closed.
    EXPECT_NE(r.out.find("[Demo] Worker finished 6 jobs\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("did not"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    // Without a mods folder the mod loader has nothing to say.
    EXPECT_EQ(r.out.find("[Mod Loader]"), std::string::npos) << r.out;
    // The configuration was loaded (created) and saved again on the way out,
    // with the time of the update check that start-up found due.
    std::string config = ReadFileText(dir / "data" / "Tarnwick" / "config.toml");
    EXPECT_NE(config.find("[Update]\nCheckForUpdates = true\nLastChecked = "), std::string::npos) << config;
    EXPECT_EQ(config.find("LastChecked = 0\n"), std::string::npos) << config;
    // The game's main routine ran behind its hook, which recorded where the
    // executable lives.
    std::string registry = ReadFileText(dir / "data" / "Tarnwick" / "registry.ini");
    EXPECT_NE(registry.find("ExecutableFilePath=" + fs::canonical(BinPath("tarnwick")).string() + "\n"),
              std::string::npos)
        << registry;
}

// The language read from config.toml reaches the game's language words
// before the game's first routine runs: the words are written after the game
// image is loaded (which would overwrite them) and before its entry point.
TEST_F(StartupTest, TheConfiguredLanguageIsInTheGamesWordsWhenItsCodeStarts) {
    MakeDemo(dir / "game", {"--frames", "2", "--fps", "1000"});
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "config.toml") << "[System]\nLanguage = \"Japanese\"\n";
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Language words: 2 and 2\n[Demo] Starting the game loop"), std::string::npos) << r.out;

    std::ofstream(UserFolder() / "config.toml", std::ios::trunc) << "[System]\nLanguage = \"Italian\"\n";
    r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Language words: 6 and 6\n"), std::string::npos) << r.out;
}

TEST_F(StartupTest, DemoReadsItsDataFilesAndKeepsItsSave) {
    MakeDemo(dir / "game", {"--frames", "2", "--fps", "1000"});
    const fs::path save = dir / "data" / "Tarnwick" / "save" / "Save.dat";
    // The save record: magic "TWSV", runs, frames of the last run, check word.
    auto saveWords = [&] {
        std::string bytes = ReadFileText(save);
        std::vector<uint32_t> words(bytes.size() / 4);
        if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    };

    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The data file is named in the game's letter case, not the folder's.
    EXPECT_NE(r.out.find("[Demo] Data folder lists 4 files; D:\\Data\\Demo.BIN (4112 bytes) checks out\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[Demo] No save yet\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Saved run 1\n"), std::string::npos) << r.out;
    EXPECT_EQ(saveWords(), (std::vector<uint32_t> {0x56535754, 1, 2, 0x56535754 + 1 + 2}));

    r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Save loaded: 1 runs so far, the last one 2 frames\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Saved run 2\n"), std::string::npos) << r.out;
    EXPECT_EQ(saveWords(), (std::vector<uint32_t> {0x56535754, 2, 2, 0x56535754 + 2 + 2}));
    // Only the save and the achievement data file beside it are left in the
    // save folder (no replacement file of either).
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(save.parent_path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string> {save.filename().string(), "CorvaneAchievementData.bin"}));

    // A damaged data file is reported; the game still runs.
    std::ofstream(dir / "game" / "data" / "demo.bin", std::ios::binary | std::ios::trunc) << "not the data";
    r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] D:\\Data\\Demo.BIN is damaged.\n"), std::string::npos) << r.out;
}

// A player's config.toml with a typo: the run says so and where their file
// went, plays with the defaults, and the file it leaves parses again while
// the player's text is kept beside it. A second broken start keeps both.
TEST_F(StartupTest, ABrokenConfigurationIsKeptBesideTheNewOne) {
    MakeDemo(dir / "game", {"--frames", "2"});
    const fs::path user = dir / "data" / "Tarnwick";
    fs::create_directories(user);
    const std::string first = "[Video]\nFPS = 30\nBrightness = 0.7\n[Bindings]\nKey_A = \"Q\"\n[System\n";
    std::ofstream(user / "config.toml", std::ios::binary) << first;

    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[*] Failed to parse configuration: "), std::string::npos) << r.out;
    const std::string kept = (user / "config.toml.broken").string();
    EXPECT_NE(r.out.find("[*] The configuration that could not be loaded is kept as " + kept + "\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(ReadFileText(kept), first);
    // What the run left parses (an independent reader) and holds the defaults.
    ProbeResult check = RunOnPipe({"/usr/bin/python3", "-c",
                                   "import sys, tomllib; d = tomllib.load(open(sys.argv[1], 'rb')); "
                                   "print(d['Video']['FPS'])",
                                   (user / "config.toml").string()});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output, "60\n");

    const std::string second = "[Video]\nFPS = = 45\n";
    std::ofstream(user / "config.toml", std::ios::binary | std::ios::trunc) << second;
    r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("kept as " + kept + ".1\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileText(kept), first);
    EXPECT_EQ(ReadFileText(kept + ".1"), second);
}

TEST_F(StartupTest, DebugKeyedDemoRunsToo) {
    MakeDemo(dir / "game", {"--frames", "1", "--fps", "1000", "--debug-keys"});
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Finished after 1 frames"), std::string::npos) << r.out;
}

// Without a game the installer's wizard comes up by itself; a player who
// leaves it ends the program with 0 and no game.
TEST_F(StartupTest, MissingGameExecutableShowsTheInstaller) {
    RunResult r = TarnwickLeavingTheWizard({"--use-cwd", "--level"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("[*] Starting Tarnwick\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("[*] No argument was specified for --level. Option will be ignored.\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("[Demo]"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "game" / "default.xbe"));
}

TEST_F(StartupTest, WithoutADisplayTheErrorGoesToStandardErrorWithoutBlocking) {
    options.env.erase("TARNWICK_NO_MESSAGE_BOXES");
    options.unset = {"TARNWICK_NO_MESSAGE_BOXES", "DISPLAY", "WAYLAND_DISPLAY"};
    // No game: the installer needs the window first, and without a display
    // there is none.
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, kVideoBackendError);
    EXPECT_NE(r.out.find("[GameWindow::Init] Failed to create the game window: "), std::string::npos) << r.out;
}

TEST_F(StartupTest, CorruptGameExecutablesAreRefused) {
    MakeDemo(dir / "game", {});
    const fs::path xbe = dir / "game" / "default.xbe";
    std::string good = ReadFileText(xbe);
    struct Damage {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::string badEntry = good;
    uint32_t encoded = 0x00001234u ^ 0xA8FC57ABu ^ 0xFFFFFFFFu; // decodes to nothing below the limit
    std::memcpy(badEntry.data() + 0x128, &encoded, 4);
    const Damage cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "truncated"},
        {"not an executable", std::string(4096, 'x'), "XBEH"},
        {"entry out of range", badEntry, "entry point"},
    };
    for (const Damage& d : cases) {
        std::ofstream(xbe, std::ios::binary | std::ios::trunc) << d.bytes;
        RunResult r = Tarnwick({"--use-cwd"});
        EXPECT_EQ(r.exitCode, 1) << d.name << r.out;
        EXPECT_EQ(r.err, kGameFilesNotFound) << d.name;
        EXPECT_NE(r.out.find("[LoadXbe] ./game/default.xbe is not a usable game executable: "), std::string::npos)
            << d.name << r.out;
        EXPECT_NE(r.out.find(d.reason), std::string::npos) << d.name << r.out;
        EXPECT_NE(r.out.find("[*] Failed to load XBE file, please make sure game files are present.\n"),
                  std::string::npos)
            << d.name;
        EXPECT_EQ(r.out.find("[Demo]"), std::string::npos) << d.name;
    }
}

TEST_F(StartupTest, EmptyGameExecutable) {
    fs::create_directories(dir / "game");
    std::ofstream(dir / "game" / "default.xbe") << "";
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, kGameFilesNotFound);
    EXPECT_NE(r.out.find("[*] Failed to load XBE file, please make sure game files are present.\n"), std::string::npos);
}

TEST_F(StartupTest, NoGuestMemoryEndsStartUpWithCodeOne) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's own shadow memory cannot start in the limited address space";
#endif
    MakeDemo(dir / "game", {});
    options.addressSpaceLimit = 2ull << 30; // no room for the 4 GiB block
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // The reservation's own line, then the start-up box's text.
    EXPECT_EQ(r.err.rfind("Failed to allocate guest memory", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nFailed to allocate game memory.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("[Demo]"), std::string::npos);
}

TEST_F(StartupTest, InstallRunsTheWizardBeforeTheGame) {
    MakeDemo(dir / "game", {"--frames", "1", "--fps", "1000"});
    // The wizard comes first; leaving it ends the program before the game.
    RunResult r = TarnwickLeavingTheWizard({"--use-cwd", "--install"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Demo]"), std::string::npos) << r.out;
    // Without --install an installed game goes straight to the game.
    r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Finished after 1 frames"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[InstallerWizard]"), std::string::npos) << r.out;
}

// --install-check verifies the game folder against the built-in list (the
// demo game as the build writes it), says so in the localised text, and ends
// without running the game. Files the list does not name do not matter.
TEST_F(StartupTest, InstallCheckVerifiesTheGameFolderAndEndsWithoutRunningIt) {
    const fs::path built = fs::path(TW_TEST_BINARY_DIR) / "demo" / "game";
    fs::copy(built, dir / "game", fs::copy_options::recursive);
    std::ofstream(dir / "game" / "data" / "notes.txt") << "the player's own";
    RunResult r = Tarnwick({"--use-cwd", "--install-check"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The progress lines: tenths, rising, from 0% to 100%, then the text.
    std::vector<int> percents;
    for (size_t at = r.out.find("[*] Checking files: "); at != std::string::npos;
         at = r.out.find("[*] Checking files: ", at + 1))
        percents.push_back(std::atoi(r.out.c_str() + at + 20));
    ASSERT_GE(percents.size(), 2u) << r.out;
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    for (size_t i = 1; i < percents.size(); ++i) {
        EXPECT_GT(percents[i], percents[i - 1]);
        EXPECT_EQ(percents[i] % 10, 0);
    }
    EXPECT_NE(r.out.find("[*] Checking files: 100%\nInstallation check has finished.\n\nAll files seem to be "
                         "correct.\n\nThe game will now close. Remove the launch argument to play the game.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("[Demo]"), std::string::npos) << r.out;

    // One changed byte in a listed file: the failure text names it.
    const fs::path data = dir / "game" / "data" / "demo.bin";
    std::string bytes = ReadFileText(data);
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 2] ^= 0x01;
    std::ofstream(data, std::ios::binary | std::ios::trunc) << bytes;
    r = Tarnwick({"--use-cwd", "--install-check"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Installation check has failed.\n\nError: File data/demo.bin does not match any known version."
                     "\n\nThe game will now close. Try reinstalling the game by using the --install launch "
                     "argument.\n");
    EXPECT_NE(r.out.find("[*] Checking files: 0%\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Installation check"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[Demo]"), std::string::npos) << r.out;

    // A missing file is named too.
    fs::remove(dir / "game" / "sound" / "loop.xba");
    std::ofstream(data, std::ios::binary | std::ios::trunc) << ReadFileText(built / "data" / "demo.bin");
    r = Tarnwick({"--use-cwd", "--install-check"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Error: File sound/loop.xba is missing.\n"), std::string::npos) << r.err;
}

TEST_F(StartupTest, ProgramFolderIsTheWorkingFolderUnlessUseCwd) {
    // A program folder of its own holding the executable and a game.
    fs::create_directories(dir / "program");
    fs::copy_file(BinPath("tarnwick"), dir / "program" / "tarnwick");
    MakeDemo(dir / "program" / "game", {"--frames", "1", "--fps", "1000"});
    fs::create_directories(dir / "elsewhere");
    options.cwd = dir / "elsewhere";

    RunResult r = RunProgram({(dir / "program" / "tarnwick").string()}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Finished after 1 frames"), std::string::npos) << r.out;

    // With --use-cwd the game folder is "elsewhere"'s, which has none: the
    // installer comes up.
    r = TarnwickLeavingTheWizard({"--use-cwd"}, dir / "program" / "tarnwick");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Demo]"), std::string::npos) << r.out;
}

TEST_F(StartupTest, DemoPlaysItsSoundsThroughTheSoundLibrary) {
    MakeDemo(dir / "game", {"--frames", "10", "--fps", "60"});
    // SDL's disk driver: the output the player would hear goes to a file.
    const fs::path output = dir / "output.raw";
    options.env["SDL_AUDIODRIVER"] = "disk";
    options.env["SDL_DISKAUDIOFILE"] = output.string();
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Nothing on standard error but the disk driver's own notice.
    std::string err = r.err;
    for (size_t at; (at = err.find("CRITICAL: ")) != std::string::npos;) err.erase(at, err.find('\n', at) + 1 - at);
    EXPECT_EQ(err, "") << r.err;
    // The device, the five buffers and their settings, each through the
    // library's entries or, where the game inlines library code, straight
    // through the objects' operation tables.
    const char* const expected[] = {
        "[Demo] Sound: DSound_Create: 0x00000000\n",
        "[Demo] Sound: SetAllParameters: 0x00000000\n",
        "[Demo] Sound: SetRolloffFactor: 0x00000000\n",
        "[Demo] Sound: CreateSoundBuffer (tone loop): 0x00000000\n",
        "[Demo] Sound: SetFrequency (tone loop): 0x00000000\n",
        "[Demo] Sound: SetPan by table position (tone loop) done\n",
        "[Demo] Sound: SetBufferData (ADPCM loop): 0x00000000\n",
        "[Demo] Sound: SetLoopRegion (ADPCM loop): 0x00000000\n",
        "[Demo] Sound: Lock (ring): 0x00000000\n[Demo] Sound: Unlock (ring): 0x00000000\n",
        "[Demo] Sound: status (one-shot) after Play: 1\n",
        "[Demo] Sound: SetPosition (3D): 0x00000000\n",
        "[Demo] Sound: SetPosition by table position (3D): 0x00000000\n",
        "[Demo] Sound: status (tone loop): 0x00000000, 5\n",
        "[Demo] Sound: status (ADPCM loop): 0x00000000, 5\n",
        "[Demo] Sound: status (ring): 0x00000000, 5\n",
        "[Demo] Sound: status (3D): 0x00000000, 5\n",
        // Two refills before the first frame and one per frame, 3200 bytes
        // each, around a ring of 16384.
        "write 5632 after 12 refills\n",
        "[Demo] Sound: StopEx (ring): 0x00000000\n",
        "[Demo] Sound: Release (3D): 0x00000000\n",
        "[Demo] Sound: Release again (tone loop): 0x80004005\n",
        "[Demo] Sound: all buffers released\n",
    };
    for (const char* line : expected) EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // Every other call succeeded: the second release is the only failure.
    size_t results = 0, failures = 0;
    for (size_t at = r.out.find("[Demo] Sound: "); at != std::string::npos; at = r.out.find("[Demo] Sound: ", at + 1)) {
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        if (line.find(": 0x") == std::string::npos) continue;
        ++results;
        failures += line.find(": 0x00000000") == std::string::npos;
    }
    EXPECT_GE(results, 40u) << r.out;
    EXPECT_EQ(failures, 1u) << r.out;
    // The output was open and played (two floats per frame).
    const std::string played = ReadFileText(output);
    EXPECT_GT(played.size(), 0u);
    EXPECT_EQ(played.size() % 8, 0u);
}

TEST_F(StartupTest, ThePlayerHearsTheDemosSoundsAndTheMusicVolumeTakesOnlyTheMusic) {
    MakeDemo(dir / "game", {"--frames", "60", "--fps", "60"});
    const fs::path output = dir / "output.raw";
    options.env["SDL_AUDIODRIVER"] = "disk";
    options.env["SDL_DISKAUDIOFILE"] = output.string();
    // The window may never get the focus under Xvfb: no muting for that.
    const fs::path config = dir / "data" / "Tarnwick" / "config.toml";
    fs::create_directories(config.parent_path());
    // The demo's tones: the ADPCM chord (220, 277.2 Hz), the 3D source (440),
    // the tone loop played faster (440 x 24000 / 22050), the music player's
    // ring (600), the one-shot click (880); and frequencies nothing plays.
    const double tones[] = {220.0, 277.2, 440.0, 440.0 * 24000 / 22050, 600.0, 880.0};
    const double quiet[] = {150.0, 370.0, 700.0, 1000.0};
    std::vector<double> all(std::begin(tones), std::end(tones));
    all.insert(all.end(), std::begin(quiet), std::end(quiet));
    auto run = [&](const char* audioSection) {
        fs::remove(output);
        std::ofstream(config) << audioSection;
        RunResult r = Tarnwick({"--use-cwd"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[Demo] Sound: music player at 0x0067E700 streams the ring\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("[Demo] Sound: the one-shot stopped by frame "), std::string::npos) << r.out;
        const std::string raw = ReadFileText(output);
        EXPECT_GE(raw.size(), 48000u * 8 / 2) << "half a second at least";
        const std::vector<float> samples = Samples(raw);
        const size_t frames = samples.size() / 2;
        // Each tenth of a second on its own: the loops play all through, so
        // their level is their median over the stretches (a stretch the
        // loaded machine starved cannot decide it), against the median of the
        // loudest quiet frequency. The one-shot plays for a fifth of a
        // second, wherever the run puts it: its level is its best stretch,
        // counted only where it stands out from that stretch's quiet ones.
        constexpr size_t kBlock = 4800;
        std::map<double, std::vector<double>> perBlock;
        std::vector<double> floors;
        double click = 0;
        for (size_t first = 0; first + kBlock <= frames; first += kBlock / 2) {
            std::map<double, double> block = ToneLevels(samples, first, kBlock, all);
            double blockFloor = 0;
            for (double f : quiet) blockFloor = std::max(blockFloor, block[f]);
            floors.push_back(blockFloor);
            for (double f : all) perBlock[f].push_back(block[f]);
            if (block[880.0] > 5 * blockFloor) click = std::max(click, block[880.0]);
        }
        auto median = [](std::vector<double> v) {
            if (v.empty()) return 0.0;
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            return v[v.size() / 2];
        };
        std::map<double, double> levels;
        for (double f : all) levels[f] = median(perBlock[f]);
        levels[0] = median(floors);
        levels[880.0] = click;
        return levels;
    };
    // A loaded machine starves the output now and then; the gaps spread a
    // little of every tone over all frequencies, so a tone counts as heard
    // at three times the loudest quiet frequency (one that nothing plays
    // stays near one).
    std::map<double, double> full = run("[Audio]\nMuteOnFocusLost = false\n");
    for (double f : tones) EXPECT_GT(full[f], 3 * full[0]) << f << " Hz is heard";
    std::map<double, double> noMusic = run("[Audio]\nMuteOnFocusLost = false\nMusicVolume = 0.0\n");
    EXPECT_LT(noMusic[600.0], full[600.0] / 50) << "the music player's ring is gone";
    for (double f : tones) {
        if (f == 600.0) continue;
        EXPECT_GT(noMusic[f], 3 * noMusic[0]) << f << " Hz is still heard";
        EXPECT_GT(noMusic[f], full[f] / 2) << f << " Hz keeps its level";
        EXPECT_LT(noMusic[f], full[f] * 2) << f << " Hz keeps its level";
    }
}

// The demo's controller code on the real executable. There is no window
// yet, so it never has the focus: background input is allowed.
class ControllerPortsTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        fs::create_directories(dir / "data" / "Tarnwick");
        std::ofstream(dir / "data" / "Tarnwick" / "config.toml") << "[Input]\nAllowBackgroundInput = true\n";
    }
    // The packet number of the line that begins with `prefix`, or -1.
    static long PacketAfter(const std::string& out, const std::string& prefix) {
        size_t at = out.find(prefix);
        if (at == std::string::npos) return -1;
        return std::strtol(out.c_str() + at + prefix.size(), nullptr, 10);
    }
};

TEST_F(ControllerPortsTest, WithoutAGamepadPortOneIsThereAndTheOthersAreNot) {
    MakeDemo(dir / "game", {"--frames", "3", "--fps", "200"});
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Controller ports opened: handles 1 2 3 4\n"), std::string::npos) << r.out;
    const long packets[] = {PacketAfter(r.out, "[Demo] Port 1 result 0 (packet "),
                            PacketAfter(r.out, "[Demo] Port 2 result 1167 (packet "),
                            PacketAfter(r.out, "[Demo] Port 3 result 1167 (packet "),
                            PacketAfter(r.out, "[Demo] Port 4 result 1167 (packet ")};
    EXPECT_GE(packets[0], 0) << r.out;
    for (int i = 1; i < 4; ++i) EXPECT_GT(packets[i], packets[i - 1]) << r.out;
    // Nothing changes without a gamepad or keys: one result line per port.
    EXPECT_EQ(r.out.find("[Demo] Port 1 packet"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[Demo] Port 1 result", r.out.find("[Demo] Port 1 result") + 1), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Detected controller"), std::string::npos) << r.out;
}

TEST_F(ControllerPortsTest, AScriptedPadIsDetectedReadRumbledLitAndDetached) {
    MakeDemo(dir / "game", {"--frames", "4000", "--fps", "200", "--scripted-pad"});
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // In this order: the pad arrives, is made active by its A, port 1 reads
    // A; then the stick, the detach, and port 1 neutral again.
    ASSERT_TRUE(
        LinesInOrder(r.out, {
                                "[Demo] Scripted pad attached\n",
                                "[*] Detected controller: Tarnwick Scripted Pad\n",
                                "A 255 B 0 X 0 Y 0 Black 0 White 0 LT 0 RT 0 left (0, 0) right (0, 0)\n",
                                "A 0 B 0 X 0 Y 0 Black 0 White 0 LT 0 RT 0 left (0, 32767) right (0, 0)\n",
                                "[Demo] Scripted pad detached\n",
                                "buttons 0x00 A 0 B 0 X 0 Y 0 Black 0 White 0 LT 0 RT 0 left (0, 0) right (0, 0)\n",
                                "[Demo] Port 1 reads neutral after the detach\n",
                            }));
    // A going down asked for a rumble, which reached the pad (the game's line
    // and the pad's are written by different threads, in either order).
    EXPECT_TRUE(LinesInOrder(r.out, {"A 255 B 0", "[Demo] Port 1 rumble (16384, 49152): result 0\n"}));
    EXPECT_TRUE(LinesInOrder(r.out, {"A 255 B 0", "[Demo] Scripted pad rumble: low 16384 high 49152\n"}));
    // The light the pad was given: the default brightness 0.25 of the
    // colour shown while no player is being created.
    EXPECT_NE(r.out.find("[Demo] Scripted pad light: (6, 6, 6)\n"), std::string::npos) << r.out;
    // While the pad was active every port answered.
    EXPECT_NE(r.out.find("[Demo] Port 3 result 0 (packet "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Finished after "), std::string::npos) << r.out;
}

// Stick settings in config.toml that are not numbers read as their
// defaults: the pushed stick still reaches the game whole, where a NaN dead
// zone or sensitivity would have held it at rest.
TEST_F(ControllerPortsTest, NaNStickSettingsInTheFileLeaveTheStickWorking) {
    MakeDemo(dir / "game", {"--frames", "4000", "--fps", "200", "--scripted-pad"});
    for (const char* setting : {"StickDeadzone1P = nan\n", "StickSensitivity1P = nan\n"}) {
        SCOPED_TRACE(setting);
        std::ofstream(dir / "data" / "Tarnwick" / "config.toml") << "[Input]\nAllowBackgroundInput = true\n" << setting;
        RunResult r = Tarnwick({"--use-cwd"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(LinesInOrder(r.out,
                                 {
                                     "[Demo] Scripted pad: A up, left stick up\n",
                                     "left (0, 32767) right (0, 0)\n",
                                     "[Demo] Scripted pad detached\n",
                                 }))
            << r.out;
    }
}

} // namespace
