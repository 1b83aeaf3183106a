// config.toml on a real file system: the first run, round trips checked by
// an independent TOML reader, damaged and unusual files, and saves that fail
// or are interrupted.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <csignal>
#include <map>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "config_test_support.h"
#include "support/process_probe.h"

using namespace config_test;

namespace {

std::string GoldenFirstRun() {
    return ReadFile(fs::path(TW_TEST_SOURCE_DIR) / "tests/config/data/first_run_config.toml");
}

std::string Python() {
    for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3", "/bin/python3"}) {
        if (access(candidate, X_OK) == 0) return candidate;
    }
    return {};
}

// Reads `path` with Python's tomllib and lists every value as
// "Section.Key<TAB>kind:value": b:true/false, i:decimal, f:float.hex(),
// s:hex of the UTF-8 bytes. Anything else, or a parse failure, is an error.
constexpr const char* kTomllibDump = R"(
import sys, tomllib
with open(sys.argv[1], 'rb') as f:
    data = tomllib.load(f)
for section, table in data.items():
    if not isinstance(table, dict):
        sys.exit('not a table: ' + section)
    for key, v in table.items():
        if isinstance(v, bool): text = 'b:' + ('true' if v else 'false')
        elif isinstance(v, int): text = 'i:' + str(v)
        elif isinstance(v, float): text = 'f:' + v.hex()
        elif isinstance(v, str): text = 's:' + v.encode('utf-8').hex()
        else: sys.exit('unexpected value ' + repr(v))
        print(section + '.' + key + '\t' + text)
)";

