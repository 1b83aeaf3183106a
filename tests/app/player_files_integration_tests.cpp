// The real tarnwick executable when the player's files and their
// surroundings are hostile: every file it reads or writes as every odd kind
// of file, a file-size limit, a closed log pipe, a full disk, a save that
// cannot be replaced or is read-only, two instances on one user folder, the
// program's own restart, the leftovers of a killed run, misleading errors.
// What a player would see, and what they would find on disk afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "demo_game_fixture.h"
#include "leave_wizard.h"
#include "os/os.h"
#include "support/file_text.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "user_folder_wait.h"

namespace fs = std::filesystem;
using special_files::Kind;

namespace {

constexpr const char* kGameFilesNotFound = "Game files not found. Please reinstall.\n";

// The demo's save record: magic "TWSV", runs, frames of the last run, check word.
constexpr uint32_t kSaveMagic = 0x56535754;

std::string SaveRecord(uint32_t runs, uint32_t frames) {
    const uint32_t words[4] = {kSaveMagic, runs, frames, kSaveMagic + runs + frames};
    return std::string(reinterpret_cast<const char*>(words), sizeof words);
}

// The runs the save at `path` records, or -1 when it is not a valid record.
int64_t SavedRuns(const fs::path& path) {
    std::string bytes = ReadFileText(path);
    uint32_t words[4] = {};
    if (bytes.size() != sizeof words) return -1;
    std::memcpy(words, bytes.data(), sizeof words);
    if (words[0] != kSaveMagic || words[3] != words[0] + words[1] + words[2]) return -1;
    return words[1];
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Names of files in `folder` that look like the new file of an unfinished save.
std::vector<std::string> Leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            names.push_back(entry.path().filename());
    return names;
}

// The exit code a shell script left in `file` ("<n>\n"), or -1.
int CodeIn(const fs::path& file) {
    const std::string text = ReadFileText(file);
    return text.empty() ? -1 : std::atoi(text.c_str());
}

// ------------------------------------------------ every file, every odd kind

enum class PlayerFile { Config, Registry, Save, GameExecutable, DataFile };

struct FileCase {
    PlayerFile file;
    const char* name;
};
constexpr FileCase kFiles[] = {
    {PlayerFile::Config, "Config"},     {PlayerFile::Registry, "Registry"},
    {PlayerFile::Save, "Save"},         {PlayerFile::GameExecutable, "GameExecutable"},
    {PlayerFile::DataFile, "DataFile"},
};

void PrintTo(const FileCase& f, std::ostream* os) {
    *os << f.name;
}

using OddFileParam = std::tuple<FileCase, special_files::KindName>;

class OddPlayerFileTest : public DemoGameTest, public testing::WithParamInterface<OddFileParam> {
protected:
    PlayerFile file() const { return std::get<0>(GetParam()).file; }
    Kind kind() const { return std::get<1>(GetParam()).kind; }
    fs::path Path() const {
        switch (file()) {
        case PlayerFile::Config: return UserFolder() / "config.toml";
        case PlayerFile::Registry: return UserFolder() / "registry.ini";
        case PlayerFile::Save: return UserFolder() / "save" / "Save.dat";
        case PlayerFile::GameExecutable: return dir / "game" / "default.xbe";
        case PlayerFile::DataFile: return dir / "game" / "data" / "demo.bin";
        }
        return {};
    }
    // Larger than anything of its kind: the configuration's and registry's
    // cap, more than the guest can address, or just big for the others.
    uint64_t Oversize() const {
        switch (file()) {
        case PlayerFile::Config:
        case PlayerFile::Registry: return (4u << 20) + 1;
        case PlayerFile::GameExecutable: return (1ull << 32) + 1;
        case PlayerFile::Save: return 1u << 20;
        case PlayerFile::DataFile: return 8u << 20;
        }
        return 0;
    }
};

std::string OddFileName(const testing::TestParamInfo<OddFileParam>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// No run hangs or reads without end (the run's time limit would fail it);
// each says which file and why; nothing but a regular file is replaced; and
// the game still runs where the file is not the game itself.
TEST_P(OddPlayerFileTest, RunsAndSaysWhichFileAndWhy) {
    if (kind() == Kind::Unreadable && geteuid() == 0)
        GTEST_SKIP() << "root reads every file; the unit tests run this case as an ordinary user";
    MakeDemo(dir / "game", {"--frames", "1", "--fps", "1000"});
    const fs::path path = Path(), outside = dir / "outside";
    fs::create_directories(path.parent_path());
    fs::remove(path);
    special_files::Make(kind(), path, outside, Oversize(), "x");

    // A link to nothing at the game's executable is no game: the installer
    // comes up, and the player leaves it.
    const bool noGame = file() == PlayerFile::GameExecutable && kind() == Kind::DanglingLink;
    RunResult r = noGame ? RunLeavingTheWizard({BinPath("tarnwick"), "--use-cwd"}, options) : Tarnwick({"--use-cwd"});
    const std::string log = r.out;
    SCOPED_TRACE(log + r.err);
    if (noGame) {
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(log.find("[Demo]"), std::string::npos);
        EXPECT_TRUE(fs::is_symlink(path));
    } else if (file() == PlayerFile::GameExecutable) {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, kGameFilesNotFound);
    } else {
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(log.find("[Demo] Finished after 1 frames\n"), std::string::npos);
    }

    // The line that names the file and the reason.
    const std::string p = path.string();
    std::string reason;
    switch (kind()) {
    case Kind::Fifo:
    case Kind::LinkToFifo: reason = "not a regular file (a FIFO)"; break;
    case Kind::LinkToDevice: reason = "not a regular file (a character device)"; break;
    case Kind::LinkLoop: reason = "Too many levels of symbolic links"; break;
    case Kind::Folder:
        reason = file() == PlayerFile::Save || file() == PlayerFile::DataFile ? "Is a directory"
                                                                              : "not a regular file (a folder)";
        break;
    case Kind::Unreadable: reason = "Permission denied"; break;
    case Kind::DanglingLink:
    case Kind::Oversized: break;
    }
    // Guest files resolve by the game's path: links that leave the game or
    // save folder are refused there, before anything is opened.
    const bool guestFile = file() == PlayerFile::Save || file() == PlayerFile::DataFile;
    const bool leavesRoot =
        guestFile && (kind() == Kind::LinkToFifo || kind() == Kind::LinkToDevice || kind() == Kind::DanglingLink);
    if (leavesRoot) {
        EXPECT_NE(log.find("[ResolvePath] Refused \""), std::string::npos);
    } else if (!reason.empty()) {
        switch (file()) {
        case PlayerFile::Config:
            EXPECT_NE(log.find("[*] Failed to read configuration: " + p + ": " + reason + "\n"), std::string::npos);
            if (kind() != Kind::Unreadable) {
                EXPECT_NE(log.find("[*] Failed to write configuration.\n[*] cannot replace " + p + ": "),
                          std::string::npos);
            }
            break;
        case PlayerFile::Registry:
            EXPECT_NE(log.find("[WriteExecutablePathToRegistry] Cannot record where the program lives: " + p + ": " +
                               reason + "\n"),
                      std::string::npos);
            break;
        case PlayerFile::GameExecutable:
            EXPECT_TRUE(log.find("[LoadXbe] ./game/default.xbe: " + reason + ".\n") != std::string::npos ||
                        log.find("[*] Cannot look for the game executable: ./game/default.xbe: " + reason + "\n") !=
                            std::string::npos);
            break;
        case PlayerFile::Save:
        case PlayerFile::DataFile:
            // Refused by the open, or by the path resolution (a loop).
            EXPECT_TRUE(log.find("[*] Failed to open: ") != std::string::npos ||
                        log.find("[ResolvePath] Refused \"") != std::string::npos);
            EXPECT_NE(log.find(reason + "\n"), std::string::npos);
            break;
        }
    }
    // What the game makes of it.
    if (file() == PlayerFile::Save && kind() != Kind::Oversized) {
        EXPECT_NE(log.find("[Demo] The save cannot be read; this run starts without it.\n"), std::string::npos);
        EXPECT_EQ(log.find("[Demo] No save yet\n"), std::string::npos);
        EXPECT_NE(log.find("[Demo] The save could not be written.\n"), std::string::npos);
        EXPECT_EQ(log.find("[Demo] Saved run"), std::string::npos);
    }
    if (file() == PlayerFile::Save && kind() == Kind::Oversized) {
        EXPECT_NE(log.find("[Demo] The save is damaged; this run starts without it.\n"), std::string::npos);
        EXPECT_EQ(SavedRuns(path), 1);
    }
    if (file() == PlayerFile::DataFile) {
        EXPECT_TRUE(log.find("[Demo] Cannot open D:\\Data\\Demo.BIN.\n") != std::string::npos ||
                    log.find("[Demo] D:\\Data\\Demo.BIN is damaged.\n") != std::string::npos);
    }
    if (file() == PlayerFile::Config && kind() == Kind::Oversized) {
        EXPECT_NE(log.find("[*] Failed to read configuration: " + p + ": larger than 4194304 bytes\n"),
                  std::string::npos);
        EXPECT_NE(log.find("kept as " + p + ".broken\n"), std::string::npos);
        EXPECT_EQ(fs::file_size(p + ".broken"), Oversize());
    }
    if (kind() == Kind::DanglingLink && (file() == PlayerFile::Config || file() == PlayerFile::Registry)) {
        // Written where the link points; the link stays a link.
        EXPECT_TRUE(fs::is_regular_file(special_files::DanglingTarget(outside)));
    }

    special_files::ExpectLeftAlone(kind(), path, outside);
    EXPECT_EQ(Leftovers(UserFolder()), std::vector<std::string> {});
    EXPECT_EQ(Leftovers(UserFolder() / "save"), std::vector<std::string> {});
}

INSTANTIATE_TEST_SUITE_P(Files, OddPlayerFileTest,
                         testing::Combine(testing::ValuesIn(kFiles), testing::ValuesIn(special_files::kAllKinds)),
                         OddFileName);

using PlayerFilesTest = DemoGameTest;

// ------------------------------------------------------ limits and signals

// Under a file-size limit of one block the configuration cannot be written:
// the run goes on and ends normally, says why, leaves the old file as it was
// and no new file behind. (Without ignoring SIGXFSZ the first save would end
// the process.)
TEST_F(PlayerFilesTest, AOneBlockFileSizeLimitFailsTheSaveNotTheProgram) {
    MakeDemo(dir / "game", {"--frames", "1", "--fps", "1000"});
    fs::create_directories(UserFolder());
    // An update check is due (LastChecked 0), so start-up saves too.
    const std::string old = "[Video]\nFPS = 30\n";
    std::ofstream(UserFolder() / "config.toml") << old;

    // As a shell would run it: the limit on the game only, its log through a
    // pipe (a log file would be limited too), SIGXFSZ at its default.
    const char* script = R"(trap - XFSZ; (ulimit -f 1 && exec "$0" --use-cwd; echo $? > .code; exit) | cat
[ -s .code ] || echo 0 > .code)";
    RunResult r = RunProgram({"/bin/sh", "-c", script, BinPath("tarnwick")}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(CodeIn(dir / ".code"), 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "[*] Failed to write configuration.\n"), 2u) << r.out;
    EXPECT_NE(r.out.find("/.config.toml.tmp-"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": File too large\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileText(UserFolder() / "config.toml"), old);
    EXPECT_EQ(Leftovers(UserFolder()), std::vector<std::string> {});
    // The save is small enough, and was written.
    EXPECT_NE(r.out.find("[Demo] Saved run 1\n"), std::string::npos) << r.out;
}

// `tarnwick | head -1`: the log's reader is gone after the first line. The
// run still completes and saves. (Without ignoring SIGPIPE the next log line
// would end the process before the game saves.)
TEST_F(PlayerFilesTest, AClosedLogPipeDoesNotStopTheGame) {
    MakeDemo(dir / "game", {"--frames", "3", "--fps", "1000"});
    const char* script = R"(trap - PIPE; { "$0" --use-cwd; echo $? > .code; } | head -1)";
    RunResult r = RunProgram({"/bin/sh", "-c", script, BinPath("tarnwick")}, options);
    EXPECT_EQ(r.out, "[*] Starting Tarnwick\n");
    EXPECT_EQ(CodeIn(dir / ".code"), 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(SavedRuns(UserFolder() / "save" / "Save.dat"), 1);
    EXPECT_NE(ReadFileText(UserFolder() / "config.toml").find("[System]\n"), std::string::npos);
}

// --------------------------------------------------- saves that cannot be made

// A full disk under the save folder (a small filesystem of the test's own in
// a private mount namespace): the game is told the save failed, the log says
// which file and why, and the previous save is kept.
TEST_F(PlayerFilesTest, AFullDiskKeepsThePreviousSaveAndTellsTheGame) {
    if (RunProgram({"/usr/bin/unshare", "-Urm", "/bin/true"}, options).exitCode != 0)
        GTEST_SKIP() << "no private mount namespace here; the save that cannot be replaced covers the game's side";
    MakeDemo(dir / "game", {"--frames", "1", "--fps", "1000"});
    const fs::path save = UserFolder() / "save";
    fs::create_directories(save);
    std::ofstream(dir / "previous.dat", std::ios::binary) << SaveRecord(5, 2);
    // Mount a small filesystem over the save folder, put the previous save in
    // it, fill it, run the game, and copy what is left out before the mount
    // goes away with the namespace.
    const char* script = R"(mount -t tmpfs -o size=64k none "$1" || exit 90
cp "$2" "$1/Save.dat" || exit 91
dd if=/dev/zero of="$1/fill" bs=4k 2>/dev/null
"$3" --use-cwd
code=$?
cp "$1/Save.dat" "$4"
ls -a "$1" > "$5"
exit $code)";
    RunResult r = RunProgram({"/usr/bin/unshare", "-Urm", "/bin/sh", "-c", script, "sh", save.string(),
                              (dir / "previous.dat").string(), BinPath("tarnwick"), (dir / "after.dat").string(),
                              (dir / "listing").string()},
                             options);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Save loaded: 5 runs so far"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[*] The save " + (save / "Save.dat").string() +
                         " was not written: No space left on device; the previous save is kept\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[Demo] The save could not be written.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[Demo] Saved run"), std::string::npos) << r.out;
    EXPECT_EQ(SavedRuns(dir / "after.dat"), 5);
    EXPECT_EQ(ReadFileText(dir / "listing"), ".\n..\nSave.dat\nfill\n");
}

