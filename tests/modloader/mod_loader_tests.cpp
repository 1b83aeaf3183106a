// ModLoader's start-up on mods trees in a temporary working folder: which
// profile, which mods in which order, what each mod's files fix for the
// run, which codes, and every broken or hostile file reported and left out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "mod_test_support.h"
#include "modloader/mod_profiles.h"
#include "support/special_files.h"

namespace fs = std::filesystem;

namespace {

// Builds one complete log line, prefix and newline included. The tests chain these and compare the
// chain with the whole text Init() returns, so an extra, absent or reordered message fails as
// surely as a wrong one. Messages with another prefix, such as "[LoadReplaceIni] ", have to be
// spelled out by hand.
std::string Line(const std::string& text) {
    return "[Mod Loader] " + text + "\n";
}

// Each test lays out files, calls Init() and checks the log it returns, then the globals start-up
// fills: LoadedMods, SaveRedirectPath, the colour tables and the Config settings. These globals
// outlive a call, so a test that starts up twice and checks them again calls ResetModLoaderState()
// in between.
class ModLoaderTest : public ModFolderTest {
protected:
    // Writes the descriptor only. A mod made this way is read and logged, but it reaches
    // LoadedMods only if the test also gives it a "game" folder or an include folder.
    void WriteMod(const std::string& entry, const std::string& modIni) {
        WriteFile(Mods() / entry / "mod.ini", modIni);
    }
    // The folder of a mod as start-up names it.
    fs::path ModPath(const std::string& entry) const { return dir.path() / "mods" / entry; }
    // Names come from mod.ini, not from the folder, and stand in load order with repeats kept, so
    // one comparison checks which mods were kept, their order and their number.
    std::vector<std::string> Kept() const {
        std::vector<std::string> names;
        for (const ModRecord& m : LoadedMods) names.push_back(m.name);
        return names;
    }
};

TEST_F(ModLoaderTest, WithoutAProfileNothingIsLoadedOrSaid) {
    WriteMod("A", "Name=A\n");
    // With its game folder A would be kept if it were enabled, so an empty LoadedMods can only
    // come from there being no profile.
    fs::create_directories(ModPath("A") / "game");
    EXPECT_EQ(Init(), "");
    EXPECT_TRUE(LoadedMods.empty());
    EXPECT_TRUE(SaveRedirectPath.empty());
}

TEST_F(ModLoaderTest, TheProfilesIndexChoosesTheProfileAndDefaultIsIgnored) {
    // There is no "ProfileIndex" here, which counts as index 0 and picks first.json.
    WriteFile(Profiles() / "profiles.json",
              R"({"ProfilesList": [{"Filename": "first.json"}, {"Filename": "sub/second.json"}]})");
    WriteFile(Profiles() / "first.json", R"({"EnabledMods": ["One"]})");
    WriteFile(Profiles() / "sub" / "second.json", R"({"EnabledMods": ["Two"]})");
    WriteDefaultProfile(R"(["Default"])");
    // The mod "Default" exists as well, so reading Default.json by mistake would show up as an
    // extra "Loading" line.
    for (const char* m : {"One", "Two", "Default"}) WriteMod(m, std::string("Name=") + m + "\n");
    EXPECT_EQ(Init(), Line("Loading: \"One\""));

    // The index text is pasted into the JSON unquoted, so these are real booleans and numbers.
    // Booleans count as 0 and 1, and fractions are cut towards zero: 1.9 gives 1, and -0.5 gives
    // 0, not -1, which would be an element the list does not have.
    const struct {
        const char* index;
        const char* loaded;
    } indexes[] = {{"1", "Two"}, {"true", "Two"}, {"false", "One"}, {"1.9", "Two"}, {"-0.5", "One"}, {"0", "One"}};
    // None of these mods has files to serve, so LoadedMods stays empty throughout and the
    // "Loading" line alone tells which profile was chosen.
    for (const auto& c : indexes) {
        WriteFile(Profiles() / "profiles.json",
                  std::string(R"({"ProfileIndex": )") + c.index +
                      R"(, "ProfilesList": [{"Filename": "first.json"}, {"Filename": "sub/second.json"}]})");
        EXPECT_EQ(Init(), Line(std::string("Loading: \"") + c.loaded + "\"")) << c.index;
    }
}

TEST_F(ModLoaderTest, ModsLoadInOrderAndOnlyModsWithFilesAreKept) {
    // A is listed twice and is loaded and kept twice; repeats are not merged. "Missing" has no
    // folder and "NoIni" has a game folder but no mod.ini; both are passed over without a message.
    WriteDefaultProfile(R"(["A", "Missing", "NoIni", "B", "Bare", "A"])");
    WriteMod("A", "Name=Mod A\nAuthor=Ann\nDescription=d\nVersion=1.2\nModID=x.a\n");
    fs::create_directories(ModPath("A") / "game");
    fs::create_directories(ModPath("NoIni") / "game");
    WriteMod("B", "Name=Mod B\n[Config]\nIncludeDirCount=1\nIncludeDir0=extra\n");
    // With a space before the equals sign the line does not set the name. It stays empty, which is
    // why the expected log has Loading: "" and two spaces in "Mod  redirects".
    WriteMod("Bare", "Name = Spaced\nRedirectMainSave=1\n");
    EXPECT_EQ(Init(), Line("Loading: \"Mod A\"") + Line("Loading: \"Mod B\"") +
                          Line("Mod Mod B use config folder extra") + Line("Loading: \"\"") +
                          Line("Mod  redirects the save to " + (ModPath("Bare") / "save").string()) +
                          Line("Loading: \"Mod A\""));
    // Bare has no files to serve: not kept, but its save redirect holds.
    EXPECT_EQ(Kept(), (std::vector<std::string> {"Mod A", "Mod B", "Mod A"}));
    EXPECT_EQ(SaveRedirectPath, ModPath("Bare") / "save" / "Save.dat");
    const ModRecord& a = LoadedMods[0];
    EXPECT_EQ(a.author, "Ann");
    EXPECT_EQ(a.description, "d");
    EXPECT_EQ(a.version, "1.2");
    EXPECT_EQ(a.modId, "x.a");
    EXPECT_FALSE(a.redirectMainSave);
    // Paths are compared as text, element by element, so the expected side is normalised to the
    // form start-up stores.
    EXPECT_EQ(a.gameFolder, (ModPath("A") / "game").lexically_normal());
    EXPECT_TRUE(a.includeFolders.empty());
    // What is stored is the "game" folder below the include folder. Nothing creates "extra" on
    // disk, yet the entry is recorded and is enough to keep Mod B, whose own gameFolder stays
    // empty because it has no "game" folder.
    EXPECT_EQ(LoadedMods[1].includeFolders,
              (std::vector<fs::path> {(ModPath("B") / "extra" / "game").lexically_normal()}));
    EXPECT_TRUE(LoadedMods[1].gameFolder.empty());
    EXPECT_FALSE(HasReplaceEntries);
}

TEST_F(ModLoaderTest, IncludeFoldersComeFromModIniAndConfigIni) {
    WriteDefaultProfile(R"(["E", "F", "G"])");
    // Four slots, two of them used. IncludeDir1 is absent and IncludeDir2 climbs out of the mod,
    // so both are dropped silently, the second even though the folder exists. The file holds b,
    // two backslashes and c; the pair is read as one backslash, logged as b\c, and then taken as a
    // separator, giving the folder b/c.
    WriteMod("E", "Name=E\n[Config]\nIncludeDirCount=4\nIncludeDir0=sub\nIncludeDir2=../Other\nIncludeDir3=b\\\\c\n");
    fs::create_directories(Mods() / "Other");
    // config.ini may empty or change a folder below the count, in any section.
    WriteMod("F", "Name=F\n[Config]\nIncludeDirCount=3\nIncludeDir0=one\nIncludeDir1=two\n");
    // Slot 0 is emptied under [Whatever], and the later "late" does not bring it back. Slot 1
    // keeps "two" from mod.ini and slot 2 gains "three". The count stays at the 3 of mod.ini: the
    // 9 given here is ignored, so slot 3, "beyond", is never looked at.
    WriteFile(ModPath("F") / "config.ini", "[Whatever]\nIncludeDir0=\n[Config]\nIncludeDir0=late\nIncludeDir2=three\n"
                                           "IncludeDir3=beyond\nIncludeDirCount=9\n");
    // Without a [Config] section in mod.ini, config.ini is not read.
    WriteMod("G", "Name=G\nIncludeDirCount=1\n");
    WriteFile(ModPath("G") / "config.ini", "[Config]\nIncludeDir0=never\n");
    EXPECT_EQ(Init(), Line("Loading: \"E\"") + Line("Mod E use config folder sub") +
                          Line("Mod E use config folder b\\c") + Line("Loading: \"F\"") +
                          Line("Mod F use config folder two") + Line("Mod F use config folder three") +
                          Line("Loading: \"G\""));
    // G is read and logged but has no include folder and no game folder, so it is not kept.
    EXPECT_EQ(Kept(), (std::vector<std::string> {"E", "F"}));
    EXPECT_EQ(LoadedMods[0].includeFolders,
              (std::vector<fs::path> {(ModPath("E") / "sub" / "game").lexically_normal(),
                                      (ModPath("E") / "b" / "c" / "game").lexically_normal()}));
}

TEST_F(ModLoaderTest, HugeIncludeCountsEndAtTheSixteenBitIndex) {
    WriteDefaultProfile(R"(["H", "I"])");
    // 65535 is the highest index a 16-bit number holds, so "last" is taken and "over", at 65536,
    // is not, however large the count.
    WriteMod("H", "Name=H\n[Config]\nIncludeDirCount=2147483647\nIncludeDir65535=last\nIncludeDir65536=over\n");
    // A 16-bit index would go from 65535 back to 0 and never reach a count of 65536. Start-up must
    // end and take "first" once, not once per wrap.
    WriteMod("I", "Name=I\n[Config]\nIncludeDirCount=65536\nIncludeDir0=first\n");
    special_files::HangGuard guard(120);
    EXPECT_EQ(Init(), Line("Loading: \"H\"") + Line("Mod H use config folder last") + Line("Loading: \"I\"") +
                          Line("Mod I use config folder first"));
}

TEST_F(ModLoaderTest, TheLastRedirectingModChoosesTheSave) {
    // The two mods whose redirect is refused come after the two that are accepted. This shows that
    // a refusal leaves the earlier choice, S2, in place instead of clearing it.
    WriteDefaultProfile(R"(["S1", "S2", "Out", "Loop"])");
    WriteMod("S1", "Name=S1\nRedirectMainSave=true\n");
    WriteMod("S2", "Name=S2\nRedirectMainSave=TRUE\n");
    // A mod's "save" that leads outside its folder is not taken.
    WriteMod("Out", "Name=Out\nRedirectMainSave=1\n");
    fs::create_directories(dir.path() / "elsewhere");
    fs::create_directory_symlink(dir.path() / "elsewhere", ModPath("Out") / "save");
    WriteMod("Loop", "Name=Loop\nRedirectMainSave=1\n");
    // A relative link target is resolved from the folder holding the link, so this "save" points
    // to itself. Resolving it fails with the system's link-loop error, whose text ends the
    // expected message, instead of the "leads outside" wording used for Out.
    fs::create_symlink("save", ModPath("Loop") / "save");
    EXPECT_EQ(Init(),
              Line("Loading: \"S1\"") + Line("Mod S1 redirects the save to " + (ModPath("S1") / "save").string()) +
                  Line("Loading: \"S2\"") + Line("Mod S2 redirects the save to " + (ModPath("S2") / "save").string()) +
                  "[Mod Loader] Loading: \"Out\"\n" + "[Mod Loader] Mod Out does not redirect the save: " +
                  (ModPath("Out") / "save" / "Save.dat").string() + " leads outside the mod's folder\n" +
                  "[Mod Loader] Loading: \"Loop\"\n" + "[Mod Loader] Mod Loop does not redirect the save: " +
                  (ModPath("Loop") / "save" / "Save.dat").string() + " Too many levels of symbolic links\n");
    EXPECT_EQ(SaveRedirectPath, ModPath("S2") / "save" / "Save.dat");
}

TEST_F(ModLoaderTest, SpecialModIdsSwitchTheirCodesOn) {
    WriteDefaultProfile(R"(["M", "O", "Case"])");
    WriteMod("M", "Name=M\nModID=trnwk.multiplayer\n");
    WriteMod("O", "Name=O\nModID=trnwk.ostrel\n");
    WriteMod("Case", "Name=Case\nModID=Trnwk.Multiplayer\n");
    // Stands for a config.toml that sets the option to false. The ModID still turns it on, unlike
    // a name in "EnabledCodes", which has no effect on a setting the file has set.
    Config::ExtendedMultiplayer.LoadedFromFile = true; // config.toml says false
    Init();
    EXPECT_TRUE(Config::ExtendedMultiplayer.Value);
    EXPECT_TRUE(Config::OstrelMod.Value);
    EXPECT_TRUE(Config::ExtendedMultiplayer.LoadedFromFile); // untouched
    EXPECT_FALSE(Config::ExtendedMultiplayer.DefaultValue);
    Config::ExtendedMultiplayer.LoadedFromFile = false;

    // The first run left ExtendedMultiplayer on. Only after a reset can the check below show that
    // the ModID in other letter case does not switch it on; in the first run M had already done
    // so.
    ResetModLoaderState();
    WriteDefaultProfile(R"(["Case"])");
    Init();
    EXPECT_FALSE(Config::ExtendedMultiplayer.Value);
}

TEST_F(ModLoaderTest, EnabledCodesSwitchHiddenCodesThatTheFileDoesNotSet) {
    // The number and the null are passed over silently, and the entries after them still count. A
    // real setting that is not a switchable code, such as "Fullscreen", gets the same "Unknown
    // code" message as a name that does not exist.
    WriteDefaultProfile("[]", R"(["InfiniteLives", 5, "NoSuchSetting", "ExtendedMultiplayerPlayerCount",
                                  "ExtendedMultiplayerP1CharId", "Fullscreen", null, "QuickBoot"])");
    // Both values are taken before start-up, so the checks compare with whatever the settings held
    // and do not depend on particular defaults.
    const uint32_t players = Config::ExtendedMultiplayerPlayerCount.Value;
    const int32_t character = Config::ExtendedMultiplayerP1CharId.Value;
    EXPECT_EQ(Init(), Line("Loading code: \"InfiniteLives\"") + Line("Unknown code: \"NoSuchSetting\"") +
                          Line("Unknown code: \"ExtendedMultiplayerPlayerCount\"") +
                          Line("Unknown code: \"ExtendedMultiplayerP1CharId\"") + Line("Unknown code: \"Fullscreen\"") +
                          Line("Loading code: \"QuickBoot\""));
    EXPECT_TRUE(Config::InfiniteLives.Value);
    EXPECT_TRUE(Config::QuickBoot.Value);
    EXPECT_EQ(Config::ExtendedMultiplayerPlayerCount.Value, players); // no byte written into a number
    EXPECT_EQ(Config::ExtendedMultiplayerP1CharId.Value, character);

