// The install engine on both kinds of source: what an installation leaves
// (every file verified, the marker last), what a failed one leaves (only what
// was there before, old or verified), its progress reports, every message,
// links and full disks in the install folder, a run killed part-way, and the
// worker that publishes all of it through atomics.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "install/install_engine.h"
#include "install_test_support.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;
using namespace install_test;
using Installer::Progress;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// A small game: list order is byte order of the paths.
std::vector<GameFile> SmallGame() {
    return {
        {"data/a.bin", Bytes(5000, 1)},      {"data/b.bin", Bytes(70000, 2)},
        {"default.xbe", Bytes(3000, 3)},     {"empty.bin", ""},
        {"sound/bgm/c.bin", Bytes(2049, 4)}, {"top.bin", Bytes(100, 5)},
    };
}

// Every report of a run.
struct Reports {
    std::vector<std::pair<float, std::string>> all;
    Installer::ProgressCallback Callback() {
        return [this](const Progress& p) { all.emplace_back(p.fraction, p.file); };
    }
    // The files whose start (or 16 MiB) reports came, in order, each once in a row.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const auto& [fraction, file] : all)
            if (!file.empty() && (files.empty() || files.back() != file)) files.push_back(file);
        return files;
    }
};

class InstallEngineTest : public testing::TestWithParam<SourceKind> {
protected:
    SourceKind kind() const { return GetParam(); }
    fs::path SourcePath() const {
        return kind() == SourceKind::Folder ? dir.path() / "source" : dir.path() / "game.iso";
    }
    // Writes the source and installs the list of `files` for it.
    void MakeGame(const std::vector<GameFile>& files, const std::vector<GameFile>& sourceFiles = {}) {
        table = std::make_unique<ScopedFileTable>(files);
        MakeSource(kind(), SourcePath(), sourceFiles.empty() ? files : sourceFiles, &layout);
    }
    bool Install(std::string& error, Reports* reports = nullptr) {
        Reports local;
        Reports& r = reports ? *reports : local;
        return Installer::Install(SourcePath(), game, r.Callback(), error);
    }
    void ExpectInstalled(const std::vector<GameFile>& files) {
        for (const GameFile& file : files) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game / file.path))) << file.path;
            EXPECT_EQ(ReadFileText(game / file.path), file.data) << file.path;
        }
        EXPECT_EQ(Temporaries(game), std::vector<std::string> {});
    }

    TempDir dir {"tw-install-engine"};
    fs::path game = dir.path() / "install" / "game";
    std::unique_ptr<ScopedFileTable> table;
    xdvdfs::ImageLayout layout;
    special_files::HangGuard guard {300};
};