std::map<std::string, std::string> ReadWithTomllib(const fs::path& path) {
    std::string python = Python();
    EXPECT_FALSE(python.empty()) << "python3 is needed to check config.toml with tomllib";
    if (python.empty()) return {};
    ProbeResult r = RunOnPipe({python, "-c", kTomllibDump, path.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::map<std::string, std::string> values;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            ADD_FAILURE() << "tomllib: " << line;
            continue;
        }
        values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return values;
}

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Whether the tomllib listing of one entry is the definition's current value.
void ExpectSameValue(IConfigDef* def, const std::string& listed) {
    SCOPED_TRACE(std::string(def->GetSection()) + "." + std::string(def->GetName()) + " listed as " + listed);
    VisitTyped(def, [&](auto& typed) {
        using T = std::remove_cvref_t<decltype(typed.Value)>;
        if constexpr (std::is_same_v<T, bool>) {
            EXPECT_EQ(listed, typed.Value ? "b:true" : "b:false");
        } else if constexpr (std::is_same_v<T, float>) {
            double read;
            if (listed.rfind("i:", 0) == 0) {
                read = std::stod(listed.substr(2));
            } else {
                ASSERT_EQ(listed.rfind("f:", 0), 0u);
                read = std::strtod(listed.substr(2).c_str(), nullptr);
            }
            if (std::isnan(typed.Value)) {
                EXPECT_TRUE(std::isnan(read));
            } else {
                // The reader's double, rounded to float, is the value itself.
                EXPECT_EQ(static_cast<float>(read), typed.Value);
            }
        } else if constexpr (std::is_integral_v<T>) {
            EXPECT_EQ(listed, "i:" + std::to_string(typed.Value));
        } else if constexpr (std::is_same_v<T, std::string>) {
            EXPECT_EQ(listed, "s:" + Hex(typed.Value));
        } else {
            EXPECT_EQ(listed, "s:" + Hex(typed.FormatValue(false)));
        }
    });
}

// Every written entry, as tomllib reads it, is the value in memory; every
// entry that is not omitted was written.
void ExpectFileMatchesMemory(const fs::path& path) {
    std::map<std::string, std::string> listed = ReadWithTomllib(path);
    size_t written = 0;
    for (IConfigDef* def : ConfigDefinitions) {
        std::string name = std::string(def->GetSection()) + "." + std::string(def->GetName());
        auto it = listed.find(name);
        if (def->IsOmittedFromFile()) {
            EXPECT_EQ(it, listed.end()) << name;
            continue;
        }
        ++written;
        if (it == listed.end()) {
            ADD_FAILURE() << "missing " << name;
            continue;
        }
        ExpectSameValue(def, it->second);
    }
    EXPECT_EQ(listed.size(), written);
}

// A value of every type away from its default, the awkward ones included.
void SetUnusualValues() {
    Config::Language.Value = ELanguage::Japanese;
    Config::VoiceLanguage.Value = EVoiceLanguage::Japanese;
    Config::Subtitles.Value = false;
    Config::HorizontalCamera3P.Value = ECameraRotationMode::Reverse;
    Config::Vibration4P.Value = false;
    Config::ControllerIcons.Value = EControllerIcons::Gamecube;
    Config::ControllerLEDBrightness.Value = 0.1f;
    Config::StickDeadzone1P.Value = 1e-45f;  // smallest subnormal
    Config::StickDeadzone2P.Value = FLT_MAX; // its shortest text lies above FLT_MAX
    Config::StickSensitivity1P.Value = 2e7f; // whole, beyond 2^24
    Config::StickSensitivity2P.Value = 16777216.0f;
    Config::StickSensitivity3P.Value = -INFINITY;
    Config::StickSensitivity4P.Value = NAN;
    Config::Key_A.Value = MakeSDL3Scancode(290);
    Config::Key_B.Value = MakeSDL3Scancode(215); // "KP PLUS/MINUS"
    Config::Key_X.Value = MakeSDL3Scancode(0);   // "???"
    Config::Pad1P_A.Value = EPadButton::None;
    Config::Pad3P_X.Value = EPadButton::Touchpad;
    Config::MasterVolume.Value = 0.3333333f;
    Config::GraphicsDevice.Value = "GPU \"1\" \\ é 日本 \t\n\r\b\f\x01\x1f\x7f";
    Config::WindowX.Value = INT_MIN;
    Config::WindowY.Value = INT_MAX;
    Config::WindowState.Value = EWindowState::Maximised;
    Config::AspectRatio.Value = EAspectRatio::Ratio21x9;
    Config::ResolutionScale.Value = 0.25f;
    Config::FMVAspectRatio.Value = EFMVAspectRatio::Stretched;
    Config::TripleBuffering.Value = ETripleBuffering::Off;
    Config::CutsceneFramerate.Value = ECutsceneFramerate::Unlocked;
    Config::AnisotropicFiltering.Value = UINT_MAX;
    Config::GraphicsAPI.Value = EGraphicsAPI::Vulkan;
    Config::LastChecked.Value = LLONG_MIN;
    Config::CheckForUpdates.Value = false;
    // Hidden settings are written once the file had them.
    Config::ExtendedMultiplayerPlayerCount.LoadedFromFile = true;
    Config::ExtendedMultiplayerPlayerCount.Value = 4;
    Config::ExtendedMultiplayerP3CharId.LoadedFromFile = true;
    Config::ExtendedMultiplayerP3CharId.Value = INT_MIN;
    Config::OstrelMod.LoadedFromFile = true;
    Config::OstrelMod.Value = true;
}

class ConfigFileTest : public ConfigTest {};

} // namespace

TEST_F(ConfigFileTest, FirstRunWritesTheDefaultsInTheirLayout) {
    // The user folder and its missing parents are created.
    UserFolder = root_ / "missing" / "parents" / "Tarnwick";
    std::string log = Logged([] { Config::Load(); });
    EXPECT_EQ(log, "[*] Saving configuration...\n");
    ASSERT_TRUE(fs::exists(ConfigPath()));
    EXPECT_EQ(ReadFile(ConfigPath()), GoldenFirstRun());
    ExpectFileMatchesMemory(ConfigPath());
    // Nothing was read, so nothing counts as loaded.
    for (IConfigDef* def : ConfigDefinitions) {
        VisitTyped(def, [](auto& typed) { EXPECT_FALSE(typed.LoadedFromFile) << typed.Name; });
    }
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(UserFolder), fs::directory_iterator()), 1);
}

