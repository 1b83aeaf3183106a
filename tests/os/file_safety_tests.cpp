// The file services on the odd things a player's file can be (FIFOs, devices,
// links, folders, huge or unreadable files): no call blocks, none reads
// without end, only regular files are ever replaced, a replaced file stays
// readable by its owner, a killed save's leftovers are cleaned up, a folder
// can be locked, and writes fail with an error instead of a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/os.h"
#include "support/file_text.h"
#include "support/process_probe.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;
using special_files::Kind;

namespace {

constexpr uint64_t kCap = 1000;

class FileSafetyTest : public testing::TestWithParam<special_files::KindName> {
protected:
    void SetUp() override {
        fs::create_directories(folder);
        fs::permissions(dir.path(), fs::perms::all); // reachable by the unprivileged part
    }
    Kind kind() const { return GetParam().kind; }
    void Make(const std::string& contents = "old") { special_files::Make(kind(), file, outside, kCap + 1, contents); }
    // Names left in the file's folder that look like a replacement's new file.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find(".tmp-") != std::string::npos) names.push_back(e.path().filename());
        return names;
    }

    TempDir dir {"tw-os-files"};
    fs::path folder = dir.path() / "user";
    fs::path outside = dir.path() / "outside";
    fs::path file = folder / "config.toml";
    special_files::HangGuard guard {30};
};

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string KindName(const testing::TestParamInfo<special_files::KindName>& info) {
    return info.param.name;
}

} // namespace

// What each kind gives: the reason a read is refused with (and its code),
// and the reason a replacement is refused with (null: it is replaced).
struct Expected {
    Kind kind;
    const char* readReason; // null: read (root reads an unreadable file)
    int readCode;
    const char* replaceReason;
};
// clang-format off
constexpr Expected kExpected[] = {
    {Kind::Fifo,         "not a regular file (a FIFO)",             EINVAL, "not a regular file (a FIFO)"},
    {Kind::LinkToFifo,   "not a regular file (a FIFO)",             EINVAL, "what it links to is not a regular file (a FIFO)"},
    {Kind::LinkToDevice, "not a regular file (a character device)", EINVAL, "what it links to is not a regular file (a character device)"},
    {Kind::DanglingLink, "No such file or directory",               ENOENT, nullptr},
    {Kind::LinkLoop,     "Too many levels of symbolic links",       ELOOP,  "Too many levels of symbolic links"},
    {Kind::Folder,       "not a regular file (a folder)",           EISDIR, "not a regular file (a folder)"},
    {Kind::Unreadable,   nullptr,                                   0,      nullptr},
    {Kind::Oversized,    "larger than 1000 bytes",                  EFBIG,  nullptr},
};
// clang-format on

const Expected& ExpectedFor(Kind kind) {
    return *std::find_if(std::begin(kExpected), std::end(kExpected), [&](const Expected& e) { return e.kind == kind; });
}

// Reading: refused with the reason, never blocked, never past the cap.
TEST_P(FileSafetyTest, ReadRegularFileRefusesWhatIsNotAFile) {
    Make();
    const Expected& expected = ExpectedFor(kind());
    std::string contents = "stale";
    Error error;
    const bool ok = os::ReadRegularFile(file, kCap, contents, &error);
    const std::string prefix = file.string() + ": ";
    if (expected.readReason) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.Code(), expected.readCode);
        EXPECT_EQ(error.Message(), prefix + expected.readReason);
        EXPECT_EQ(contents, "");
    } else {
        EXPECT_TRUE(ok) << error.Message();
        EXPECT_EQ(contents, "old");
    }
    if (kind() == Kind::Unreadable) {
        // An ordinary user is refused with the system's reason.
        unprivileged::GiveAway(folder);
        unprivileged::Run([&] {
            std::string text;
            Error reason;
            EXPECT_FALSE(os::ReadRegularFile(file, kCap, text, &reason));
            EXPECT_EQ(reason.Message(), prefix + "Permission denied");
        });
    }
    special_files::ExpectLeftAlone(kind(), file, outside);
}

// Holding a file never opens it: only a regular file is held, and what is
// refused is refused for the reason a read would give.
TEST_P(FileSafetyTest, PinnedFileHoldsOnlyARegularFile) {
    Make();
    const Expected& expected = ExpectedFor(kind());
    const bool regular = kind() == Kind::Unreadable || kind() == Kind::Oversized;
    os::PinnedFile pinned;
    Error error;
    EXPECT_EQ(pinned.Pin(file, &error), regular) << error.Message();
    EXPECT_EQ(pinned.OpenPath().empty(), !regular);
    if (!regular) {
        EXPECT_EQ(error.Message(), file.string() + ": " + expected.readReason);
    }
    special_files::ExpectLeftAlone(kind(), file, outside);
}