    // Set by config.toml: not in the table, so unknown, and left as it is.
    ResetModLoaderState();
    // The profile on disk is still the one written above, so the two expected logs differ only in
    // the line for InfiniteLives.
    Config::InfiniteLives.LoadedFromFile = true;
    EXPECT_EQ(Init(), Line("Unknown code: \"InfiniteLives\"") + Line("Unknown code: \"NoSuchSetting\"") +
                          Line("Unknown code: \"ExtendedMultiplayerPlayerCount\"") +
                          Line("Unknown code: \"ExtendedMultiplayerP1CharId\"") + Line("Unknown code: \"Fullscreen\"") +
                          Line("Loading code: \"QuickBoot\""));
    EXPECT_FALSE(Config::InfiniteLives.Value);

    // No array: no code, no message.
    ResetModLoaderState();
    // A string in place of the array is let pass for "EnabledCodes", whereas "EnabledMods" of the
    // wrong type makes the whole profile fail, as the table of broken profiles shows.
    WriteFile(Profiles() / "Default.json", R"({"EnabledCodes": "QuickBoot"})");
    EXPECT_EQ(Init(), "");
    EXPECT_FALSE(Config::QuickBoot.Value);
}

TEST_F(ModLoaderTest, EntriesThatLeaveTheModsFolderAreSkipped) {
    // The folder outside "mods" is a complete mod that would load and be kept, so its absence from
    // the log and from LoadedMods is due to the entry check alone.
    WriteFile(dir.path() / "escape" / "mod.ini", "Name=Escaped\n");
    fs::create_directories(dir.path() / "escape" / "game");
    WriteMod("pack/ModA", "Name=Nested\n");
    fs::create_directories(ModPath("pack/ModA") / "game");
    const std::string absolute = (dir.path() / "escape").string();
    // The bad entries are a climb out, an absolute path, a climb hidden behind a valid first
    // folder, and two that name "mods" itself: the empty one and "pack/..". Each is refused by
    // itself, so the nested mod listed among them still loads.
    WriteDefaultProfile(R"(["../escape", ")" + absolute + R"(", "pack/../../escape", "", "pack/ModA", "pack/.."])");
    EXPECT_EQ(Init(),
              Line("\"../escape\" of \"EnabledMods\" is not a folder inside \"mods\"; it is skipped") +
                  Line("\"" + absolute + "\" of \"EnabledMods\" is not a folder inside \"mods\"; it is skipped") +
                  Line("\"pack/../../escape\" of \"EnabledMods\" is not a folder inside \"mods\"; it is skipped") +
                  Line("\"\" of \"EnabledMods\" is not a folder inside \"mods\"; it is skipped") +
                  Line("Loading: \"Nested\"") +
                  Line("\"pack/..\" of \"EnabledMods\" is not a folder inside \"mods\"; it is skipped"));
    EXPECT_EQ(Kept(), (std::vector<std::string> {"Nested"}));
}