TEST_F(ConfigFileTest, EveryTypeRoundTripsAndTomllibReadsTheSameValues) {
    SetUnusualValues();
    Config::Save();
    std::string first = ReadFile(ConfigPath());
    ExpectFileMatchesMemory(ConfigPath());
    EXPECT_NE(first.find("StickSensitivity1P = 20000000.0\n"), std::string::npos);
    EXPECT_NE(first.find("StickDeadzone2P = 3.4028235e+38\n"), std::string::npos);
    EXPECT_NE(first.find("[Bindings3P]\nPad3P_X = \"TOUCHPAD\"\n\n[Audio]"), std::string::npos);
    EXPECT_EQ(first.find("[Bindings4P]"), std::string::npos);

    // Everything comes back as it was written.
    ResetAllSettings();
    Config::Load();
    EXPECT_EQ(Config::Language.Value, ELanguage::Japanese);
    EXPECT_EQ(Config::StickDeadzone1P.Value, 1e-45f);
    EXPECT_EQ(Config::StickDeadzone2P.Value, FLT_MAX);
    EXPECT_EQ(Config::StickSensitivity1P.Value, 2e7f);
    EXPECT_EQ(Config::StickSensitivity2P.Value, 16777216.0f);
    EXPECT_EQ(Config::StickSensitivity3P.Value, -INFINITY);
    EXPECT_TRUE(std::isnan(Config::StickSensitivity4P.Value));
    EXPECT_EQ(Config::MasterVolume.Value, 0.3333333f);
    EXPECT_EQ(Config::GraphicsDevice.Value, "GPU \"1\" \\ é 日本 \t\n\r\b\f\x01\x1f\x7f");
    EXPECT_EQ(Config::Key_A.Value, MakeSDL3Scancode(290));
    EXPECT_EQ(Config::Key_B.Value, MakeSDL3Scancode(215));
    EXPECT_EQ(Config::Key_X.Value, MakeSDL3Scancode(0));
    EXPECT_EQ(Config::Pad3P_X.Value, EPadButton::Touchpad);
    EXPECT_EQ(Config::WindowX.Value, INT_MIN);
    EXPECT_EQ(Config::AnisotropicFiltering.Value, UINT_MAX);
    EXPECT_EQ(Config::LastChecked.Value, LLONG_MIN);
    EXPECT_EQ(Config::ExtendedMultiplayerP3CharId.Value, INT_MIN);
    EXPECT_TRUE(Config::OstrelMod.Value);
    // ...and is written again byte for byte.
    Config::Save();
    EXPECT_EQ(ReadFile(ConfigPath()), first);
}