// Replacing: only a regular file (or nothing at the end of a dangling link)
// is replaced; everything else is refused before a byte is written, and no
// new file is left behind either way.
TEST_P(FileSafetyTest, ReplaceFileContentsReplacesOnlyRegularFiles) {
    Make();
    const Expected& expected = ExpectedFor(kind());
    Error error;
    const bool ok = os::ReplaceFileContents(file, "new", &error);
    if (expected.replaceReason) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.Message(), "cannot replace " + file.string() + ": " + expected.replaceReason);
    } else {
        EXPECT_TRUE(ok) << error.Message();
        // Through a dangling link the file it names is written, the link kept.
        const fs::path written = kind() == Kind::DanglingLink ? special_files::DanglingTarget(outside) : fs::path(file);
        EXPECT_EQ(ReadFileText(written), "new");
        // A file its owner could not read is readable by them from now on.
        if (kind() == Kind::Unreadable) {
            EXPECT_EQ(ModeOf(file), 0400u);
        }
    }
    special_files::ExpectLeftAlone(kind(), file, outside);
    EXPECT_EQ(Leftovers(), std::vector<std::string> {});

    // The two-step form refuses the same files, creating nothing.
    error.Clear();
    fs::path temporary = os::CreateReplacementFile(file, &error);
    EXPECT_EQ(temporary.empty(), !ok) << error.Message();
    if (!temporary.empty()) {
        std::ofstream(temporary) << "newer";
        EXPECT_TRUE(os::CommitReplacementFile(temporary, file, &error)) << error.Message();
        EXPECT_EQ(ReadFileText(fs::canonical(file)), "newer");
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string> {});
}

// The name a held file gives reaches that file, even after the path was
// given to another (a FIFO swapped in after the check cannot be opened).
// Opening for reading never blocks and keeps only a regular file.
TEST_P(FileSafetyTest, FileReaderOpensOnlyARegularFile) {
    Make();
    const Expected& expected = ExpectedFor(kind());
    // (Only root opens a file without permissions.)
    const bool regular = (kind() == Kind::Unreadable && unprivileged::RunningAsRoot()) || kind() == Kind::Oversized;
    os::FileReader reader;
    Error error;
    EXPECT_EQ(reader.Open(file, &error), regular) << error.Message();
    EXPECT_EQ(reader.IsOpen(), regular);
    if (regular) {
        EXPECT_EQ(reader.Size(), kind() == Kind::Oversized ? kCap + 1 : 3u);
    } else if (kind() != Kind::Unreadable) {
        EXPECT_EQ(error.Message(), file.string() + ": " + expected.readReason);
        EXPECT_EQ(error.Code(), expected.readCode);
    }
    special_files::ExpectLeftAlone(kind(), file, outside);
}

// A new file beside the path never looks at what is there; renaming it over
// the path replaces the entry itself (a link, never what it points at), and
// only a folder refuses it.
TEST_P(FileSafetyTest, RenameOverReplacesTheEntryNeverItsTarget) {
    Make();
    os::FileWriter writer;
    Error error;
    const fs::path temporary = os::CreateFileBeside(file, writer, &error);
    ASSERT_FALSE(temporary.empty()) << error.Message();
    EXPECT_EQ(temporary.parent_path(), folder);
    EXPECT_EQ(temporary.filename().string().rfind(".config.toml.tmp-" + std::to_string(getpid()) + "-", 0), 0u)
        << temporary;
    EXPECT_TRUE(writer.Write("new", 3, &error)) << error.Message();
    EXPECT_TRUE(writer.Close(&error)) << error.Message();
    const bool replaced = os::RenameOver(temporary, file, &error);
    if (kind() == Kind::Folder) {
        EXPECT_FALSE(replaced);
        EXPECT_EQ(error.Message(), "cannot replace " + file.string() + ": Is a directory");
        EXPECT_EQ(ReadFileText(temporary), "new");
        special_files::ExpectLeftAlone(kind(), file, outside);
        return;
    }
    ASSERT_TRUE(replaced) << error.Message();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(ReadFileText(file), "new");
    EXPECT_EQ(Leftovers(), std::vector<std::string> {});
    std::error_code ec;
    if (kind() == Kind::LinkToFifo) {
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(special_files::OutsideFifo(outside))));
    }
    EXPECT_FALSE(fs::exists(special_files::DanglingTarget(outside), ec));
    if (kind() == Kind::LinkLoop) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(special_files::LoopPartner(file))));
    }
}

