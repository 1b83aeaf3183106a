// The build step that gathers guest function declarations.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/file_text.h"
#include "support/process_probe.h"

namespace fs = std::filesystem;

namespace {

// Runs the table generator script as a separate process on small source files written to a scratch
// directory, so a test sees its exit code, its output and the table it wrote.
class GeneratorTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at once out of each other's files.
        dir = fs::temp_directory_path() / ("tw_gen_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    ProbeResult Generate(const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         std::string(TW_TEST_SOURCE_DIR) + "/tools/gen_guest_function_table.py",
                                         (dir / "table.cpp").string()};
        for (const auto& [name, text] : files) {
            // The temporary stream closes at the end of this statement, so the text is on disk
            // before the script starts.
            std::ofstream(dir / name) << text;
            argv.push_back((dir / name).string());
        }
        return RunOnPipe(argv);
    }
    std::string Table() const { return ReadFileText(dir / "table.cpp"); }
    fs::path dir;
};

TEST_F(GeneratorTest, HostReplacementTakesTheTranslatedRow) {
    ProbeResult r =
        Generate({{"a.cpp", "TW_TRANSLATED_FUNCTION(0x00057630, sub_0x00057630)\nTW_STAND_IN(0x00011000)\n"},
                  {"b.cpp", "TW_GUEST_FUNCTION(0x00057630, PaceGuestFrame)\n"}});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string t = Table();
    // The rows come out by ascending address although 0x00057630 was declared first, and the zero
    // row ends them.
    EXPECT_NE(t.find("    {0x00011000, &tw_translated_fn_0x00011000},\n    {0x00057630, &tw_guest_fn_0x00057630},\n    "
                     "{0, nullptr},"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find("tw_translated_fn_0x00057630"), std::string::npos) << t;
}

TEST_F(GeneratorTest, TwoDeclarationsOfOneKindFail) {
    EXPECT_NE(Generate({{"a.cpp", "TW_STAND_IN(0x00011000)\n"}, {"b.cpp", "TW_TRANSLATED_FUNCTION(0x00011000, f)\n"}})
                  .exitCode,
              0);
    EXPECT_NE(Generate({{"a.cpp", "TW_GUEST_FUNCTION(0x00011000, f)\nTW_GUEST_FUNCTION(0x00011000, g)\n"}}).exitCode,
              0);
    // Address 0 is refused because it marks the table's last row.
    EXPECT_NE(Generate({{"a.cpp", "TW_STAND_IN(0x00000000)\n"}}).exitCode, 0);
}

} // namespace