TEST_F(ModLoaderTest, BrokenProfilesAreReportedAndLoadNothing) {
    WriteMod("A", "Name=A\n");
    fs::create_directories(ModPath("A") / "game");
    const std::string index = (Profiles() / "profiles.json").string();
    const std::string def = (Profiles() / "Default.json").string();
    // Enables both a mod that would be kept and a code, so anything taken from a profile set that
    // should be refused becomes visible.
    const std::string good = R"({"EnabledMods": ["A"], "EnabledCodes": ["QuickBoot"]})";
    // The index cases sit at the edges: 2147483648 and -2147483649 are each one step outside the
    // signed 32-bit range and are reported as such, even with an empty list, while -1 is in range
    // and fails only as an element the list does not have. For 1e300 just the end of the message
    // is checked, not how the number is printed.
    const struct {
        const char* profiles; // null: no profiles.json
        std::string profile;  // Default.json, or the file profiles.json names ("p.json")
        std::string file;     // the file the error names
        std::string problem;
    } cases[] = {
        {"{", good, index, "not valid JSON"},
        {"[1]", good, index, "not a JSON object"},
        {R"({"ProfileIndex": "1", "ProfilesList": [{"Filename": "p.json"}]})", good, index,
         "\"ProfileIndex\" is neither a number nor a boolean"},
        {R"({"ProfileIndex": 1, "ProfilesList": [{"Filename": "p.json"}]})", good, index,
         "\"ProfilesList\" has no element 1"},
        {R"({"ProfileIndex": -1, "ProfilesList": [{"Filename": "p.json"}]})", good, index,
         "\"ProfilesList\" has no element -1"},
        {R"({"ProfileIndex": 2147483648, "ProfilesList": [{"Filename": "p.json"}]})", good, index,
         "\"ProfileIndex\" 2147483648 is outside the signed 32-bit range"},
        {R"({"ProfileIndex": -2147483649, "ProfilesList": []})", good, index,
         "\"ProfileIndex\" -2147483649 is outside the signed 32-bit range"},
        {R"({"ProfileIndex": 1e300, "ProfilesList": []})", good, index, "is outside the signed 32-bit range"},
        {R"({"ProfilesList": {"Filename": "p.json"}})", good, index, "\"ProfilesList\" is missing or not an array"},
        {R"({})", good, index, "\"ProfilesList\" is missing or not an array"},
        {R"({"ProfilesList": ["p.json"]})", good, index, "element 0 of \"ProfilesList\" has no string \"Filename\""},
        {R"({"ProfilesList": [{"Filename": 5}]})", good, index,
         "element 0 of \"ProfilesList\" has no string \"Filename\""},
        {R"({"ProfilesList": [{"Filename": "../../A/x.json"}]})", good, index,
         "\"Filename\" \"../../A/x.json\" does not name a file inside the profiles folder"},
        {R"({"ProfilesList": [{"Filename": "/etc/hostname"}]})", good, index,
         "\"Filename\" \"/etc/hostname\" does not name a file inside the profiles folder"},
        {R"({"ProfilesList": [{"Filename": "p.json"}]})", "{\"EnabledMods\": [\"A\"", "p.json", "not valid JSON"},
        {nullptr, "[]", def, "neither a JSON object nor null"},
        {nullptr, R"({"EnabledMods": "A", "EnabledCodes": ["QuickBoot"]})", def, "\"EnabledMods\" is not an array"},
        {nullptr, R"({"EnabledMods": ["A", 1], "EnabledCodes": ["QuickBoot"]})", def,
         "element 1 of \"EnabledMods\" is not a string"},
        {nullptr, std::string(100, '[') + std::string(100, ']'), def, "nested deeper than 64 levels"},
        {R"({"ProfilesList": [{"Filename": "none.json"}]})", good, (Profiles() / "none.json").string(),
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        ResetModLoaderState();
        // A profiles.json left by the case before would be read in preference to Default.json and
        // decide the result of the cases that have none.
        fs::remove_all(Profiles());
        if (c.profiles) {
            WriteFile(Profiles() / "profiles.json", c.profiles);
            WriteFile(Profiles() / "p.json", c.profile);
        } else {
            WriteFile(Profiles() / "Default.json", c.profile);
        }
        // The table is built with "p.json" as a short form, which is expanded here to the full
        // path the log prints; the other entries already hold full paths.
        const std::string file = c.file == "p.json" ? (Profiles() / "p.json").string() : c.file;
        const std::string log = Init();
        // This and the next three checks together pin the log to a single line: it starts with the
        // file at fault, contains the problem, ends with the consequence, and has exactly one
        // newline.
        EXPECT_EQ(log.rfind("[Mod Loader] " + file + ": ", 0), 0u)
            << (c.profiles ? c.profiles : "-") << " / " << c.profile << "\n"
            << log;
        EXPECT_NE(log.find(c.problem), std::string::npos) << log;
        EXPECT_TRUE(log.ends_with("; no mods or codes are loaded\n")) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_TRUE(LoadedMods.empty()) << log;
        // An error anywhere in the profile drops the codes too, even where only "EnabledMods" is
        // wrong and "EnabledCodes" is well formed.
        EXPECT_FALSE(Config::QuickBoot.Value) << log;
    }

    // A JSON null enables nothing, and says nothing.
    ResetModLoaderState();
    fs::remove_all(Profiles());
    WriteFile(Profiles() / "Default.json", "null");
    EXPECT_EQ(Init(), "");
}

TEST_F(ModLoaderTest, OddModFilesAreReportedWithoutWaitingOnThem) {
    WriteDefaultProfile(R"(["Fifo", "Conf", "Good"])");
    fs::create_directories(ModPath("Fifo"));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. Start-up must therefore find out what kind of file it is without waiting on it.
    // The folder is created first because mkfifo does not create parents.
    ASSERT_EQ(mkfifo((ModPath("Fifo") / "mod.ini").c_str(), 0644), 0);
    // Only mod.ini is a regular file here. Its include folder and save redirect must still take
    // effect when the three files beside it cannot be used, and the include folder is what keeps
    // Conf in LoadedMods.
    WriteMod("Conf", "Name=Conf\nRedirectMainSave=1\n[Config]\nIncludeDirCount=1\nIncludeDir0=inc\n");
    ASSERT_EQ(mkfifo((ModPath("Conf") / "config.ini").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((ModPath("Conf") / "replace.ini").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((ModPath("Conf") / "colors.ini").c_str(), 0644), 0);
    WriteMod("Good", "Name=Good\n");
    fs::create_directories(ModPath("Good") / "game");
    special_files::HangGuard guard(60);
    const std::string fifo = ": not a regular file (a FIFO)";
    // The order of the messages follows the order of the work on one mod: config.ini, include
    // folders, save redirect, replacement list, colours, and only then the next mod. A FIFO in
    // place of mod.ini costs the whole mod; in place of another file it costs that file alone.
    EXPECT_EQ(Init(),
              Line((ModPath("Fifo") / "mod.ini").string() + fifo + "; the mod is skipped") + Line("Loading: \"Conf\"") +
                  Line((ModPath("Conf") / "config.ini").string() + fifo + "; it is taken as missing") +
                  Line("Mod Conf use config folder inc") +
                  Line("Mod Conf redirects the save to " + (ModPath("Conf") / "save").string()) + "[LoadReplaceIni] " +
                  (ModPath("Conf") / "replace.ini").string() + fifo + "; it is taken as missing\n" +
                  "[LoadColorSection] " + (ModPath("Conf") / "colors.ini").string() + fifo +
                  "; it is taken as missing\n" + Line("Loading: \"Good\""));
    EXPECT_EQ(Kept(), (std::vector<std::string> {"Conf", "Good"}));

    // A FIFO as the profile: reported, nothing loaded.
    ResetModLoaderState();
    // mkfifo fails when the name is already taken, so the regular profile has to go first.
    fs::remove(Profiles() / "Default.json");
    ASSERT_EQ(mkfifo((Profiles() / "Default.json").c_str(), 0644), 0);
    EXPECT_EQ(Init(), Line((Profiles() / "Default.json").string() + fifo + "; no mods or codes are loaded"));
    EXPECT_TRUE(LoadedMods.empty());
}

TEST_F(ModLoaderTest, ReplacementListsAndColoursOfEveryModFolderAreRead) {
    WriteDefaultProfile(R"(["R", "C"])");
    WriteMod("R", "Name=R\n[Config]\nIncludeDirCount=1\nIncludeDir0=inc\n");
    WriteFile(ModPath("R") / "new.bin", "x");
    WriteFile(ModPath("R") / "replace.ini", "[data/demo.one]\nlayout.bin=new.bin\nmissing.bin=new.bin\n");
    // File names in a list are relative to the list's own folder, so from "inc" the same new.bin
    // is reached through "..".
    WriteFile(ModPath("R") / "inc" / "replace.ini", "[data/demo.one]\nlayout.bin=../new.bin\n");
    WriteFile(ModPath("R") / "inc" / "colors.ini", "[JumpBall]\nWren=1,2,3\n");
    // Wren is set in both colour files of this mod and Sable only here. Wren must end up with the
    // include folder's 1,2,3 and Sable must keep 4,5,6, so a later file overrides single names and
    // not the whole section.
    WriteFile(ModPath("R") / "colors.ini", "[JumpBall]\nWren=9,9,9\nSable=4,5,6\n");
    // Not kept, but its colours stay.
    WriteMod("C", "Name=C\n");
    WriteFile(ModPath("C") / "colors.ini", "[SpinTrail]\nVantor=7,8,9\n");
    // The archive has layout.bin but no missing.bin, so just one name is reported. That report
    // comes after the last mod's "Loading" line: names are checked once all mods have been read.
    WriteBytes(Game() / "data" / "demo.one", WriteOneArchive({{"layout.bin", {1}}}));
    EXPECT_EQ(Init(), Line("Loading: \"R\"") + Line("Mod R use config folder inc") + Line("Loading: \"C\"") +
                          Line("R: [data/demo] missing.bin matched no archive, check the names"));
    EXPECT_EQ(Kept(), (std::vector<std::string> {"R"}));
    EXPECT_TRUE(HasReplaceEntries);
    // Two entries come from the mod's own list and one from the include folder's, in that order.
    // The count is asserted because the next line indexes the third entry, which would be out of
    // bounds in a shorter list.
    ASSERT_EQ(LoadedMods[0].replaceEntries.size(), 3u);
    EXPECT_TRUE(LoadedMods[0].replaceEntries[2].fromIncludeFolder);
    EXPECT_EQ(JumpBallColours.slots[14].r, 1); // the include folder's file comes after the mod's own
    EXPECT_EQ(JumpBallColours.slots[1].b, 6);
    EXPECT_EQ(SpinTrailColours.slots[7].g, 8);
    EXPECT_TRUE(ArchiveNameTables.empty()); // no voice archive named
}

TEST(ModProfiles, FolderNamesStayInsideTheirFolder) {
    // Dots matter only when they make up a whole path component: "a..b", "..a" and "..." are
    // ordinary names. A leading "./" and a trailing slash are accepted too.
    for (const char* good : {"A", "pack/ModA", "a..b", "..a", "a/..b", "./A", "a/", "...", " "})
        EXPECT_TRUE(IsModFolderName(good)) << good;
    // Refused are names that mean the folder itself, such as "." and ".//.", absolute paths, and
    // any path with a ".." component. "a/../b" is refused although it reads as plain "b", because
    // if "a" is a symbolic link its parent can be somewhere else.
    for (const char* bad : {"", ".", "./", ".//.", "..", "../A", "a/..", "a/../b", "/abs", "a//../b"})
        EXPECT_FALSE(IsModFolderName(bad)) << bad;
    // The length is given because a view made from the bare literal would end at the null
    // character and hold just "a", which is accepted. With all 8 characters the ".." components
    // after the null are part of the name, and it must be refused.
    EXPECT_FALSE(IsModFolderName(std::string_view("a\0/../..", 8)));
}

} // namespace
