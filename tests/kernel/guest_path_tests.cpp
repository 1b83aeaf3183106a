// Guest path resolution on real folder trees: drives, letter case, save ids,
// and paths that try to leave their root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "guest_files_fixture.h"
#include "kernel/guest_path.h"

namespace fs = std::filesystem;

namespace {

class GuestPathTest : public GuestFilesTest {
protected:
    void SetUp() override {
        GuestFilesTest::SetUp();
        WriteFile("game/data/foo.bin", "foo");
        WriteFile("game/Data2/Bar.Bin", "bar");
        WriteFile("user/save/Save.dat", "save");
        WriteFile("user/notes/x.txt", "x");
        WriteFile(root.parent_path() / (root.filename().string() + "-outside") / "secret.txt", "secret");
        outside = root.parent_path() / (root.filename().string() + "-outside");
        fs::create_directory_symlink(outside, "game/escape"); // absolute, leads out
        fs::create_directory_symlink("data", "game/inside");  // relative, stays in
        fs::create_symlink("../../../" + outside.filename().string() + "/new.txt",
                           "game/data/dangling");                 // to a missing file outside
        fs::create_directory_symlink("../user", "game/userlink"); // inside the working folder, outside "game"
        fs::create_symlink("loop2", "game/loop1");
        fs::create_symlink("loop1", "game/loop2");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(outside, ec);
        GuestFilesTest::TearDown();
    }

    // The result as a path relative to the test folder; "" when refused.
    std::string Resolve(const PathRoots& roots, std::string_view guest) {
        fs::path out = "stale";
        ResolvePathIn(roots, out, guest, true);
        if (out.empty()) return "";
        return (out.is_absolute() ? out.lexically_relative(root) : out.lexically_normal()).generic_string();
    }

    fs::path outside;
};

} // namespace