TEST(PinnedFile, OpensTheFileItHolds) {
    TempDir dir {"tw-os-pinned"};
    const fs::path path = dir.path() / "Save.dat";
    std::ofstream(path) << "checked";
    os::PinnedFile pinned;
    ASSERT_TRUE(pinned.Pin(path));
    fs::rename(path, dir.path() / "elsewhere");
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    special_files::HangGuard guard {30};
    EXPECT_EQ(ReadFileText(pinned.OpenPath()), "checked");
    // Opened for writing too: the held file is what changes.
    std::ofstream(pinned.OpenPath(), std::ios::app) << " and written";
    EXPECT_EQ(ReadFileText(dir.path() / "elsewhere"), "checked and written");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileSafetyTest, testing::ValuesIn(special_files::kAllKinds), KindName);

// A replaced file keeps the player's permissions, set once it is complete:
// a read-only file is still updated, a private one stays private.
TEST(FileModes, ReplacedFilesKeepTheirModeWithOwnerRead) {
    TempDir dir {"tw-os-modes"};
    const struct {
        mode_t before, after;
    } cases[] = {{0444, 0444}, {0640, 0640}, {0600, 0600}, {0000, 0400}, {0200, 0600}, {0755, 0755}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before));
        const fs::path file = dir.path() / "file";
        std::ofstream(file) << "old";
        ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        ASSERT_TRUE(os::ReplaceFileContents(file, "new"));
        EXPECT_EQ(ModeOf(file), c.after);

        // The two-step form: private while it is filled, the old mode after.
        ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        fs::path temporary = os::CreateReplacementFile(file);
        ASSERT_FALSE(temporary.empty());
        EXPECT_EQ(ModeOf(temporary), 0600u);
        ASSERT_TRUE(os::CommitReplacementFile(temporary, file));
        EXPECT_EQ(ModeOf(file), c.after);
        fs::remove(file);
    }
}

// An ordinary user updates a file of theirs that they made read-only, and
// can read back one they made unreadable once it has been saved again.
TEST(FileModes, AnOrdinaryUserUpdatesReadOnlyAndUnreadableFiles) {
    TempDir dir {"tw-os-user-modes"};
    const fs::path readOnly = dir.path() / "Save.dat", unreadable = dir.path() / "config.toml";
    std::ofstream(readOnly) << "run 1";
    std::ofstream(unreadable) << "old";
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(chmod(unreadable.c_str(), 0000), 0);
    unprivileged::GiveAway(dir.path());
    unprivileged::Run([&] {
        // Written through a file of the caller's, as the game's save is.
        fs::path temporary = os::CreateReplacementFile(readOnly);
        ASSERT_FALSE(temporary.empty());
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            ASSERT_TRUE(out.is_open());
            out << "run 2";
        }
        Error error;
        EXPECT_TRUE(os::CommitReplacementFile(temporary, readOnly, &error)) << error.Message();
        EXPECT_EQ(ReadFileText(readOnly), "run 2");
        EXPECT_EQ(ModeOf(readOnly), 0444u);

        EXPECT_TRUE(os::ReplaceFileContents(unreadable, "new", &error)) << error.Message();
        std::string text;
        EXPECT_TRUE(os::ReadRegularFile(unreadable, kCap, text, &error)) << error.Message();
        EXPECT_EQ(text, "new");
    });
}

// Only the new files of unfinished replacements go: regular files with
// exactly the name pattern, in that folder only.
TEST(LeftoverFiles, OnlyUnfinishedReplacementsAreRemoved) {
    TempDir dir {"tw-os-leftovers"};
    const fs::path folder = dir.path() / "user";
    fs::create_directories(folder / "save");
    fs::create_directories(dir.path() / "outside");
    for (const char* name : {".config.toml.tmp-4242-0", ".registry.ini.tmp-1-17"})
        std::ofstream(folder / name) << "half a file";
    const std::vector<std::string> kept = {
        ".config.toml.tmp-x-1", ".config.toml.tmp-1-",  ".config.toml.tmp-1", "config.toml.tmp-1-2", ".tmp-1-2",
        "config.toml",          ".config.toml.tmp-1-2x"};
    for (const std::string& name : kept) std::ofstream(folder / name) << "keep";
    std::ofstream(dir.path() / "outside" / "target") << "keep";
    fs::create_symlink(dir.path() / "outside" / "target", folder / ".link.tmp-1-2");
    fs::create_directory(folder / ".folder.tmp-1-2");
    std::ofstream(folder / "save" / ".Save.dat.tmp-5-6") << "another folder";

    Error error;
    std::vector<fs::path> removed = os::RemoveLeftoverReplacementFiles(folder, &error);
    EXPECT_FALSE(error) << error.Message();
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<fs::path> {folder / ".config.toml.tmp-4242-0", folder / ".registry.ini.tmp-1-17"}));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::is_symlink(folder / ".link.tmp-1-2"));
    EXPECT_EQ(ReadFileText(dir.path() / "outside" / "target"), "keep");
    EXPECT_TRUE(fs::is_directory(folder / ".folder.tmp-1-2"));
    EXPECT_TRUE(fs::exists(folder / "save" / ".Save.dat.tmp-5-6"));

    // A missing folder has nothing to clean; a file in its place says why.
    EXPECT_TRUE(os::RemoveLeftoverReplacementFiles(dir.path() / "absent", &error).empty());
    EXPECT_FALSE(error);
    EXPECT_TRUE(os::RemoveLeftoverReplacementFiles(folder / "config.toml", &error).empty());
    EXPECT_EQ(error.Message(), "cannot list " + (folder / "config.toml").string() + ": Not a directory");
}

