#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "base/folders.h"
#include "support/file_text.h"
#include "support/log_capture.h"
#include "support/special_files.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

class FoldersTest : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("tw_folders_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "program");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(FoldersTest, PortableModeUsesProgramFolder) {
    std::ofstream(root / "program" / "portable.txt") << "";
    EXPECT_EQ(ComputeUserFolder(root / "program", root / "data"), root / "program");
}

TEST_F(FoldersTest, DataFolderOtherwise) {
    EXPECT_EQ(ComputeUserFolder(root / "program", root / "data"), root / "data" / "Tarnwick");
    // Nothing is created until something is written.
    EXPECT_FALSE(fs::exists(root / "data"));
}

// A "portable.txt" that cannot be looked at (a link loop, a folder that
// cannot be searched) does not end the process: the reason is kept for
// start-up to tell the player, and no folder is guessed as portable.
TEST_F(FoldersTest, PortableFileThatCannotBeLookedAtIsReported) {
    fs::create_symlink("portable.txt", root / "program" / "portable.txt");
    Error error;
    EXPECT_EQ(ComputeUserFolder(root / "program", root / "data", &error), root / "data" / "Tarnwick");
    EXPECT_EQ(error.Code(), ELOOP);
    EXPECT_EQ(error.Message(), (root / "program" / "portable.txt").string() + ": Too many levels of symbolic links");
}

TEST_F(FoldersTest, ExistenceTestsReportWhatTheyCannotTell) {
    std::ofstream(root / "file") << "x";
    fs::create_symlink("loop", root / "loop");
    const struct {
        fs::path path;
        bool exists;
        int code; // 0: no error
    } cases[] = {
        {root / "file", true, 0},
        {root / "absent", false, 0},
        {root / "absent" / "deeper", false, 0},
        {root / "file" / "below", false, 0}, // "not a directory" counts as not found
        {root / "loop", false, ELOOP},
        {root / "loop" / "below", false, ELOOP},
    };
    for (const auto& c : cases) {
        Error error;
        EXPECT_EQ(PathExists(c.path, &error), c.exists) << c.path;
        EXPECT_EQ(error.IsSet() ? error.Code() : 0, c.code) << c.path;
        if (error) {
            EXPECT_EQ(error.Message().rfind(c.path.string() + ": ", 0), 0u) << error.Message();
        }
    }
}

TEST_F(FoldersTest, NoDataFolderGivesEmpty) {
    EXPECT_EQ(ComputeUserFolder(root / "program", {}), fs::path());
    EXPECT_EQ(ComputeUserFolder({}, {}), fs::path());
}

TEST(Folders, ExecutableAndGameFolders) {
    fs::path exe = GetExecutablePath();
    EXPECT_EQ(exe.filename(), "tw_base_tests");
    EXPECT_EQ(GetExecutableDirectory(), exe.parent_path());
    EXPECT_EQ(MakeGameDirectory(), "./game");
    InitFolders();
    EXPECT_EQ(ProgramFolder, exe.parent_path());
    EXPECT_FALSE(UserFolder.empty());
}

TEST_F(FoldersTest, RegistryValuesRoundTripAndKeepOthers) {
    fs::path file = root / "user" / "registry.ini";
    EXPECT_TRUE(SetRegistryString(file, "ExecutableFilePath", "/opt/my games/tarnwick"));
    EXPECT_TRUE(SetRegistryString(file, "Other", "1"));
    EXPECT_TRUE(SetRegistryString(file, "ExecutableFilePath", "/second/path"));
    EXPECT_EQ(GetRegistryString(file, "ExecutableFilePath"), "/second/path");
    EXPECT_EQ(GetRegistryString(file, "Other"), "1");
    EXPECT_EQ(GetRegistryString(file, "Missing"), "");
    // Values that would break the file's lines are refused.
    EXPECT_FALSE(SetRegistryString(file, "Bad", "two\nlines"));
    EXPECT_FALSE(SetRegistryString(file, "a=b", "x"));
    // Names fit 255 UTF-16 units; a character beyond the basic plane takes two.
    const std::string clef = "\xF0\x9D\x84\x9E"; // U+1D11E
    const std::string e = "\xC3\xA9";            // U+00E9
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    const std::pair<std::string, bool> names[] = {
        {std::string(255, 'n'), true},
        {std::string(256, 'n'), false},
        {repeat(e, 255), true},
        {repeat(e, 256), false},
        {repeat(clef, 127) + "n", true},
        {repeat(clef, 128), false},
        {"", false},
    };
    for (const auto& [name, accepted] : names) {
        EXPECT_EQ(SetRegistryString(file, name, "v"), accepted) << name.size() << " bytes";
        EXPECT_EQ(GetRegistryString(file, name) == "v", accepted && !name.empty()) << name.size() << " bytes";
    }
    // Every write replaced the file whole: no temporary file is left beside it.
    std::vector<fs::path> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "user"))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path> {"registry.ini"});
}