// Files as players and tools leave them. Each row loads one file over the
// defaults and checks what was taken, what was logged and what the next
// save writes.
TEST_F(ConfigFileTest, UnusualFiles) {
    struct Case {
        const char* name;
        std::string file;
        std::function<void()> check;       // after Load
        std::vector<std::string> logLines; // a part of each line logged, in order; empty: nothing logged
        const char* nextSaveContains;
        const char* nextSaveLacks;
    } cases[] = {
        {"syntax error after good keys: nothing is taken",
         "[Video]\nFPS = 30\n[System]\nLanguage = = \"German\"\n",
         [] {
             EXPECT_EQ(Config::FPS.Value, 60);
             EXPECT_FALSE(Config::FPS.LoadedFromFile);
         },
         {"[*] Failed to parse configuration: Error while parsing "},
         "FPS = 60\n",
         ""},
        {"UTF-8 byte-order mark",
         "\xEF\xBB\xBF[Video]\nFPS = 30\n",
         [] { EXPECT_EQ(Config::FPS.Value, 30); },
         {},
         "FPS = 30\n",
         "\xEF\xBB\xBF"},
        {"CRLF line ends",
         "[Video]\r\nFPS = 30\r\nGraphicsDevice = \"a\"\r\n",
         [] {
             EXPECT_EQ(Config::FPS.Value, 30);
             EXPECT_EQ(Config::GraphicsDevice.Value, "a");
         },
         {},
         "GraphicsDevice = \"a\"\n",
         "\r"},
        {"byte-order mark and CRLF",
         "\xEF\xBB\xBF[System]\r\nLanguage = \"French\"\r\n",
         [] { EXPECT_EQ(Config::Language.Value, ELanguage::French); },
         {},
         "Language = \"French\"\n",
         ""},
        {"unknown sections, keys and comments are dropped",
         "# mine\n[Extra]\nA = 1\n[Video]\nFPS = 30 # comment\nNotASetting = true\n[Video.Sub]\nB = 2\n",
         [] { EXPECT_EQ(Config::FPS.Value, 30); },
         {},
         "FPS = 30\n",
         "Extra"},
        {"wrong value types give defaults and are written back",
         "[Video]\nFPS = \"sixty\"\nFullscreen = 0\nResolutionScale = 1\nBrightness = [1]\n[Update]\nLastChecked = "
         "1.0\n",
         [] {
             EXPECT_EQ(Config::FPS.Value, 60);
             EXPECT_TRUE(Config::FPS.LoadedFromFile);
             EXPECT_FALSE(Config::Fullscreen.Value);
             EXPECT_EQ(Config::ResolutionScale.Value, 1.0f);
             EXPECT_EQ(Config::Brightness.Value, 0.5f);
             EXPECT_EQ(Config::LastChecked.Value, 1);
         },
         {"[*] FPS = 'sixty' in section Video is not usable; FPS is set to its default, 60",
          "[*] Brightness = [ 1 ] in section Video is not usable; Brightness is set to its default, 0.5"},
         "Fullscreen = false\n",
         ""},
        {"names outside the tables give defaults",
         "[System]\nLanguage = \"Klingon\"\n[Video]\nGraphicsAPI = 2\nWindowState = \"Maximised\"\n"
         "[Bindings]\nKey_A = \"N/A\"\n[Bindings4P]\nPad4P_A = \"NONE\"\n",
         [] {
             EXPECT_EQ(Config::Language.Value, ELanguage::English);
             EXPECT_EQ(Config::GraphicsAPI.Value, EGraphicsAPI::Auto);
             EXPECT_EQ(Config::WindowState.Value, EWindowState::Maximised);
             EXPECT_EQ(Config::Key_A.Value, MakeSDL3Scancode(27));
             EXPECT_EQ(Config::Pad4P_A.Value, EPadButton::None);
         },
         {"[*] Language = 'Klingon' in section System is not usable; Language is set to its default, \"English\"",
          "[*] Key_A = 'N/A' in section Bindings is not usable; Key_A is set to its default, \"X\"",
          "[*] GraphicsAPI = 2 in section Video is not usable; GraphicsAPI is set to its default, \"Auto\""},
         "WindowState = \"Maximized\"\n",
         "Maximised"},
        {"a section that is not a table",
         "System = 5\nVideo = [1]\n",
         [] { EXPECT_FALSE(Config::Language.LoadedFromFile); },
         {},
         "[System]\nLanguage = \"English\"\n",
         ""},
        {"an empty file", "", [] { EXPECT_FALSE(Config::FPS.LoadedFromFile); }, {}, "[Update]\n", ""},
        {"a duplicate key",
         "[Video]\nFPS = 30\nFPS = 40\n",
         [] { EXPECT_EQ(Config::FPS.Value, 60); },
         {"Failed to parse configuration: "},
         "FPS = 60\n",
         ""},
        {"bytes that are not UTF-8",
         "[Video]\nGraphicsDevice = \"\xFF\xFE\"\nFPS = 30\n",
         [] { EXPECT_EQ(Config::FPS.Value, 60); },
         {"Failed to parse configuration: "},
         "",
         ""},
        {"a NUL byte",
         std::string("[Video]\nFPS = 30\n\0\n", 19),
         [] { EXPECT_EQ(Config::FPS.Value, 60); },
         {"Failed to parse configuration: "},
         "",
         ""},
        {"an integer too large for TOML",
         "[Update]\nLastChecked = 99999999999999999999\n",
         [] { EXPECT_EQ(Config::LastChecked.Value, 0); },
         {"Failed to parse configuration: "},
         "",
         ""},
        {"hidden and omit-at-default entries read from the file are kept",
         "[Input]\nVibration3P = true\n[Bindings3P]\nPad3P_A = \"A\"\n[Codes]\nQuickBoot = false\nOstrelMod = true\n",
         [] {
             EXPECT_TRUE(Config::OstrelMod.Value);
             EXPECT_TRUE(Config::QuickBoot.LoadedFromFile);
         },
         {},
         "Vibration2P = true\nVibration3P = true\nAllowBackgroundInput",
         "InfiniteLives"},
        {"the resolution scale is clamped as it loads",
         "[Video]\nResolutionScale = 3\n",
         [] { EXPECT_EQ(Config::ResolutionScale.Value, 2.0f); },
         {},
         "ResolutionScale = 2\n",
         ""},
        {"the resolution scale is clamped from below too",
         "[Video]\nResolutionScale = 0.1\n",
         [] { EXPECT_EQ(Config::ResolutionScale.Value, 0.25f); },
         {},
         "ResolutionScale = 0.25\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAllSettings();
        WriteConfig(c.file);
        std::string log = Logged([] { Config::Load(); });
        c.check();
        std::vector<std::string> lines;
        std::istringstream logged(log);
        for (std::string line; std::getline(logged, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), c.logLines.size()) << log;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(c.logLines[i]), std::string::npos) << log;
        // Loading never writes the file.
        EXPECT_EQ(ReadFile(ConfigPath()), c.file);
        Logged([] { Config::Save(); });
        std::string saved = ReadFile(ConfigPath());
        if (*c.nextSaveContains) {
            EXPECT_NE(saved.find(c.nextSaveContains), std::string::npos) << saved;
        }
        if (*c.nextSaveLacks) {
            EXPECT_EQ(saved.find(c.nextSaveLacks), std::string::npos) << saved;
        }
        ExpectFileMatchesMemory(ConfigPath());
    }
}