// Reads at any offset; short only where the file ends.
TEST(FileReader, ReadsAtOffsetsUpToTheEnd) {
    TempDir dir {"tw-os-reader"};
    std::ofstream(dir.path() / "file", std::ios::binary) << "0123456789";
    os::FileReader reader;
    ASSERT_TRUE(reader.Open(dir.path() / "file"));
    char buffer[8] = {};
    EXPECT_EQ(reader.ReadAt(2, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "2345");
    EXPECT_EQ(reader.ReadAt(7, buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(reader.ReadAt(10, buffer, 8), 0);
    EXPECT_EQ(reader.ReadAt(~0ull, buffer, 8), 0);
    reader.Close();
    Error error;
    EXPECT_EQ(reader.ReadAt(0, buffer, 1, &error), -1);
    EXPECT_EQ(error.Message(), "no file is open");
}

// The file system holding a path is flushed; a path that is not there is named.
TEST(SyncFileSystem, FlushesOrNamesThePath) {
    TempDir dir {"tw-os-sync"};
    Error error;
    EXPECT_TRUE(os::SyncFileSystem(dir.path(), &error)) << error.Message();
    EXPECT_FALSE(os::SyncFileSystem(dir.path() / "missing", &error));
    EXPECT_EQ(error.Message(), "cannot flush " + (dir.path() / "missing").string() + ": No such file or directory");
}

TEST(FolderLock, OneHolderAtATime) {
    TempDir dir {"tw-os-lock"};
    os::FolderLock first, second;
    EXPECT_EQ(first.TryLock(dir.path()), os::FolderLock::Result::Locked);
    EXPECT_EQ(first.TryLock(dir.path()), os::FolderLock::Result::Locked); // held already
    EXPECT_EQ(second.TryLock(dir.path()), os::FolderLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.IsLocked());

    // Another process is kept out too, and a started process does not hold it.
    pid_t pid = fork();
    if (pid == 0) {
        os::FolderLock other;
        _exit(other.TryLock(dir.path()) == os::FolderLock::Result::HeldElsewhere ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first.Unlock();
    EXPECT_EQ(second.TryLock(dir.path()), os::FolderLock::Result::Locked);

    os::FolderLock third;
    Error error;
    EXPECT_EQ(third.TryLock(dir.path() / "absent", &error), os::FolderLock::Result::Failed);
    EXPECT_EQ(error.Message(), "cannot lock " + (dir.path() / "absent").string() + ": No such file or directory");
}

// With the two signals ignored, a write to a pipe nobody reads and a write
// past the file-size limit fail with their error; the process goes on.
TEST(WriteSignals, WritesFailInsteadOfEndingTheProcess) {
    TempDir dir {"tw-os-signals"};
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        os::IgnoreWriteSignals();
        int fds[2];
        if (pipe(fds) != 0) _exit(10);
        close(fds[0]);
        if (write(fds[1], "x", 1) != -1 || errno != EPIPE) _exit(11);
        rlimit limit {512, 512};
        setrlimit(RLIMIT_FSIZE, &limit);
        Error error;
        if (os::ReplaceFileContents(dir.path() / "big", std::string(4096, 'x'), &error)) _exit(12);
        if (error.Code() != EFBIG) _exit(13);
        // The failed save left nothing behind.
        if (std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()) != 0) _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Programs started later get the default handling back.
TEST(WriteSignals, StartedProcessesGetTheDefaults) {
    TempDir dir {"tw-os-signal-defaults"};
    struct sigaction oldPipe {
    }, oldSize {};
    sigaction(SIGPIPE, nullptr, &oldPipe);
    sigaction(SIGXFSZ, nullptr, &oldSize);
    os::IgnoreWriteSignals();
    const fs::path out = dir.path() / "signals";
    int pid = os::StartProcess(BinPath("tw_test_helper"), {"signals", out.string()}, {});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(os::WaitProcess(pid), 0);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGXFSZ, &oldSize, nullptr);
    EXPECT_EQ(ReadFileText(out), "SIGPIPE default\nSIGXFSZ default\n");
}