TEST_P(InstallEngineTest, InstallsEveryFileWithTheMarkerLast) {
    // The image holds the files in another order than the list: it is read
    // front to back, the marker last whatever its place.
    std::vector<GameFile> files = SmallGame();
    std::vector<GameFile> stored = {files[4], files[2], files[0], files[5], files[3], files[1]};
    MakeGame(files, stored);
    Reports reports;
    std::string error = "untouched";
    bool markerSeenEarly = false;
    const bool ok = Installer::Install(
        SourcePath(), game,
        [&](const Progress& p) {
            reports.all.emplace_back(p.fraction, p.file);
            // When the marker's turn comes every other file is in place.
            if (std::string(p.file) == "default.xbe") {
                for (const GameFile& f : files)
                    if (f.path != "default.xbe" && ReadFileText(game / f.path) != f.data) ADD_FAILURE() << f.path;
            }
            if (*p.file && fs::exists(game / "default.xbe")) markerSeenEarly = true;
        },
        error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(markerSeenEarly);
    ExpectInstalled(files);
    const std::vector<std::string> expected =
        kind() == SourceKind::Folder ? std::vector<std::string> {"data/a.bin",      "data/b.bin", "empty.bin",
                                                                 "sound/bgm/c.bin", "top.bin",    "default.xbe"}
                                     // (an empty file takes no sector: it shares the next file's offset
                                     // and keeps its list place before it)
                                     : std::vector<std::string> {"sound/bgm/c.bin", "data/a.bin", "top.bin",
                                                                 "data/b.bin",      "empty.bin",  "default.xbe"};
    EXPECT_EQ(reports.Files(), expected);
    ASSERT_FALSE(reports.all.empty());
    EXPECT_EQ(reports.all.back(), (std::pair<float, std::string>(1.0f, "")));
    EXPECT_EQ(reports.all.front().first, 0.0f);
    for (size_t i = 1; i < reports.all.size(); ++i) EXPECT_LE(reports.all[i - 1].first, reports.all[i].first);
    // The same installation again over the first: the same files.
    ASSERT_TRUE(Install(error)) << error;
    ExpectInstalled(files);
}

TEST_P(InstallEngineTest, ReportsEachFileStartAndEvery16MiB) {
    const std::vector<GameFile> files = {
        {"big.bin", Bytes(40 * kMiB, 1)}, {"default.xbe", Bytes(100, 2)}, {"mid.bin", Bytes(15 * kMiB, 3)}};
    MakeGame(files);
    Reports reports;
    std::string error;
    ASSERT_TRUE(Install(error, &reports)) << error;
    const double total = 55.0 * kMiB + 100;
    const std::vector<std::pair<float, std::string>> expected = {
        {0.0f, "big.bin"},
        {static_cast<float>(16 * kMiB / total), "big.bin"},
        {static_cast<float>(32 * kMiB / total), "big.bin"},
        {static_cast<float>(40 * kMiB / total), "mid.bin"},
        {static_cast<float>(55 * kMiB / total), "default.xbe"},
        {1.0f, ""},
    };
    EXPECT_EQ(reports.all, expected);
    ExpectInstalled(files);
}

TEST_P(InstallEngineTest, AChangedByteUndoesEverythingThisRunMade) {
    std::vector<GameFile> files = SmallGame();
    std::vector<GameFile> stored = files;
    stored[4].data[1000] ^= 0x01; // sound/bgm/c.bin, in the middle of the order
    MakeGame(files, stored);
    // Before the run: a file of the player's, an earlier copy of a file read
    // before the broken one and of one read after it, a marker, and an
    // empty folder of the list's.
    WriteFile(game / "saves" / "player.txt", "mine");
    WriteFile(game / "data" / "a.bin", "old a");
    WriteFile(game / "top.bin", "old top");
    WriteFile(game / "default.xbe", "old marker");
    fs::create_directories(game / "sound");
    const auto before = Snapshot(game);

    std::string error;
    ASSERT_FALSE(Install(error));
    EXPECT_EQ(error, "File sound/bgm/c.bin does not match any known version.");
    std::map<std::string, std::string> expected = before;
    expected.erase("default.xbe"); // the marker goes first and comes back only with a whole game
    // data/a.bin was read before the broken file: the verified copy stays.
    const auto after = Snapshot(game);
    expected["data/a.bin"] = after.count("data/a.bin") ? after.at("data/a.bin") : "missing";
    EXPECT_EQ(ReadFileText(game / "data" / "a.bin"), files[0].data);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(ReadFileText(game / "top.bin"), "old top");
    EXPECT_FALSE(fs::exists(game / "data" / "b.bin"));
    EXPECT_FALSE(fs::exists(game / "sound" / "bgm"));
    EXPECT_TRUE(fs::is_directory(game / "sound"));

    // Into a fresh folder: nothing at all remains but the folder itself.
    const fs::path fresh = dir.path() / "fresh" / "game";
    ASSERT_FALSE(Installer::Install(SourcePath(), fresh, nullptr, error));
    EXPECT_EQ(error, "File sound/bgm/c.bin does not match any known version.");
    EXPECT_TRUE(fs::is_empty(fresh));
}

TEST_P(InstallEngineTest, TheGameFolderCannotBeItsOwnSource) {
    MakeGame(SmallGame());
    std::string error;
    ASSERT_TRUE(Install(error)) << error;
    const auto before = Snapshot(game);
    for (const fs::path& source : {game, game / "default.xbe", game / "DEFAULT.XBE", game / "." / "Default.Xbe",
                                   fs::path(game.string() + "/")}) {
        SCOPED_TRACE(source);
        error.clear();
        EXPECT_FALSE(Installer::Install(source, game, nullptr, error));
        EXPECT_EQ(error, "Very funny -_- pick a different folder.");
    }
    EXPECT_EQ(Snapshot(game), before);
}

TEST_P(InstallEngineTest, AMissingFileIsNamedInListOrder) {
    std::vector<GameFile> files = SmallGame();
    std::vector<GameFile> stored = {files[0], files[2], files[3], files[5]}; // no data/b.bin, no sound/bgm/c.bin
    MakeGame(files, stored);
    std::string error;
    EXPECT_FALSE(Install(error));
    EXPECT_EQ(error, "File data/b.bin is missing.");
    EXPECT_FALSE(fs::exists(game));
    Installer::SourceInfo info;
    EXPECT_FALSE(Installer::ComputeSourceSize(SourcePath(), info, error));
    EXPECT_EQ(error, "File data/b.bin is missing.");
    EXPECT_NE(info.fileSystem, nullptr); // the opened source stays
    // Without the marker a folder is no game folder; an image just misses it.
    stored = {files[0], files[1], files[3], files[4], files[5]};
    fs::remove_all(SourcePath());
    MakeSource(kind(), SourcePath(), stored);
    EXPECT_FALSE(Install(error));
    EXPECT_EQ(error, "File default.xbe is missing.");
}

TEST_P(InstallEngineTest, TheSourceSizeIsTheSumOfTheListedFiles) {
    std::vector<GameFile> files = SmallGame();
    std::vector<GameFile> stored = files;
    stored.push_back({"extra/unlisted.bin", Bytes(12345, 9)});
    MakeGame(files, stored);
    Installer::SourceInfo info;
    info.totalSize = 77;
    std::string error;
    const fs::path source = kind() == SourceKind::Folder ? SourcePath() / "DEFAULT.XBE" : SourcePath();
    ASSERT_TRUE(Installer::ComputeSourceSize(source, info, error)) << error;
    uint64_t total = 0;
    for (const GameFile& f : files) total += f.data.size();
    EXPECT_EQ(info.totalSize, total);
    ASSERT_NE(info.fileSystem, nullptr);
    EXPECT_NE(info.fileSystem->find("extra/unlisted.bin"), nullptr);
}

TEST_P(InstallEngineTest, ALinkAtAListPathIsReplacedNeverWrittenThrough) {
    std::vector<GameFile> files = SmallGame();
    MakeGame(files);
    // Links at list paths: one to a file outside, one to the very source
    // file being read (when the source is a folder), one dangling, one to
    // a FIFO.
    const fs::path outside = dir.path() / "outside";
    WriteFile(outside / "precious.bin", "precious");
    fs::create_directories(game / "data");
    fs::create_symlink(outside / "precious.bin", game / "data" / "a.bin");
    if (kind() == SourceKind::Folder) fs::create_symlink(SourcePath() / "data" / "b.bin", game / "data" / "b.bin");
    fs::create_symlink(outside / "nothing.bin", game / "top.bin");
    special_files::Make(special_files::Kind::LinkToFifo, game / "empty.bin", outside, 0);
    const auto outsideBefore = Snapshot(outside);
    const auto sourceBefore = kind() == SourceKind::Folder ? Snapshot(SourcePath()) : Snapshot(dir.path() / "none");

    std::string error;
    ASSERT_TRUE(Install(error)) << error;
    ExpectInstalled(files);
    EXPECT_EQ(Snapshot(outside), outsideBefore);
    EXPECT_FALSE(fs::exists(outside / "nothing.bin"));
    if (kind() == SourceKind::Folder) {
        EXPECT_EQ(Snapshot(SourcePath()), sourceBefore);
    }
}

TEST_P(InstallEngineTest, FolderAndFileProblemsInTheInstallFolderAreNamed) {
    MakeGame(SmallGame());
    std::string error;
    // The install folder cannot be made under a file.
    WriteFile(dir.path() / "plain", "x");
    EXPECT_FALSE(Installer::Install(SourcePath(), dir.path() / "plain" / "game", nullptr, error));
    EXPECT_EQ(error, "Unable to create the install folder.");
    // A file where the list needs a folder: what was written before is undone.
    WriteFile(game / "sound", "not a folder");
    auto before = Snapshot(game);
    EXPECT_FALSE(Install(error));
    EXPECT_EQ(error, "Unable to create the folder for sound/bgm/c.bin.");
    EXPECT_EQ(Snapshot(game), before);
    // A folder where the list needs a file.
    fs::remove(game / "sound");
    WriteFile(game / "top.bin" / "inside.txt", "a folder's file");
    before = Snapshot(game);
    EXPECT_FALSE(Install(error));
    EXPECT_EQ(error, "Unable to create file top.bin.");
    EXPECT_EQ(Snapshot(game), before);
}

// An install folder the player may not write to (as an ordinary user: root
// writes anywhere).
TEST_P(InstallEngineTest, AnInstallFolderThatCannotBeWrittenIsNamed) {
    MakeGame({{"a.bin", Bytes(10, 1)}, {"default.xbe", Bytes(10, 2)}});
    fs::create_directories(game);
    WriteFile(game / "default.xbe", "an old marker");
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(game, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const auto before = Snapshot(game);
    unprivileged::Run([&] {
        std::string error;
        EXPECT_FALSE(Install(error));
        EXPECT_EQ(error, "Unable to create file a.bin.");
    });
    EXPECT_EQ(Snapshot(game), before);
    // The first file in a folder of its own: the folder cannot be made.
    table.reset();
    fs::remove_all(SourcePath());
    MakeGame({{"data/a.bin", Bytes(10, 1)}, {"default.xbe", Bytes(10, 2)}});
    unprivileged::Run([&] {
        std::string error;
        EXPECT_FALSE(Install(error));
        EXPECT_EQ(error, "Unable to create the folder for data/a.bin.");
    });
    EXPECT_EQ(Snapshot(game), before);
}

// A full disk under the install folder (a small filesystem in a private
// mount namespace of a child process): the file being written is named, and
// the installation is undone.
TEST_P(InstallEngineTest, AFullDiskIsNamedAndUndone) {
    std::vector<GameFile> files = {
        {"a.bin", Bytes(100 * 1024, 1)}, {"b.bin", Bytes(600 * 1024, 2)}, {"default.xbe", Bytes(1000, 3)}};
    MakeGame(files);
    fs::create_directories(game);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0) _exit(77);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        if (mount("tw-full", game.c_str(), "tmpfs", 0, "size=512k") != 0) _exit(77);
        WriteFile(game / "player.txt", "mine");
        const auto before = Snapshot(game);
        std::string error;
        const bool ok = Installer::Install(SourcePath(), game, nullptr, error);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "Failed to write file b.bin.");
        EXPECT_EQ(Snapshot(game), before);
        // With room, the same installation completes.
        umount(game.c_str());
        EXPECT_TRUE(Installer::Install(SourcePath(), game, nullptr, error)) << error;
        fflush(nullptr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are above";
}

// An installation killed part-way leaves its new file behind; the next one
// clears it and completes.
TEST_P(InstallEngineTest, AnInstallationAfterAKilledOneCompletesAndLeavesNoTemporaries) {
    std::vector<GameFile> files = {
        {"data/big.bin", Bytes(40 * kMiB, 1)}, {"default.xbe", Bytes(100, 2)}, {"small.bin", Bytes(10, 3)}};
    MakeGame(files);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::string error;
        Installer::Install(
            SourcePath(), game,
            [](const Progress& p) {
                if (p.fraction > 0.3f) raise(SIGKILL); // 16 MiB into data/big.bin
            },
            error);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(Temporaries(game).size(), 1u);
    EXPECT_FALSE(fs::exists(game / "default.xbe"));
    std::string error;
    ASSERT_TRUE(Install(error)) << error;
    ExpectInstalled(files);
}

TEST_P(InstallEngineTest, TheInstallCheckVerifiesTheFolderOnly) {
    std::vector<GameFile> files = SmallGame();
    MakeGame(files);
    std::string error;
    ASSERT_TRUE(Install(error)) << error;
    WriteFile(game / "extra" / "unlisted.bin", "extra");
    Reports reports;
    ASSERT_TRUE(Installer::CheckInstallFolder(game, reports.Callback(), error)) << error;
    EXPECT_EQ(reports.Files(), (std::vector<std::string> {"data/a.bin", "data/b.bin", "empty.bin", "sound/bgm/c.bin",
                                                          "top.bin", "default.xbe"}));
    EXPECT_EQ(reports.all.back(), (std::pair<float, std::string>(1.0f, "")));
    std::string bytes = ReadFileText(game / "data" / "b.bin");
    bytes[69999] ^= 0x80;
    WriteFile(game / "data" / "b.bin", bytes);
    const auto before = Snapshot(game);
    EXPECT_FALSE(Installer::CheckInstallFolder(game, nullptr, error));
    EXPECT_EQ(error, "File data/b.bin does not match any known version.");
    EXPECT_EQ(Snapshot(game), before);
    // Every listed file is looked for before any is read.
    fs::remove(game / "top.bin");
    EXPECT_FALSE(Installer::CheckInstallFolder(game, nullptr, error));
    EXPECT_EQ(error, "File top.bin is missing.");
    fs::remove(game / "data" / "b.bin");
    EXPECT_FALSE(Installer::CheckInstallFolder(game, nullptr, error));
    EXPECT_EQ(error, "File data/b.bin is missing.");
    EXPECT_FALSE(Installer::CheckInstallFolder(dir.path() / "nowhere", nullptr, error));
    EXPECT_EQ(error, "Unable to read the install folder.");
}

INSTANTIATE_TEST_SUITE_P(BothSources, InstallEngineTest, testing::Values(SourceKind::Folder, SourceKind::Image),
                         [](const testing::TestParamInfo<SourceKind>& info) { return NameOf(info.param); });

class InstallEngineSourceTest : public testing::Test {
protected:
    TempDir dir {"tw-install-source"};
};

TEST_F(InstallEngineSourceTest, AFileNamedLikeAnExecutableStandsForItsFolder) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/games/x/default.xbe", "/games/x"},     {"/games/x/DEFAULT.XBE", "/games/x"},
        {"/games/x/Other.XbE", "/games/x"},       {"default.xbe", "."},
        {"/games/x.iso", "/games/x.iso"},         {"/games/x", "/games/x"},
        {"/games/x.xbe.iso", "/games/x.xbe.iso"}, {"/games/.xbe", "/games/.xbe"},
    };
    for (const auto& c : cases) EXPECT_EQ(Installer::NormaliseSource(c.in), fs::path(c.out)) << c.in;
}

