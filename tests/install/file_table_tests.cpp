// The built-in list of the game's files: it is the demo game as the build
// writes it (the executable accepted with either key), that game installs
// from its folder and from an image of it, and the list's writer refuses
// paths that could leave the game folder or could not be made everywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "file_table_writer.h"
#include "install/file_table_rules.h"
#include "install/game_file_table.h"
#include "install/install_engine.h"
#include "install_test_support.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace install_test;

namespace {

// The tests use this folder only as a source; what they write goes into temporary folders.
const fs::path kDemoGame = fs::path(TW_TEST_BINARY_DIR) / "demo" / "game";

// The rows of the active list, as path -> digests.
std::map<std::string, std::vector<uint64_t>> ListedDigests() {
    std::map<std::string, std::vector<uint64_t>> rows;
    const Installer::FileTable table = Installer::ActiveFileTable();
    // The digests of all rows lie in one flat list without row marks, so a row's place follows
    // from the counts before it. With counts 1, 2, 1 the rows own digests 0, 1 to 2, and 3.
    const uint64_t* digest = table.digests.data();
    for (const GameFileRow& row : table.rows) {
        rows[row.path].assign(digest, digest + row.digestCount);
        // Skipping this step for any row would give each later row the wrong digests.
        digest += row.digestCount;
    }
    return rows;
}

// The list is compared with digests computed afresh from the built files, as whole maps, so a file
// missing from either side fails as surely as a changed one.
TEST(GameFileTable, IsTheDemoGameAsTheBuildWritesIt) {
    EXPECT_EQ(Installer::FileTableProblem(Installer::ActiveFileTable()), "");
    EXPECT_EQ(GameFileTableSize, Installer::ActiveFileTable().rows.size());
    std::map<std::string, std::vector<uint64_t>> onDisk;
    for (const auto& entry : fs::recursive_directory_iterator(kDemoGame))
        if (entry.is_regular_file())
            onDisk[fs::relative(entry.path(), kDemoGame).generic_string()] = {Digest(ReadFileText(entry.path()))};
    // Checked first because onDisk["default.xbe"] would otherwise insert an empty vector, and
    // reading its element 0 below would be out of bounds.
    ASSERT_TRUE(onDisk.count("default.xbe"));
    // The executable is also accepted as the debug-keyed build of the demo.
    TempDir dir("tw-install-table");
    ProbeResult r = RunOnPipe({BinPath("tw_make_demo_game"), (dir.path() / "debug").string(), "--debug-keys"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const uint64_t debug = Digest(ReadFileText(dir.path() / "debug" / "default.xbe"));
    // If the two builds were equal, the second digest would prove nothing about the other key.
    EXPECT_NE(debug, onDisk["default.xbe"][0]);
    // Vectors compare in order, so the list has to hold the digest of the game folder's executable
    // first and the debug-keyed one second.
    onDisk["default.xbe"].push_back(debug);
    EXPECT_EQ(ListedDigests(), onDisk);
    // Rows ascend in byte order; every row but the executable's has one digest.
    for (size_t i = 1; i < GameFileTableSize; ++i)
        EXPECT_LT(std::string(GameFileTable[i - 1].path), GameFileTable[i].path);
    for (size_t i = 0; i < GameFileTableSize; ++i)
        EXPECT_EQ(GameFileTable[i].digestCount, std::string(GameFileTable[i].path) == "default.xbe" ? 2u : 1u);
}

// The three sources are an executable's path, an image and a plain folder. The debug folder's
// executable is accepted only through the second digest of its row.
TEST(GameFileTable, TheDemoInstallsFromItsFolderAndFromAnImage) {
    TempDir dir("tw-install-demo");
    // Both keys' executables, from a folder and from an image the command
    // packs (the image's volume where a full disc dump holds it).
    ProbeResult r = RunOnPipe({BinPath("tw_make_demo_game"), (dir.path() / "debug").string(), "--debug-keys"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The offset is handed over in decimal, as 405798912.
    r = RunOnPipe({BinPath("tw_make_xdvdfs"), kDemoGame.string(), (dir.path() / "demo.iso").string(), "--base",
                   std::to_string(0x18300000)});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const fs::path& source : {kDemoGame / "default.xbe", dir.path() / "demo.iso", dir.path() / "debug"}) {
        SCOPED_TRACE(source);
        // The last path parts differ (default.xbe, demo.iso, debug), so each source gets an
        // install folder of its own and no run can pass on files left by another.
        const fs::path game = dir.path() / "installed" / source.filename();
        std::string error;
        std::vector<float> fractions;
        ASSERT_TRUE(Installer::Install(
            source, game, [&](const Installer::Progress& p) { fractions.push_back(p.fraction); }, error))
            << error;
        EXPECT_EQ(fractions.back(), 1.0f);
        // The check reads the installed files back, so success does not rest on the installer's
        // own word.
        ASSERT_TRUE(Installer::CheckInstallFolder(game, nullptr, error)) << error;
        EXPECT_EQ(ReadFileText(game / "data" / "demo.bin"), ReadFileText(kDemoGame / "data" / "demo.bin"));
    }
}

// The cases are no arguments, a missing image path, --base without its value, a negative value and
// a misspelt option. Each must end with code 2 and the usage line.
TEST(GameFileTable, TheMakeImageCommandRefusesBadArguments) {
    TempDir dir("tw-install-command");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>> {{},
                                                {kDemoGame.string()},
                                                {kDemoGame.string(), (dir.path() / "x.iso").string(), "--base"},
                                                {kDemoGame.string(), (dir.path() / "x.iso").string(), "--base", "-1"},
                                                {kDemoGame.string(), (dir.path() / "x.iso").string(), "--bass", "5"}}) {
        std::vector<std::string> argv = {BinPath("tw_make_xdvdfs")};
        argv.insert(argv.end(), args.begin(), args.end());
        ProbeResult r = RunOnPipe(argv);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("usage: tw_make_xdvdfs <folder> <image> [--base N]"), std::string::npos) << r.output;
    }
    // Three of the cases name this image, so its absence shows that the arguments are checked
    // before anything is written.
    EXPECT_FALSE(fs::exists(dir.path() / "x.iso"));
}

// Each message starts with the refused path. For two paths that differ only in case it is the
// second that is refused, and the first is named as the one it clashes with.
TEST(FileTableWriter, RefusesPathsThatCannotBeInTheList) {
    const struct {
        std::vector<std::string> paths;
        const char* problem;
    } cases[] = {
        {{"../default.xbe"}, "../default.xbe: the path has a \".\" or \"..\" component"},
        {{"data/../../x"}, "data/../../x: the path has a \".\" or \"..\" component"},
        {{"./x"}, "./x: the path has a \".\" or \"..\" component"},
        {{"/etc/passwd"}, "/etc/passwd: the path starts with '/'"},
        {{"data\\x.bin"}, "data\\x.bin: the path holds '\\'"},
        {{"a/b/c/d.bin"}, "a/b/c/d.bin: the path has more than two folder levels"},
        {{std::string(42, 'x')}, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx: the path is longer than 41 characters"},
        {{"a//b"}, "a//b: the path has an empty component"},
        {{"a/"}, "a/: the path has an empty component"},
        {{""}, ": the path is empty"},
        {{"a\"b"}, "a\"b: the path holds a character that file names may not hold"},
        {{std::string("a\x01")}, "a\x01: the path holds a character that is not printable ASCII"},
        {{"caf\xC3\xA9"}, "caf\xC3\xA9: the path holds a character that is not printable ASCII"},
        {{"Data/x.bin", "data/X.bin"}, "data/X.bin: differs from Data/x.bin only in letter case"},
    };
    for (const auto& c : cases) {
        std::vector<FileTableRow> rows;
        // Every row gets a digest, so the path is the only thing that can be refused.
        for (const std::string& path : c.paths) rows.push_back({path, {1}});
        std::string text = "untouched";
        std::string problem;
        EXPECT_FALSE(WriteFileTableText(rows, text, problem)) << c.paths[0];
        EXPECT_EQ(problem, c.problem);
        // A refused list leaves the caller's text as it was, with no half-written table in it.
        EXPECT_EQ(text, "untouched");
    }
    // The longest and deepest paths allowed.
    std::vector<FileTableRow> rows = {{"a/b/" + std::string(37, 'c'), {1, 2}}, {"Z.bin", {3}}};
    std::string text;
    std::string problem;
    ASSERT_TRUE(WriteFileTableText(rows, text, problem)) << problem;
    // Z.bin was given second but comes first, since 'Z' sorts before 'a' in byte order.
    EXPECT_NE(text.find("const GameFileRow GameFileTable[] = {\n    {\"Z.bin\", 1},\n    {\"a/b/ccccc"),
              std::string::npos)
        << text;
    // The digests have to move with their sorted rows: 3 belongs to Z.bin and now leads, followed
    // by 1 and 2 of the long path. Left in the given order, they would be read for the wrong
    // files.
    EXPECT_NE(text.find("const uint64_t GameFileDigests[] = {\n    0x0000000000000003ULL, // Z.bin\n"
                        "    0x0000000000000001ULL, // a/b/"),
              std::string::npos)
        << text;
    // A row without a digest could never be matched by any file, so it is an error.
    rows = {{"x.bin", {}}};
    EXPECT_FALSE(WriteFileTableText(rows, text, problem));
    EXPECT_EQ(problem, "x.bin: no digest");
}

TEST(FileTableWriter, TheEngineTakesNoListTheWriterWouldRefuse) {
    const GameFileRow bad[] = {{"../outside.bin", 1}};
    const uint64_t digests[] = {1};
    EXPECT_EQ(Installer::UseFileTableForTesting({bad, digests}),
              "../outside.bin: the path has a \".\" or \"..\" component");
    // The row claims two digests while the list holds one; walking such a table would read past
    // its end.
    const GameFileRow counted[] = {{"a.bin", 2}};
    EXPECT_EQ(Installer::UseFileTableForTesting({counted, digests}), "the rows name more digests than the list holds");
    // The pointers are compared, not the contents: after both refusals the active list is still
    // the built-in array, not one of the local arrays, which end with this test.
    EXPECT_EQ(Installer::ActiveFileTable().rows.data(), GameFileTable);
}

} // namespace
