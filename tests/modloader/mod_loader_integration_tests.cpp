// The real tarnwick executable on the demo game with a mods tree beside it,
// as a player sets one up: what the log says while mods load, where the
// game's save goes, what the game finds in its data folder, that broken or
// hostile mod files never stop the game, and what a mod's loose file,
// dictionary texture and voice member change in what the game reads and
// shows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_game_fixture.h"
#include "app/validated_demo_run.h"
#include "archive_writer.h"
#include "guest/demo_files.h"
#include "guest/demo_format_tiles.h"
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

// ------------------------------------------------ a mod end to end

// The mod's texels of the demo's dictionary texture, unlike the game's.
constexpr uint32_t ModTexel(uint32_t x, uint32_t y) {
    return 0xFF000000u | (20 + 70 * y) << 16 | (230 - 50 * x) << 8 | (40 + 20 * (x + y));
}

// A demo data file of other values than the game's.
std::vector<uint8_t> ModDataFile() {
    std::vector<uint32_t> values(100);
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = i * 7 + 1;
    const demo::DataHeader header {demo::kDataMagic, uint32_t(values.size()),
                                   demo::DataChecksum(values.data(), uint32_t(values.size())), 0};
    std::vector<uint8_t> bytes(sizeof header + values.size() * 4);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, values.data(), values.size() * 4);
    return bytes;
}

// The demo archive's dictionary with demo_tex's texels given by `texel`,
// as the game's writer lays it out.
std::vector<uint8_t> DemoDictionary(uint32_t (*texel)(uint32_t, uint32_t)) {
    std::vector<DictionaryTexture> textures;
    uint8_t shade = 0x40;
    for (const char* name : demo::kDictionaryTextures) {
        textures.push_back({name, std::vector<uint8_t>(64, shade), 5});
        shade = static_cast<uint8_t>(shade + 0x40);
    }
    textures.push_back({demo::kDictionaryTexture, demo::DictionaryRaster(texel), 5});
    return WriteSimpleDictionary(textures);
}

std::string Checksum(const std::vector<uint8_t>& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", demo::ByteChecksum(bytes.data(), bytes.size()));
    return text;
}

std::string SizeAndChecksum(const std::vector<uint8_t>& bytes) {
    return std::to_string(bytes.size()) + " bytes, checksum " + Checksum(bytes);
}

// A run with the mod replaces the demo's data file (a loose file in its
// game folder), the texture the demo draws (an addition to the archive's
// dictionary) and the voice member the demo starts (replace.ini); a run
// without it reads and shows the game's own. The log tells whose bytes the
// game got; the tile shows whose texels, against the texels themselves;
// validation stays silent.
TEST(ModRunTest, AModsFileTextureAndVoiceReachTheGame) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    const std::vector<uint8_t> modData = ModDataFile();
    const std::string modVoice = "the mod's goal line, spoken";
    const std::vector<uint8_t> modVoiceBytes(modVoice.begin(), modVoice.end());
    const std::string gameVoice = std::string(demo::kVoiceMembers[demo::kStartedVoiceMember]).substr(0, 8);
    const std::vector<uint8_t> gameVoiceBytes(gameVoice.begin(), gameVoice.end());

    for (const bool withMod : {true, false}) {
        SCOPED_TRACE(withMod ? "with the mod" : "without mods");
        TempDir dir {"tw-mod-run"};
        const fs::path mod = dir.path() / "mods" / "TestMod";
        if (withMod) {
            WriteFile(dir.path() / "mods" / ".modloader" / "profiles" / "Default.json",
                      R"({"EnabledMods": ["TestMod"]})");
            WriteFile(mod / "mod.ini", "Name=Test Mod\r\n");
            WriteFile(mod / "game" / "data" / "demo.bin", Text(modData));
            WriteFile(mod / "tex.txd",
                      Text(WriteSimpleDictionary({{demo::kDictionaryTexture, demo::DictionaryRaster(ModTexel), 5}})));
            WriteFile(mod / "goal.adx", modVoice);
            WriteFile(mod / "replace.ini", "[data/demo.one]\r\ndemo.txd += tex.txd\r\n"
                                           "[sound/voice_e.afs]\r\nv_goal.adx = goal.adx\r\n");
        }
        const auto [r, shot] = RunDemoForScreenshot(dir.path(), "[Demo] Dictionary tile drawn");
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;

        const std::vector<uint8_t> gameData = demo::MakeDataFile();
        const std::vector<uint8_t> dictionary = DemoDictionary(withMod ? ModTexel : demo::DictionaryTexel);
        const std::string dataLine = std::string("[Demo] Data file ") + demo::kDataFileGuestPath + ": " +
                                     SizeAndChecksum(withMod ? modData : gameData);
        const std::string memberLine = "[Demo] Member demo.txd: " + SizeAndChecksum(dictionary);
        if (withMod) {
            EXPECT_TRUE(InOrder(
                r.out, {
                           "[Mod Loader] Loading: \"Test Mod\"",
                           "[Mod Loader] Loading file: \"mods/TestMod/game/data/demo.bin\"",
                           dataLine,
                           "[Mod Loader] [data/demo] demo.txd: texture demo_tex replaced",
                           "[Mod Loader] [data/demo] demo.txd: 3 textures, 0 added by mods",
                           "[Mod Loader] Loading merged file: \"demo.txd\"",
                           memberLine,
                           "[Demo] Dictionary texture demo_tex taken from demo.txd",
                           "[Mod Loader] Loading file: \"mods/TestMod/goal.adx\"",
                           "[Demo] Voice stream sound/voice_e.afs/v_goal.adx: " + SizeAndChecksum(modVoiceBytes),
                           "[Demo] Dictionary tile drawn",
                       }));
        } else {
            EXPECT_TRUE(InOrder(
                r.out, {
                           dataLine,
                           "[Demo] Archive d:\\data\\demo.one: ",
                           memberLine,
                           "[Demo] Dictionary texture demo_tex taken from demo.txd",
                           "[Demo] Member layout.bin: 8 bytes",
                           "[Demo] Archive reads completed: 2",
                           "[Demo] Voice stream member 1 of d:\\sound\\voice_e.afs: " + SizeAndChecksum(gameVoiceBytes),
                           "[Demo] Dictionary tile drawn",
                       }));
            EXPECT_EQ(r.out.find("[Mod Loader]"), std::string::npos) << r.out;
        }

        ASSERT_EQ(shot.width, 640);
        ASSERT_EQ(shot.height, 480);
        constexpr uint32_t kTexelWidth = demo::kDictionaryTileWidth / demo::kDictionaryTextureSide;
        constexpr uint32_t kTexelHeight = demo::kDictionaryTileHeight / demo::kDictionaryTextureSide;
        for (uint32_t y = 0; y < demo::kDictionaryTextureSide; ++y) {
            for (uint32_t x = 0; x < demo::kDictionaryTextureSide; ++x) {
                const uint32_t expected = (withMod ? ModTexel(x, y) : demo::DictionaryTexel(x, y)) & 0xFFFFFF;
                const int px = int(demo::kDictionaryTileLeft + x * kTexelWidth + kTexelWidth / 2);
                const int py = int(demo::kDictionaryTileTop + y * kTexelHeight + kTexelHeight / 2);
                EXPECT_PRED2(ColoursNear, shot.At(px, py), expected) << "texel " << x << "," << y;
            }
        }
    }
}

} // namespace
