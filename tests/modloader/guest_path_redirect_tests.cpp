// Loose-file redirection on real mods trees: which mod and which folder
// answers, letter case, folders, the per-thread cache against later changes,
// and candidates that would leave the mods.
#include <sys/stat.h>

#include <thread>

#include "kernel/guest_path.h"
#include "mod_test_support.h"
#include "modloader/guest_path_redirect.h"

namespace fs = std::filesystem;

namespace {

class RedirectTest : public ModFolderTest {
protected:
    void SetUp() override {
        ModFolderTest::SetUp();
        ModLoader::ResetRedirection();
    }
    void TearDown() override {
        ModLoader::ResetRedirection();
        SetGuestPathRedirect(nullptr);
        ModFolderTest::TearDown();
    }

    // A mod record for mods/<name> with include folders `includes` (each
    // "<value>/game") and a game folder when `withGame`.
    ModRecord& AddMod(const std::string& name, std::vector<std::string> includes, bool withGame) {
        ModRecord mod = NamedMod(name);
        mod.folder = Mods() / name;
        fs::create_directories(mod.folder);
        for (const std::string& value : includes) mod.includeFolders.push_back(mod.folder / value / "game");
        if (withGame) {
            mod.gameFolder = mod.folder / "game";
            fs::create_directories(mod.gameFolder);
        }
        LoadedMods.push_back(std::move(mod));
        return LoadedMods.back();
    }