TEST_F(InstallEngineSourceTest, UnreadableSourcesAreNamedWithoutWaiting) {
    special_files::HangGuard guard(60);
    ScopedFileTable table(std::vector<GameFile> {{"default.xbe", "x"}});
    std::string error;
    for (const special_files::KindName& kind : special_files::kAllKinds) {
        if (kind.kind == special_files::Kind::Folder) continue;
        SCOPED_TRACE(kind.name);
        const fs::path source = dir.path() / (std::string(kind.name) + ".iso");
        special_files::Make(kind.kind, source, dir.path() / (std::string("outside-") + kind.name), 1 << 20);
        EXPECT_EQ(Installer::OpenGameSource(source, error), nullptr);
        EXPECT_EQ(error, "Unable to read the game source.");
        EXPECT_FALSE(Installer::Install(source, dir.path() / "game", nullptr, error));
        EXPECT_EQ(error, "Unable to read the game source.");
    }
    EXPECT_FALSE(fs::exists(dir.path() / "game"));
    // A folder whose marker is a folder, or a FIFO that the walk cannot list
    // as a file.
    fs::create_directories(dir.path() / "a" / "default.xbe");
    EXPECT_EQ(Installer::OpenGameSource(dir.path() / "a", error), nullptr);
    EXPECT_EQ(error, "File default.xbe is missing.");
    fs::create_directories(dir.path() / "b");
    special_files::Make(special_files::Kind::Fifo, dir.path() / "b" / "default.xbe", dir.path() / "outside-b", 0);
    auto fifo = Installer::OpenGameSource(dir.path() / "b", error);
    ASSERT_NE(fifo, nullptr);
    std::vector<Installer::FileEntry> list;
    EXPECT_FALSE(Installer::BuildFileList(*fifo, list, error));
    EXPECT_EQ(error, "File default.xbe is missing.");
}

