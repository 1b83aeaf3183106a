#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "base/folders.h"

namespace fs = std::filesystem;

class FoldersTest : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("tw_folders_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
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
    const std::string e = "\xC3\xA9";               // U+00E9
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    const std::pair<std::string, bool> names[] = {
        {std::string(255, 'n'), true}, {std::string(256, 'n'), false}, {repeat(e, 255), true},
        {repeat(e, 256), false},       {repeat(clef, 127) + "n", true}, {repeat(clef, 128), false},
        {"", false},
    };
    for (const auto& [name, accepted] : names) {
        EXPECT_EQ(SetRegistryString(file, name, "v"), accepted) << name.size() << " bytes";
        EXPECT_EQ(GetRegistryString(file, name) == "v", accepted && !name.empty()) << name.size() << " bytes";
    }
    // Every write replaced the file whole: no temporary file is left beside it.
    std::vector<fs::path> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "user")) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path> {"registry.ini"});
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