// A save that cannot be replaced (a folder has taken its place): the game is
// told, and the folder is left alone.
TEST_F(PlayerFilesTest, ASaveThatCannotBeReplacedIsReportedToTheGame) {
    MakeDemo(dir / "game", {"--frames", "1", "--fps", "1000"});
    fs::create_directories(UserFolder() / "save" / "Save.dat");
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[*] Failed to open: " + (UserFolder() / "save" / "Save.dat").string() +
                         " errno: 21, message: Is a directory\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[Demo] The save could not be written.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[Demo] Saved run"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_directory(UserFolder() / "save" / "Save.dat"));
}

// A save the player made read-only is still updated, and stays read-only.
// (As root the permissions stop nothing; the unit tests run the same as an
// ordinary user.)
TEST_F(PlayerFilesTest, AReadOnlySaveIsUpdated) {
    MakeDemo(dir / "game", {"--frames", "2", "--fps", "1000"});
    const fs::path save = UserFolder() / "save" / "Save.dat";
    fs::create_directories(save.parent_path());
    std::ofstream(save, std::ios::binary) << SaveRecord(3, 2);
    fs::permissions(save, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Saved run 4\n"), std::string::npos) << r.out;
    EXPECT_EQ(SavedRuns(save), 4);
    EXPECT_EQ(fs::status(save).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// ------------------------------------------------------------ one at a time

// Two instances started together on one user folder: one runs, the other
// waits for it and then runs (or, after the wait, says so and leaves the
// folder alone). Each run that happened is in the save: none is lost.
TEST_F(PlayerFilesTest, TwoInstancesTogetherLoseNoProgress) {
    MakeDemo(dir / "game", {"--frames", "40", "--fps", "20"}); // two seconds each
    // Each from a folder of its own (for its output) holding the same game;
    // both on the one user folder.
    std::vector<std::unique_ptr<ChildProcess>> programs;
    for (const char* name : {"first", "second"}) {
        RunOptions o = options;
        o.cwd = dir / name;
        fs::create_directories(o.cwd);
        fs::create_directory_symlink(dir / "game", o.cwd / "game");
        programs.push_back(
            std::make_unique<ChildProcess>(std::vector<std::string> {BinPath("tarnwick"), "--use-cwd"}, o));
    }
    std::vector<RunResult> results;
    for (auto& program : programs) {
        results.push_back(program->Wait(ProgramRunLimit()));
        EXPECT_FALSE(results.back().timedOut);
    }

    int ran = 0;
    std::vector<std::string> saved;
    for (const RunResult& r : results) {
        if (r.exitCode == 0) {
            ++ran;
            size_t at = r.out.find("[Demo] Saved run ");
            ASSERT_NE(at, std::string::npos) << r.out;
            saved.push_back(r.out.substr(at, r.out.find('\n', at) - at));
        } else {
            // Gave up after the whole wait: the box's text, and nothing touched.
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err, "Tarnwick is already running.\n\nPlease close it and try again.\n");
            EXPECT_EQ(r.out.find("[Demo]"), std::string::npos) << r.out;
        }
    }
    ASSERT_GE(ran, 1);
    EXPECT_EQ(SavedRuns(UserFolder() / "save" / "Save.dat"), ran);
    std::sort(saved.begin(), saved.end());
    if (ran == 2) {
        EXPECT_EQ(saved, (std::vector<std::string> {"[Demo] Saved run 1", "[Demo] Saved run 2"}));
    }
    // The one that came second waited for the first.
    EXPECT_EQ(Count(results[0].out + results[1].out,
                    "[*] Another instance of Tarnwick is using the user folder; waiting for it to end\n"),
              1u);
}

// An instance that finds the folder taken for the whole wait ends with code 1
// and the start-up error, without reading or writing anything there.
TEST_F(PlayerFilesTest, AnInstanceThatCannotHaveTheFolderEndsCleanly) {
    // More frames than the test waits for: the fixture's end kills it.
    MakeDemo(dir / "game", {"--frames", "100000", "--fps", "20"});
    fs::create_directories(UserFolder());
    std::ofstream(UserFolder() / "config.toml") << "[Video]\nFPS = 30\n";
    ChildProcess first({BinPath("tarnwick"), "--use-cwd"}, options);
    // The second starts once the first has the folder (and is in its game).
    const auto started = std::chrono::steady_clock::now() + ProgramRunLimit();
    while (first.Output().find("[Demo] Game main running") == std::string::npos &&
           std::chrono::steady_clock::now() < started)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(first.Output().find("[Demo] Game main running"), std::string::npos) << first.Output();
    const auto before = fs::last_write_time(UserFolder() / "config.toml");
    RunOptions second = options;
    second.cwd = dir / "second";
    fs::create_directories(second.cwd);
    fs::create_directory_symlink(dir / "game", second.cwd / "game");
    RunResult r = RunProgram({BinPath("tarnwick"), "--use-cwd"}, second);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.err, "Tarnwick is already running.\n\nPlease close it and try again.\n");
    EXPECT_NE(r.out.find("[*] Another instance of Tarnwick kept " + UserFolder().string() +
                         " for 10 seconds; this one ends without touching it\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Saving configuration"), std::string::npos) << r.out;
    EXPECT_EQ(fs::last_write_time(UserFolder() / "config.toml"), before);
    // The first is still running; the fixture's end kills it.
}

// The program's own restart starts the new instance just before the old one
// ends: the new one waits for the folder, then runs on from the saved game.
TEST_F(PlayerFilesTest, TheProgramsOwnRestartStillWorks) {
    // Started from its own folder, as a player does (a restart keeps no
    // command-line option but --quickboot).
    fs::create_directories(dir / "program");
    fs::copy_file(BinPath("tarnwick"), dir / "program" / "tarnwick");
    MakeDemo(dir / "program" / "game", {"--frames", "2", "--fps", "1000", "--restart-after-run", "1"});
    RunResult r = RunProgram({(dir / "program" / "tarnwick").string()}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The new instance writes to the same output: wait until it has saved
    // and then ended.
    const auto saved = std::chrono::steady_clock::now() + ProgramRunLimit();
    while (ReadFileText(dir / ".stdout").find("[Demo] Saved run 2\n") == std::string::npos &&
           std::chrono::steady_clock::now() < saved)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(WaitUntilFolderIsFree(UserFolder(), ProgramRunLimit()));
    const std::string out = ReadFileText(dir / ".stdout");
    EXPECT_EQ(Count(out, "[*] Starting Tarnwick\n"), 2u) << out;
    size_t restart = out.find("[Demo] Restarting after run 1\n");
    size_t second = out.find("[Demo] Save loaded: 1 runs so far");
    ASSERT_NE(restart, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_LT(restart, second);
    EXPECT_NE(out.find("[Demo] Saved run 2\n"), std::string::npos) << out;
    // The new instance is started with --quickboot: only the first shows its logos.
    EXPECT_EQ(Count(out, "[Demo] Logo 0\n"), 1u) << out;
    EXPECT_LT(out.find("[Demo] Logo 0\n"), restart);
    EXPECT_EQ(Count(out, "[Demo] Title screen\n"), 2u) << out;
    EXPECT_EQ(SavedRuns(UserFolder() / "save" / "Save.dat"), 2);
    EXPECT_EQ(ReadFileText(dir / ".stderr"), "");
}

// ----------------------------------------------------------- killed runs

// The new files of saves a killed run left behind are removed at the next
// start; files that only look similar stay.
TEST_F(PlayerFilesTest, LeftoversOfAKilledRunAreRemoved) {
    MakeDemo(dir / "game", {"--frames", "1", "--fps", "1000"});
    fs::create_directories(UserFolder() / "save");
    const std::vector<fs::path> leftovers = {UserFolder() / ".config.toml.tmp-4242-0",
                                             UserFolder() / ".registry.ini.tmp-4242-1",
                                             UserFolder() / "save" / ".Save.dat.tmp-4242-2"};
    for (const fs::path& p : leftovers) std::ofstream(p) << "half a save";
    const std::vector<fs::path> kept = {UserFolder() / ".config.toml.tmp-mine", UserFolder() / "notes.tmp-1-2",
                                        UserFolder() / "save" / "Save.dat.tmp-1-2"};
    for (const fs::path& p : kept) std::ofstream(p) << "the player's";

    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const fs::path& p : leftovers) {
        EXPECT_FALSE(fs::exists(p)) << p;
        EXPECT_NE(r.out.find("[*] Removed " + p.string() + ", left by a run that ended while saving\n"),
                  std::string::npos)
            << r.out;
    }
    for (const fs::path& p : kept) EXPECT_EQ(ReadFileText(p), "the player's") << p;
}

// ------------------------------------------------------- misleading errors

// When the file system cannot say whether the game is there, the player sees
// what a missing game shows them, and the log has the real reason.
TEST_F(PlayerFilesTest, ALinkLoopAtTheGameOrPortableFileIsToldAsMissingFiles) {
    fs::create_directories(dir / "game");
    fs::create_symlink("default.xbe", dir / "game" / "default.xbe");
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, kGameFilesNotFound);
    EXPECT_NE(r.out.find("[*] Cannot look for the game executable: ./game/default.xbe: Too many levels of symbolic "
                         "links\n"),
              std::string::npos)
        << r.out;

    // A "portable.txt" that loops: where the player's files are cannot be
    // decided, so nothing is written anywhere.
    fs::remove_all(UserFolder());
    fs::create_directories(dir / "program");
    fs::copy_file(BinPath("tarnwick"), dir / "program" / "tarnwick");
    fs::create_symlink("portable.txt", dir / "program" / "portable.txt");
    r = RunProgram({(dir / "program" / "tarnwick").string()}, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, kGameFilesNotFound);
    EXPECT_NE(r.out.find("[*] Cannot decide where the user folder is: " + (dir / "program" / "portable.txt").string() +
                         ": Too many levels of symbolic links\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(UserFolder()));
}

// A data folder where the user folder cannot be made is reported with the
// folder's own reason, not a "no such file" about a file inside it.
TEST_F(PlayerFilesTest, AUserFolderThatCannotBeMadeIsReportedWithItsReason) {
    MakeDemo(dir / "game", {"--frames", "1", "--fps", "1000"});
    std::ofstream(dir / "not-a-folder") << "x";
    options.env["XDG_DATA_HOME"] = (dir / "not-a-folder").string();
    RunResult r = Tarnwick({"--use-cwd"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string folder = (dir / "not-a-folder" / "Tarnwick").string();
    EXPECT_NE(r.out.find("[*] The user folder is not locked against a second instance: cannot create the folder " +
                         folder + ": Not a directory\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[*] Failed to write configuration.\n[*] cannot create the folder " + folder +
                         ": Not a directory\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("No such file or directory"), std::string::npos) << r.out;
}

// ---------------------------------------------------------- the demo writer

TEST(DemoWriter, RefusesBadArgumentsWithTheUsageLine) {
    TempDir dir("tw-demo-writer");
    fs::create_directories(dir.path() / "a-folder");
    const std::string game = (dir.path() / "game").string();
    const std::vector<std::vector<std::string>> bad = {
        {},
        {""},
        {game, "--frames", "-1"},
        {game, "--frames", ""},
        {game, "--frames", " 5"},
        {game, "--frames", "5x"},
        {game, "--fps", "0"},
        {game, "--fps", "4294967296"},
        {game, "--progress", "+3"},
        {game, "--restart-after-run", "-0"},
        {game, "--frames"},
        {game, "--file-table", ""},
        {game, "--file-table", (dir.path() / "a-folder").string()},
        {game, "--unknown"},
        {game, "--unlock"},
        {game, "--unlock", ""},
        {game, "--unlock", "0"},
        {game, "--unlock", "17"},
        {game, "--unlock", "1,"},
        {game, "--unlock", "1,,2"},
        {game, "--unlock", "-1"},
        {game, "--unlock", "a"},
    };
    for (const std::vector<std::string>& args : bad) {
        std::vector<std::string> argv = {BinPath("tw_make_demo_game")};
        argv.insert(argv.end(), args.begin(), args.end());
        ProbeResult r = RunOnPipe(argv);
        std::string shown;
        for (const std::string& a : args) shown += "[" + a + "] ";
        EXPECT_EQ(r.exitCode, 2) << shown << r.output;
        EXPECT_NE(r.output.find("\nusage: tw_make_demo_game <game folder> "), std::string::npos) << shown << r.output;
        EXPECT_FALSE(fs::exists(dir.path() / "game" / "default.xbe")) << shown;
    }
    ProbeResult r = RunOnPipe({BinPath("tw_make_demo_game"), game, "--frames", "0", "--fps", "4294967295",
                               "--file-table", (dir.path() / "table.inc").string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "table.inc"));
}

} // namespace
