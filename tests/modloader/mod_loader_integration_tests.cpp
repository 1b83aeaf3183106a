// The real tarnwick executable on the demo game with a mods tree beside it,
// as a player sets one up: what the log says while mods load, where the
// game's save goes, what the game finds in its data folder, and that broken
// or hostile mod files never stop the game.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_game_fixture.h"
#include "archive_writer.h"
#include "guest/demo_files.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Success when each text occurs in `output` after the one before it.
testing::AssertionResult InOrder(const std::string& output, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = output.find(line, at);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "missing or out of order: " << line << "\n" << output;
        at = found + line.size();
    }
    return testing::AssertionSuccess();
}

// The runs the demo's save at `path` records, or -1 when it holds no valid record.
int64_t SavedRuns(const fs::path& path) {
    const std::string bytes = ReadFileText(path);
    demo::SaveRecord record {};
    if (bytes.size() != sizeof record) return -1;
    std::memcpy(&record, bytes.data(), sizeof record);
    return demo::SaveRecordValid(record) ? int64_t(record.runs) : -1;
}

class ModLoaderRunTest : public DemoGameTest {
protected:
    void SetUp() override {
        DemoGameTest::SetUp();
        MakeDemo(dir / "game", {"--frames", "2", "--fps", "1000"});
    }
    fs::path Mods() const { return dir / "mods"; }
    fs::path Profiles() const { return Mods() / ".modloader" / "profiles"; }
    RunResult Run() { return RunProgram({BinPath("tarnwick"), "--use-cwd"}, options); }
};