TEST_F(GuestPathTest, ResolutionTable) {
    UserFolder = root / "user"; // absolute, as at run time
    const PathRoots roots = BuildPathRoots();
    struct Case {
        const char* guest;
        const char* host; // relative to the test folder; "" = refused
    };
    const Case cases[] = {
        // Drives.
        {"d:\\data\\foo.bin", "game/data/foo.bin"},
        {"D:/data/foo.bin", "game/data/foo.bin"},
        {"data\\foo.bin", "game/data/foo.bin"},
        {"t:\\data\\foo.bin", "game/data/foo.bin"},
        {"d:", "game"},
        // Letter case: existing entries are found whatever case the game uses;
        // what does not exist is kept as written.
        {"D:\\DATA\\FOO.BIN", "game/data/foo.bin"},
        {"d:\\data2\\bar.bin", "game/Data2/Bar.Bin"},
        {"d:\\Data\\New.bin", "game/data/New.bin"},
        {"d:\\NewDir\\Sub\\A.bin", "game/NewDir/Sub/A.bin"},
        {"U:\\NOTES\\X.TXT", "user/notes/x.txt"},
        // Save ids.
        {"u:\\4D530064\\ABCDEF0123456789\\Save.dat", "user/save/Save.dat"},
        {"u:\\ABCDEF0123456789\\SAVE\\SAVE.DAT", "user/save/Save.dat"},
        {"u:\\notes\\4D530064\\x.txt", "user/save/x.txt"},
        {"u:\\4D53006\\x.bin", "user/4D53006/x.bin"},
        {"u:\\4D53006G\\x.bin", "user/4D53006G/x.bin"},
        // Empty and "." components, separators at the start.
        {"d:\\\\data\\.\\foo.bin", "game/data/foo.bin"},
        {"\\data\\foo.bin", "game/data/foo.bin"},
        {"d:/etc/passwd", "game/etc/passwd"},
        // Symbolic links that stay inside.
        {"d:\\inside\\foo.bin", "game/inside/foo.bin"},
        // Traversal and links that lead out.
        {"d:\\..\\user\\notes\\x.txt", ""},
        {"d:\\data\\..\\..\\x", ""},
        {"..\\x", ""},
        {"u:\\..\\game\\data\\foo.bin", ""},
        {"u:\\4D530064\\..\\..\\x", ""},
        {"d:\\escape\\secret.txt", ""},
        {"d:\\ESCAPE", ""},
        {"d:\\data\\dangling", ""},
        {"d:\\userlink\\notes\\x.txt", ""},
        {"d:\\loop1", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Resolve(roots, c.guest), c.host) << c.guest;
}

TEST_F(GuestPathTest, RefusalsAreLogged) {
    const std::string log = CaptureLog([&] { EXPECT_EQ(Resolve(BuildPathRoots(), "d:\\escape\\secret.txt"), ""); });
    EXPECT_EQ(log, "[ResolvePath] Refused \"d:\\escape\\secret.txt\": a symbolic link leads outside its folder\n");
    EXPECT_EQ(CaptureLog([&] { Resolve(BuildPathRoots(), "d:\\..\\x"); }),
              "[ResolvePath] Refused \"d:\\..\\x\": the path leads outside its folder\n");
    EXPECT_EQ(CaptureLog([&] { Resolve(BuildPathRoots(), std::string_view("d:\\a\0b", 6)); }),
              std::string("[ResolvePath] Refused \"d:\\a") + '\0' + "b\": the path holds a NUL byte\n");
}

TEST_F(GuestPathTest, ResolvePathKeepsItsTableAndCopiesTheResult) {
    fs::path first, second;
    ResolvePath(first, "D:\\DATA\\FOO.BIN", false);
    EXPECT_EQ(first.lexically_normal(), fs::path("game/data/foo.bin"));
    EXPECT_EQ(&ResolvePath(second, "u:\\4D530064\\ABCDEF0123456789\\save.dat", false), &second);
    EXPECT_EQ(second.lexically_normal(), fs::path("user/save/Save.dat"));
    EXPECT_EQ(first.lexically_normal(), fs::path("game/data/foo.bin")); // not the per-thread buffer
}

TEST_F(GuestPathTest, CaseMatchesFollowFilesCreatedAndRenamedLater) {
    const PathRoots roots = BuildPathRoots();
    EXPECT_EQ(Resolve(roots, "d:\\DATA\\FOO.BIN"), "game/data/foo.bin"); // caches game/data's listing
    fs::rename("game/data/foo.bin", "game/data/Foo.bin");
    EXPECT_EQ(Resolve(roots, "d:\\DATA\\FOO.BIN"), "game/data/Foo.bin");
    WriteFile("game/data/LATE.BIN", "late");
    EXPECT_EQ(Resolve(roots, "d:\\data\\late.bin"), "game/data/LATE.BIN");
    // Two entries that differ only in case: the exact name wins, else the
    // byte-wise smallest.
    WriteFile("game/data/twin.bin", "1");
    WriteFile("game/data/TWIN.bin", "2");
    EXPECT_EQ(Resolve(roots, "d:\\data\\twin.bin"), "game/data/twin.bin");
    EXPECT_EQ(Resolve(roots, "d:\\data\\Twin.BIN"), "game/data/TWIN.bin");
}

TEST_F(GuestPathTest, SaveIdComponents) {
    struct Case {
        const char* component;
        bool saveId;
    };
    const Case cases[] = {{"4D530064", true},   {"abcdef0123456789", true}, {"save", true},   {"SaVe", true},
                          {"4D53006", false},   {"4D53006G", false},        {"saves", false}, {"", false},
                          {"0x4D530064", false}};
    for (const Case& c : cases) EXPECT_EQ(IsSaveIdComponent(c.component), c.saveId) << c.component;
}

TEST_F(GuestPathTest, ModRedirectedSaveMovesTheSaveRoot) {
    EXPECT_EQ(GetSaveRoot(true), fs::path("user/save"));
    EXPECT_EQ(GetSaveFilePath(), fs::path("user/save/Save.dat"));

    SaveRedirectPath = root / "mods" / "m" / "save" / "Save.dat";
    EXPECT_EQ(GetSaveRoot(true), root / "mods" / "m" / "save");
    EXPECT_EQ(GetSaveRoot(false), fs::path("user/save"));
    EXPECT_EQ(GetSaveFilePath(), SaveRedirectPath);
    EXPECT_EQ(Resolve(BuildPathRoots(), "u:\\4D530064\\ABCDEF0123456789\\Save.dat"), "mods/m/save/Save.dat");
    // Folders of the save area that are not save ids stay in the user folder.
    EXPECT_EQ(Resolve(BuildPathRoots(), "u:\\notes\\x.txt"), "user/notes/x.txt");
    SaveRedirectPath.clear();
}

TEST(HostLinks, ResolveFollowsEveryLinkAndKeepsMissingParts) {
    std::string pattern = (fs::temp_directory_path() / "tw-links-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = fs::canonical(pattern);
    fs::create_directories(dir / "a/b");
    fs::create_directory_symlink("a/b", dir / "l");
    fs::create_symlink(dir / "a/missing", dir / "dangling");
    EXPECT_EQ(ResolveHostLinks(dir / "l/x/y"), dir / "a/b/x/y");
    EXPECT_EQ(ResolveHostLinks(dir / "l/../c"), dir / "a/c");
    EXPECT_EQ(ResolveHostLinks(dir / "dangling/z"), dir / "a/missing/z");
    EXPECT_TRUE(HostPathInside(dir / "a", dir / "l/q"));
    EXPECT_TRUE(HostPathInside(dir / "a", dir / "a"));
    EXPECT_FALSE(HostPathInside(dir / "a/b", dir / "a"));
    EXPECT_FALSE(HostPathInside(dir / "a", dir / "ab"));
    // A loop cannot be resolved, and says so; a plain "no" has no error.
    fs::create_symlink("loop", dir / "a/loop");
    std::error_code error;
    EXPECT_EQ(ResolveHostLinks(dir / "a/loop", &error), fs::path());
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
    error.clear();
    EXPECT_FALSE(HostPathInside(dir / "a", dir / "a/loop", &error));
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
    error.clear();
    EXPECT_FALSE(HostPathInside(dir / "a/b", dir / "a", &error));
    EXPECT_FALSE(error);
    fs::remove_all(dir);
}