TEST_F(ConfigFileTest, ParseErrorNamesTheFileAndPlace) {
    WriteConfig("[Video]\nFPS = 30\n\n[System\n");
    std::string log = Logged([] { Config::Load(); });
    EXPECT_NE(log.find("[*] Failed to parse configuration: "), std::string::npos);
    EXPECT_NE(log.find("line 4"), std::string::npos) << log;
    EXPECT_NE(log.find(ConfigPath().string()), std::string::npos) << log;
}

// A file that does not parse is the player's work (every binding and option
// they set): the first save keeps it beside the new file, byte for byte, and
// a later broken file gets the next free name.
TEST_F(ConfigFileTest, AFileThatFailedToLoadIsKeptBeforeTheFirstSave) {
    const std::string first = "[Video]\nFPS = 30\nBrightness = 0.7\n[System]\nLanguage = = \"German\"\n";
    WriteConfig(first);
    std::string log = Logged([] { Config::Load(); });
    EXPECT_NE(log.find("[*] Failed to parse configuration: "), std::string::npos) << log;
    log = Logged([] { Config::Save(); });
    const fs::path kept = ConfigPath().string() + ".broken";
    EXPECT_NE(log.find("[*] The configuration that could not be loaded is kept as " + kept.string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadFile(kept), first);
    ExpectFileMatchesMemory(ConfigPath());
    // Later saves of the same run have nothing more to keep.
    log = Logged([] { Config::Save(); });
    EXPECT_EQ(log.find("kept as"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(ConfigPath().string() + ".broken.1"));

    // The next start finds another broken file: both copies stay.
    const std::string second = "[Video\nFPS = 45\n";
    WriteConfig(second);
    Logged([] { Config::Load(); });
    log = Logged([] { Config::Save(); });
    EXPECT_NE(log.find("kept as " + kept.string() + ".1\n"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(kept), first);
    EXPECT_EQ(ReadFile(kept.string() + ".1"), second);

    // A good file loads, and nothing is kept at its save.
    Logged([] { Config::Load(); });
    log = Logged([] { Config::Save(); });
    EXPECT_EQ(log.find("kept as"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(kept.string() + ".2"));
}

// The kept copy of a linked file holds what the link pointed to, not a second
// link that the save would then update.
TEST_F(ConfigFileTest, ABrokenLinkedFileIsKeptAsItsContents) {
    fs::create_directories(root_ / "dotfiles");
    const std::string broken = "[Video]\nFPS = \n";
    WriteFile(root_ / "dotfiles" / "tarnwick.toml", broken);
    fs::create_directories(UserFolder);
    fs::create_symlink(root_ / "dotfiles" / "tarnwick.toml", ConfigPath());
    Logged([] { Config::Load(); });
    Logged([] { Config::Save(); });
    const fs::path kept = ConfigPath().string() + ".broken";
    EXPECT_FALSE(fs::is_symlink(kept));
    EXPECT_EQ(ReadFile(kept), broken);
    EXPECT_TRUE(fs::is_symlink(ConfigPath()));
    ExpectFileMatchesMemory(ConfigPath());
}

TEST_F(ConfigFileTest, OmittedEntriesComeAndGo) {
    Config::Save();
    std::string defaults = ReadFile(ConfigPath());
    EXPECT_EQ(defaults, GoldenFirstRun());

    Config::Vibration3P.Value = false;
    Config::Pad4P_Start.Value = EPadButton::Guide;
    Config::ExtendedMultiplayer.Value = true; // never in the file: never written
    Config::Save();
    std::string changed = ReadFile(ConfigPath());
    EXPECT_NE(changed.find("Vibration2P = true\nVibration3P = false\nAllowBackgroundInput"), std::string::npos);
    EXPECT_NE(changed.find("\n\n[Bindings4P]\nPad4P_Start = \"GUIDE\"\n\n[Audio]\n"), std::string::npos);
    EXPECT_EQ(changed.find("Codes"), std::string::npos);
    EXPECT_EQ(changed.find("[Bindings3P]"), std::string::npos);

    Config::Vibration3P.Value = true;
    Config::Pad4P_Start.Value = EPadButton::Start;
    Config::Save();
    EXPECT_EQ(ReadFile(ConfigPath()), defaults);
}

// A save stopped after the new file is complete but before it replaces the
// old one (the process dies there) leaves the old file exactly as it was.
TEST_F(ConfigFileTest, SaveInterruptedBeforeTheRenameLeavesTheOldFile) {
    const std::string old = "[Video]\nFPS = 30\n";
    WriteConfig(old);
    Config::FPS.Value = 144;
    ConfigBeforeReplaceHook = [](const fs::path& temporary) {
        // The new content is complete on disk beside config.toml.
        if (temporary.parent_path() != Config::GetConfigPath().parent_path()) _exit(3);
        if (ReadFile(temporary).find("FPS = 144\n") == std::string::npos) _exit(4);
        _exit(7);
    };
    EXPECT_EXIT(Config::Save(), testing::ExitedWithCode(7), "");
    EXPECT_EQ(ReadFile(ConfigPath()), old);
    // The next save goes through.
    ConfigBeforeReplaceHook = nullptr;
    Config::Save();
    EXPECT_NE(ReadFile(ConfigPath()).find("FPS = 144\n"), std::string::npos);
}

// A write that fails half-way (here a file-size limit stands in for a full
// disk) is logged, and neither the old file nor a temporary file is left
// damaged or behind.
TEST_F(ConfigFileTest, FailedWriteIsLoggedAndKeepsTheOldFile) {
    const std::string old = "[Video]\nFPS = 30\n";
    WriteConfig(old);
    auto saveWithSmallFileLimit = [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string log = CaptureLog([] { Config::Save(); });
        bool logged = log.find("[*] Failed to write configuration.\n") != std::string::npos;
        bool kept = ReadFile(Config::GetConfigPath()) == "[Video]\nFPS = 30\n";
        bool clean = std::distance(fs::directory_iterator(UserFolder), fs::directory_iterator()) == 1;
        _exit(logged && kept && clean ? 0 : 1);
    };
    EXPECT_EXIT(saveWithSmallFileLimit(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(ConfigPath()), old);
}

TEST_F(ConfigFileTest, UnwritableOrUnreadablePlaces) {
    // The user folder's place is taken by a file: the save fails, logged.
    WriteFile(root_ / "blocked", "x");
    UserFolder = root_ / "blocked" / "Tarnwick";
    std::string log = Logged([] { Config::Save(); });
    EXPECT_NE(log.find("[*] Failed to write configuration.\n"), std::string::npos) << log;

    // config.toml is a folder: loading takes nothing, saving fails cleanly.
    UserFolder = root_ / "user";
    fs::create_directories(ConfigPath());
    Config::FPS.Value = 99;
    log = Logged([] { Config::Load(); });
    EXPECT_EQ(Config::FPS.Value, 99);
    log = Logged([] { Config::Save(); });
    EXPECT_NE(log.find("Failed to write configuration."), std::string::npos) << log;
    EXPECT_TRUE(fs::is_directory(ConfigPath()));
}

TEST_F(ConfigFileTest, SaveKeepsPermissionsAndFollowsALink) {
    fs::create_directories(root_ / "dotfiles");
    WriteFile(root_ / "dotfiles" / "tarnwick.toml", "[Video]\nFPS = 30\n");
    chmod((root_ / "dotfiles" / "tarnwick.toml").c_str(), 0600);
    fs::create_directories(UserFolder);
    fs::create_symlink(root_ / "dotfiles" / "tarnwick.toml", ConfigPath());

    Config::Load();
    EXPECT_EQ(Config::FPS.Value, 30);
    Config::FPS.Value = 75;
    Config::Save();
    EXPECT_TRUE(fs::is_symlink(ConfigPath()));
    EXPECT_NE(ReadFile(root_ / "dotfiles" / "tarnwick.toml").find("FPS = 75\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat((root_ / "dotfiles" / "tarnwick.toml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Saves from several threads while the UI changes values: they run one after
// the other, and the file left is always whole.
TEST_F(ConfigFileTest, ConcurrentSavesAreSerialised) {
    ConsoleAttached = false;
    std::atomic<bool> stop {false};
    std::thread ui([&] {
        for (int i = 0; !stop.load(); ++i) {
            Config::FPS.SetValue(30 + i % 100);
            Config::GraphicsDevice.SetValue(i % 2 ? "a" : std::string(300, 'b'));
        }
    });
    std::vector<std::thread> savers;
    for (int t = 0; t < 4; ++t) {
        savers.emplace_back([] {
            for (int i = 0; i < 15; ++i) Config::Save();
        });
    }
    for (auto& s : savers) s.join();
    stop = true;
    ui.join();
    Config::Save();
    ExpectFileMatchesMemory(ConfigPath());
    EXPECT_EQ(std::distance(fs::directory_iterator(UserFolder), fs::directory_iterator()), 1);
}