// registry.ini as something other than the player's plain file: reading never
// blocks or reads without end, a file that cannot be read is not written
// over (its other values would be lost), and only a regular file is replaced.
TEST_F(FoldersTest, RegistryFileOfEveryOddKind) {
    using special_files::Kind;
    special_files::HangGuard guard(30);
    for (const special_files::KindName& k : special_files::kAllKinds) {
        SCOPED_TRACE(k.name);
        const fs::path user = root / k.name, outside = root / (std::string(k.name) + "-outside");
        fs::create_directories(user);
        const fs::path file = user / "registry.ini";
        special_files::Make(k.kind, file, outside, (4u << 20) + 1, "[Software\\Tarnwick]\nOther=1\n");
        Error error;
        const bool set = SetRegistryString(file, "ExecutableFilePath", "/opt/tarnwick", &error);
        switch (k.kind) {
        case Kind::DanglingLink:
            // Written where the link points; the link stays.
            EXPECT_TRUE(set) << error.Message();
            EXPECT_EQ(ReadFileText(special_files::DanglingTarget(outside)),
                      "[Software\\Tarnwick]\nExecutableFilePath=/opt/tarnwick\n");
            break;
        case Kind::Unreadable:
            // Root reads it, so the other value is kept.
            EXPECT_TRUE(set) << error.Message();
            EXPECT_EQ(GetRegistryString(file, "Other"), "1");
            break;
        case Kind::Oversized:
            EXPECT_FALSE(set);
            EXPECT_EQ(error.Message(), file.string() + ": larger than 4194304 bytes");
            EXPECT_EQ(fs::file_size(file), (4u << 20) + 1);
            break;
        default:
            EXPECT_FALSE(set);
            EXPECT_EQ(error.Message().rfind(file.string() + ": ", 0), 0u) << error.Message();
            EXPECT_EQ(GetRegistryString(file, "ExecutableFilePath"), "");
            break;
        }
        special_files::ExpectLeftAlone(k.kind, file, outside);
    }

    // The player's own unreadable file: refused with the reason, left as it is.
    const fs::path user = root / "player";
    fs::create_directories(user);
    special_files::Make(Kind::Unreadable, user / "registry.ini", root / "unused", 0, "[Software\\Tarnwick]\nOther=1\n");
    unprivileged::GiveAway(user);
    unprivileged::Run([&] {
        Error error;
        EXPECT_FALSE(SetRegistryString(user / "registry.ini", "ExecutableFilePath", "/opt/tarnwick", &error));
        EXPECT_EQ(error.Message(), (user / "registry.ini").string() + ": Permission denied");
    });
    fs::permissions(user / "registry.ini", fs::perms::owner_read);
    EXPECT_EQ(ReadFileText(user / "registry.ini"), "[Software\\Tarnwick]\nOther=1\n");
}

// The start-up call tells why the path could not be recorded.
TEST_F(FoldersTest, ARegistryThatCannotBeWrittenIsLogged) {
    const fs::path saved = UserFolder;
    UserFolder = root / "user";
    fs::create_directories(UserFolder / "registry.ini");
    const std::string log = CaptureLog([] { WriteExecutablePathToRegistry(); });
    UserFolder = saved;
    EXPECT_EQ(log, "[WriteExecutablePathToRegistry] Cannot record where the program lives: " +
                       (root / "user" / "registry.ini").string() + ": not a regular file (a folder)\n");
}

TEST_F(FoldersTest, StartProcessPassesArgumentsUnchanged) {
    fs::path out = root / "args.txt";
    // The executable's own path contains a blank.
    fs::path exeDir = root / "with blank";
    fs::create_directories(exeDir);
    fs::copy_file(fs::path(TW_TEST_BINARY_DIR) / "bin" / "tw_test_helper", exeDir / "tw_test_helper");
    ASSERT_TRUE(StartProcess(exeDir / "tw_test_helper", {"argv", out.string(), "--quickboot"}, root));
    // The child is not waited for (a restart never waits): poll for its line.
    std::string line;
    for (int i = 0; i < 500 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::getline(in, line);
    }
    EXPECT_EQ(line, "--quickboot");
    EXPECT_FALSE(StartProcess({}, {}, {}));
}