TEST_F(ModLoaderRunTest, ModsLoadAndTheGameSeesThem) {
    WriteFile(Profiles() / "profiles.json", R"({"ProfileIndex": 0, "ProfilesList": [{"Filename": "main.json"}]})");
    WriteFile(Profiles() / "main.json", R"({"EnabledMods": ["ModA", "../escape", "/tmp", "pack/ModB", "FifoMod"],
                                            "EnabledCodes": ["InfiniteLives", 5, "NoSuchCode"]})");
    // Mod A: an include folder holding a data file, its own save, a
    // replacement list naming the demo's archives.
    const fs::path a = Mods() / "ModA";
    WriteFile(a / "mod.ini", "Name=Mod A\r\nAuthor=Tester\r\nModID=demo.a\r\nRedirectMainSave=1\r\n"
                             "[Config]\r\nIncludeDirCount=1\r\nIncludeDir0=extra\r\n");
    WriteFile(a / "extra" / "game" / "data" / "extra.txt", "from the mod\n");
    WriteFile(a / "new.txd", Text(WriteSimpleDictionary({{"ring", std::vector<uint8_t>(16, 0xAA), 5}})));
    WriteFile(a / "voice.adx", "voice");
    WriteFile(a / "replace.ini", "[data\\\\demo.one]\r\ndemo.txd += new.txd\r\nmissing.txd = voice.adx\r\n"
                                 "[sound/voice_e.afs]\r\nv_intro.adx = voice.adx\r\n");
    // Its colour for the character of unsuffixed jump-ball effects.
    WriteFile(a / "colors.ini", "[JumpBall]\r\n  wren = 255, 128, 0\r\n[SpinTrail]\r\nWren=1,1,1\r\n");
    // Mod B, nested in a folder of packs: a game folder only.
    fs::create_directories(Mods() / "pack" / "ModB" / "game");
    WriteFile(Mods() / "pack" / "ModB" / "mod.ini", "Name=Mod B\n");
    // A mod whose descriptor is a FIFO, and a folder outside "mods".
    fs::create_directories(Mods() / "FifoMod");
    ASSERT_EQ(mkfifo((Mods() / "FifoMod" / "mod.ini").c_str(), 0644), 0);
    WriteFile(dir / "escape" / "mod.ini", "Name=Escaped\nRedirectMainSave=1\n");

    RunResult r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(InOrder(r.out, {
                                   "[Mod Loader] Loading: \"Mod A\"",
                                   "[Mod Loader] Mod Mod A use config folder extra",
                                   "[Mod Loader] Mod Mod A redirects the save to ./mods/ModA/save",
                                   "[Mod Loader] \"../escape\" of \"EnabledMods\" is not a folder inside \"mods\"; "
                                   "it is skipped",
                                   "[Mod Loader] \"/tmp\" of \"EnabledMods\" is not a folder inside \"mods\"; it is "
                                   "skipped",
                                   "[Mod Loader] Loading: \"Mod B\"",
                                   "[Mod Loader] ./mods/FifoMod/mod.ini: not a regular file (a FIFO); the mod is "
                                   "skipped",
                                   "[Mod Loader] Mod A: [data/demo] missing.txd matched no archive, check the names",
                                   "[Mod Loader] Loading code: \"InfiniteLives\"",
                                   "[Mod Loader] Unknown code: \"NoSuchCode\"",
                                   "[Demo] Data folder: extra.txt",
                                   "[Demo] Effect Jump_ball0 colour words: 0x3FC00000 0x20000000 0x00000000",
                                   "[Demo] Effect Jump_ball0_S colour words: 0x00000000 0x00000000 0x00000000",
                                   "[Demo] Saved run 1",
                               }));
    // Entries that match their archives are not reported.
    EXPECT_EQ(r.out.find("matched no archive"), r.out.rfind("matched no archive")) << r.out;
    EXPECT_EQ(r.out.find("No mod loader"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Escaped"), std::string::npos) << r.out;
    // The data folder lists the mod's file beside the game's own.
    EXPECT_NE(r.out.find("[Demo] Data folder lists 5 files; "), std::string::npos) << r.out;
    // The save went to the mod's folder, not the user folder.
    EXPECT_EQ(SavedRuns(a / "save" / "Save.dat"), 1);
    EXPECT_FALSE(fs::exists(UserFolder() / "save" / "Save.dat"));
    EXPECT_FALSE(fs::exists(dir / "escape" / "save"));
    // A code a mod profile switches on lasts for the run only.
    EXPECT_EQ(ReadFileText(UserFolder() / "config.toml").find("InfiniteLives"), std::string::npos);

    // The next run loads the mod's save.
    r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Save loaded: 1 runs so far"), std::string::npos) << r.out;
    EXPECT_EQ(SavedRuns(a / "save" / "Save.dat"), 2);
}

TEST_F(ModLoaderRunTest, ABrokenProfileIsReportedAndTheGamePlaysWithoutMods) {
    WriteFile(Mods() / "ModA" / "mod.ini", "Name=Mod A\nRedirectMainSave=1\n");
    WriteFile(Profiles() / "profiles.json", R"({"ProfilesList": [{"Filename": "main.json"}])");
    RunResult r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(InOrder(
        r.out, {"[Mod Loader] ./mods/.modloader/profiles/profiles.json: not valid JSON", "[Demo] Saved run 1"}));
    EXPECT_NE(r.out.find("; no mods or codes are loaded\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Loading: "), std::string::npos) << r.out;
    EXPECT_EQ(SavedRuns(UserFolder() / "save" / "Save.dat"), 1);
    EXPECT_FALSE(fs::exists(Mods() / "ModA" / "save"));
}

// A mod's "save" that is a link out of its folder: the redirect is refused
// and said, the game saves where it always does, and nothing is written
// through the link.
TEST_F(ModLoaderRunTest, ASaveLinkedOutOfItsModIsNotUsed) {
    const fs::path a = Mods() / "ModA";
    WriteFile(a / "mod.ini", "Name=Mod A\nRedirectMainSave=1\n");
    fs::create_directories(a / "game");
    fs::create_directories(dir / "victim");
    fs::create_directory_symlink(dir / "victim", a / "save");
    WriteFile(Profiles() / "Default.json", R"({"EnabledMods": ["ModA"]})");
    RunResult r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(InOrder(r.out, {"[Mod Loader] Loading: \"Mod A\"",
                                "[Mod Loader] Mod Mod A does not redirect the save: ./mods/ModA/save/Save.dat leads "
                                "outside the mod's folder",
                                "[Demo] Saved run 1"}));
    EXPECT_TRUE(fs::is_empty(dir / "victim"));
    EXPECT_EQ(SavedRuns(UserFolder() / "save" / "Save.dat"), 1);
}

} // namespace