    // The answer for `guestPath` asked on a thread that has cached nothing.
    static fs::path AskOnFreshThread(const std::string& guestPath) {
        fs::path answer;
        std::thread([&] { answer = ModLoader::RedirectGuestPath(guestPath); }).join();
        return answer;
    }
};

TEST_F(RedirectTest, WithoutModsEveryAnswerIsEmpty) {
    WriteFile(Mods() / "A" / "game" / "sound" / "a.adx", "a");
    for (const char* path : {"d:\\sound\\a.adx", "sound/a.adx", "x", ""})
        EXPECT_TRUE(ModLoader::RedirectGuestPath(path).empty()) << path;
}

TEST_F(RedirectTest, LatestModAndFirstFolderWin) {
    AddMod("A", {}, true);
    AddMod("B", {"one", "two"}, true);
    const fs::path a = Mods() / "A" / "game";
    const fs::path one = Mods() / "B" / "one" / "game";
    const fs::path two = Mods() / "B" / "two" / "game";
    const fs::path b = Mods() / "B" / "game";
    WriteFile(a / "only_a.bin", "a");
    WriteFile(a / "both.bin", "a");
    WriteFile(b / "both.bin", "b");
    for (const fs::path& folder : {one, two, b}) WriteFile(folder / "all.bin", "x");
    for (const fs::path& folder : {two, b}) WriteFile(folder / "late.bin", "x");
    WriteFile(b / "game_only.bin", "x");
    WriteFile(b / "Sound" / "Mixed.ADX", "x");
    WriteFile(b / "x", "x");
    fs::create_directories(one / "data" / "sub");

    struct Case {
        const char* guest;
        fs::path expected;
    };
    const Case cases[] = {
        {"d:\\only_a.bin", a / "only_a.bin"},
        {"d:\\both.bin", b / "both.bin"},
        {"d:\\all.bin", one / "all.bin"},
        {"d:\\late.bin", two / "late.bin"},
        {"d:\\game_only.bin", b / "game_only.bin"},
        {"D:\\SOUND\\mixed.adx", b / "Sound" / "Mixed.ADX"},
        {"d:\\sound/MIXED.adx", b / "Sound" / "Mixed.ADX"},
        {"sound\\mixed.adx", b / "Sound" / "Mixed.ADX"}, // no drive: used whole
        {"x", b / "x"},                                  // one character
        {"d:\\data\\SUB", one / "data" / "sub"},         // a folder answers
        {"d:\\data\\.\\sub", one / "data" / "sub"},
        {"d:/only_a.bin", {}}, // not a drive part: "d:/only_a.bin" is no mod file
        {"d:\\missing.bin", {}},
        {"d:\\data\\sub\\missing", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ModLoader::RedirectGuestPath(c.guest), c.expected) << c.guest;
}

TEST_F(RedirectTest, ModWithOnlyReplaceEntriesSuppliesNothing) {
    AddMod("A", {}, true);
    ModRecord& replaceOnly = AddMod("R", {}, false);
    replaceOnly.AddReplaceEntry(Entry("data/demo", "demo.txd", Mods() / "R" / "x.txd"));
    // A game folder on disk that the record does not name is never probed.
    WriteFile(Mods() / "R" / "game" / "f.bin", "r");
    WriteFile(Mods() / "A" / "game" / "f.bin", "a");
    EXPECT_EQ(ModLoader::RedirectGuestPath("d:\\f.bin"), Mods() / "A" / "game" / "f.bin");
}

TEST_F(RedirectTest, InitInstallsTheRedirectThatResolvePathUses) {
    WriteDefaultProfile("[\"A\"]");
    WriteFile(Mods() / "A" / "mod.ini", "Name=A\n");
    WriteFile(Mods() / "A" / "game" / "data" / "demo.bin", "mod");
    WriteFile(Game() / "data" / "demo.bin", "game");
    Init();
    ASSERT_EQ(LoadedMods.size(), 1u);
    PathRoots roots;
    roots.drives.push_back({"d:", Game(), {}, nullptr});
    roots.fallback = {{}, Game(), {}, nullptr};
    fs::path out;
    const std::string log = CaptureLog([&] { ResolvePathIn(roots, out, "d:\\DATA\\demo.bin", true); });
    EXPECT_EQ(out, Mods() / "A" / "game" / "data" / "demo.bin");
    EXPECT_NE(log.find("Loading file: \"" + out.string() + "\""), std::string::npos) << log;
    ResolvePathIn(roots, out, "d:\\data\\other.bin", false);
    EXPECT_EQ(out, Game() / "data" / "other.bin");

    // A run without mods leaves the game's files alone.
    ResetModLoaderState();
    ModLoader::ResetRedirection();
    WriteDefaultProfile("[]");
    Init();
    ResolvePathIn(roots, out, "d:\\data\\demo.bin", false);
    EXPECT_EQ(out, Game() / "data" / "demo.bin");
}

TEST_F(RedirectTest, CachedAnswersStayWhileFreshThreadsSeeChanges) {
    AddMod("A", {}, true);
    const fs::path game = Mods() / "A" / "game";
    EXPECT_TRUE(ModLoader::RedirectGuestPath("d:\\late.bin").empty());
    EXPECT_TRUE(ModLoader::RedirectGuestPath("d:\\voice\\m1.adx").empty());

    WriteFile(game / "late.bin", "x");
    {
        std::lock_guard lock(RedirectMapMutex);
        RedirectMap[ModLoader::RedirectMapKey("d:\\VOICE\\M1.adx")] = game / "late.bin";
    }
    // This thread keeps its empty answers...
    EXPECT_TRUE(ModLoader::RedirectGuestPath("d:\\late.bin").empty());
    EXPECT_TRUE(ModLoader::RedirectGuestPath("d:\\voice\\m1.adx").empty());
    // ...another spelling is another cache key, and a fresh thread sees both.
    EXPECT_EQ(ModLoader::RedirectGuestPath("d:\\Voice\\M1.adx"), game / "late.bin");
    EXPECT_EQ(AskOnFreshThread("d:\\late.bin"), game / "late.bin");
    EXPECT_EQ(AskOnFreshThread("d:\\voice\\m1.adx"), game / "late.bin");

    // A found answer is kept too, also once the file is gone.
    fs::remove(game / "late.bin");
    EXPECT_EQ(ModLoader::RedirectGuestPath("d:\\Voice\\M1.adx"), game / "late.bin");
    EXPECT_TRUE(AskOnFreshThread("d:\\LATE.bin").empty());
}

TEST_F(RedirectTest, CandidatesNeverLeaveTheMods) {
    AddMod("A", {"inc"}, true);
    const fs::path mod = Mods() / "A";
    WriteFile(mod / "secret.txt", "inside the mod, outside its game folder");
    WriteFile(Mods() / "outside.txt", "outside every mod");
    WriteFile(dir.path() / "etc" / "x", "absolute");
    WriteFile(mod / "shared" / "inside.bin", "shared");
    fs::create_directories(mod / "inc" / "game");
    fs::create_symlink(Mods() / "outside.txt", mod / "game" / "out.bin");
    fs::create_symlink(mod / "shared" / "inside.bin", mod / "game" / "in.bin");
    fs::create_symlink(Mods(), mod / "game" / "up");
    fs::create_symlink(dir.path() / "etc", mod / "inc" / "game" / "etc");
    ASSERT_EQ(mkfifo((mod / "game" / "pipe").c_str(), 0600), 0);

    struct Case {
        std::string guest;
        fs::path expected;
    };
    const Case cases[] = {
        {"d:\\..\\secret.txt", {}},
        {"d:\\..\\..\\outside.txt", {}},
        {"d:\\sub\\..\\..\\secret.txt", {}},
        {"d:\\/" + (dir.path() / "etc" / "x").string(), {}}, // strips to an absolute path
        {"d:\\out.bin", {}},                                 // a link out of the mod
        {"d:\\up\\outside.txt", {}},
        {"d:\\etc\\x", {}},                      // the include folder's link out
        {"d:\\pipe", {}},                        // a FIFO is no file
        {"d:\\in.bin", mod / "game" / "in.bin"}, // a link that stays in the mod
    };
    for (const Case& c : cases) EXPECT_EQ(ModLoader::RedirectGuestPath(c.guest), c.expected) << c.guest;
}

TEST_F(RedirectTest, AFailureToLookIsToldOnceAndCountsAsAbsent) {
    AddMod("A", {}, true);
    AddMod("B", {}, true);
    WriteFile(Mods() / "A" / "game" / "loop", "a");
    fs::create_symlink("loop2", Mods() / "B" / "game" / "loop");
    fs::create_symlink("loop", Mods() / "B" / "game" / "loop2");
    fs::path answer;
    const std::string log = CaptureLog([&] {
        answer = ModLoader::RedirectGuestPath("d:\\loop");
        EXPECT_TRUE(ModLoader::RedirectGuestPath("d:\\loop2").empty());
    });
    EXPECT_EQ(answer, Mods() / "A" / "game" / "loop");
    EXPECT_NE(log.find("it is taken as missing"), std::string::npos) << log;
    EXPECT_EQ(log.find("it is taken as missing"), log.rfind("it is taken as missing")) << log;
}

} // namespace