TEST_F(InstallEngineSourceTest, AFileThatChangesWhileItIsReadIsNamed) {
    const std::vector<GameFile> files = {{"a.bin", Bytes(100, 1)}, {"default.xbe", Bytes(10, 2)}};
    ScopedFileTable table(files);
    MakeSource(SourceKind::Folder, dir.path() / "source", files);
    std::string error;
    auto fileSystem = Installer::OpenGameSource(dir.path() / "source", error);
    ASSERT_NE(fileSystem, nullptr);
    std::vector<Installer::FileEntry> list;
    ASSERT_TRUE(Installer::BuildFileList(*fileSystem, list, error));
    EXPECT_TRUE(Installer::CheckFiles(*fileSystem, list, nullptr, nullptr, error)) << error;
    WriteFile(dir.path() / "source" / "a.bin", Bytes(101, 1));
    EXPECT_FALSE(Installer::CheckFiles(*fileSystem, list, nullptr, nullptr, error));
    EXPECT_EQ(error, "Failed to read file a.bin.");
}

TEST_F(InstallEngineSourceTest, ImageDataPastTheEndIsNamedAndUndone) {
    const std::vector<GameFile> files = {
        {"a.bin", Bytes(100, 1)}, {"default.xbe", Bytes(10, 2)}, {"z.bin", Bytes(5000, 3)}};
    ScopedFileTable table(files);
    xdvdfs::ImageLayout layout;
    MakeSource(SourceKind::Image, dir.path() / "game.iso", files, &layout);
    fs::resize_file(dir.path() / "game.iso", layout.DataOffset("z.bin") + 4000);
    std::string error;
    EXPECT_FALSE(Installer::Install(dir.path() / "game.iso", dir.path() / "game", nullptr, error));
    EXPECT_EQ(error, "Failed to read file z.bin.");
    EXPECT_TRUE(fs::is_empty(dir.path() / "game"));
}

TEST_F(InstallEngineSourceTest, TheListIsOrderedByOffsetWithTheMarkerLast) {
    const std::vector<GameFile> files = {
        {"a.bin", "a"}, {"b.bin", "b"}, {"c.bin", "c"}, {"default.xbe", "x"}, {"e.bin", "e"}};
    ScopedFileTable table(files);
    MakeSource(SourceKind::Image, dir.path() / "game.iso", {files[3], files[4], files[1], files[0], files[2]});
    std::string error;
    auto fileSystem = Installer::OpenGameSource(dir.path() / "game.iso", error);
    ASSERT_NE(fileSystem, nullptr);
    std::vector<Installer::FileEntry> list;
    ASSERT_TRUE(Installer::BuildFileList(*fileSystem, list, error));
    std::vector<std::string> order;
    for (const Installer::FileEntry& entry : list) order.push_back(entry.path);
    EXPECT_EQ(order, (std::vector<std::string> {"e.bin", "b.bin", "a.bin", "c.bin", "default.xbe"}));
    for (const Installer::FileEntry& entry : list) {
        EXPECT_EQ(entry.digestCount, 1u);
        EXPECT_EQ(*entry.digests, Digest(std::string(1, entry.path[0] == 'd' ? 'x' : entry.path[0])));
    }
}

} // namespace
