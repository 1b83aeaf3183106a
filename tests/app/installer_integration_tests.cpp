// The installer wizard in the real tarnwick executable, as a player meets it:
// a 640x480 window on an X server of its own, validation on, the sound
// written to a file by SDL's disk driver, keys typed with xdotool, and a
// fake zenity on PATH that answers with an Xbox disc image of the build's
// demo game (made by the XDVDFS writer). Every page is checked on a
// screenshot at its focused button (or its bar) before the next key.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/count_occurrences.h"
#include "support/eventually.h"
#include "support/file_text.h"
#include "support/process_probe.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "support/xdotool.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int Channel(uint32_t rgb, int shift) {
    return int((rgb >> shift) & 0xFF);
}
bool Yellow(uint32_t p) {
    return Channel(p, 16) > 200 && Channel(p, 8) > 200 && Channel(p, 0) < 90;
}
bool DarkBlue(uint32_t p) {
    return Channel(p, 16) < 12 && Channel(p, 8) < 12 && Channel(p, 0) > 25 && Channel(p, 0) < 60;
}

// An unfocused button's label: white at half alpha over the panel's blue.
bool Grey(uint32_t p) {
    const int r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
    return r > 100 && r < 190 && std::abs(r - g) < 12 && b >= r + 15 && b < r + 70;
}

// Pixels of a kind in the rectangle [x0, x1) x [y0, y1) of a 640x480 shot.
int Count(const Screenshot& shot, int x0, int y0, int x1, int y1, bool (*kind)(uint32_t)) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += kind(shot.At(x, y));
    return n;
}

// Where a page shows its focused button (the window is 640x480: one design
// unit is one pixel).
struct Region {
    int x0, y0, x1, y1;
};
constexpr Region kNextRow {270, 318, 370, 342};
constexpr Region kEnglish {202, 190, 278, 216};
constexpr Region kDeutsch {202, 222, 278, 248};
constexpr Region kBrowse {462, 200, 600, 232};
constexpr Region kBar {46, 223, 593, 246};

const fs::path& DemoGame() {
    static const fs::path folder = fs::path(TW_TEST_BINARY_DIR) / "demo" / "game";
    return folder;
}

class InstallerRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
        ASSERT_TRUE(fs::exists("/usr/bin/xdotool")) << "xdotool is a test package (scripts/install-deps.sh)";
        fs::create_directories(dir.path() / "bin");
        fs::create_directories(dir.path() / "data" / "Tarnwick");
        std::ofstream(dir.path() / "data" / "Tarnwick" / "config.toml")
            << "[Video]\nFullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n";
        image = dir.path() / "discs" / "Demo Game.iso";
        MakeImage(DemoGame(), image);
        AnswerDialogWith(image);
    }

    void MakeImage(const fs::path& folder, const fs::path& file) {
        fs::create_directories(file.parent_path());
        ProbeResult made = RunOnPipe({BinPath("tw_make_xdvdfs"), folder.string(), file.string()});
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    // The fake zenity answers with `path` (and notes that it ran).
    void AnswerDialogWith(const fs::path& path) {
        const fs::path zenity = dir.path() / "bin" / "zenity";
        std::ofstream(zenity, std::ios::trunc) << "#!/bin/sh\necho ran >> \"" << (dir.path() / "zenity.log").string()
                                               << "\"\nprintf '%s\\n' '" << path.string() << "'\n";
        chmod(zenity.c_str(), 0755);
    }

    ChildOptions Options() const {
        ChildOptions options;
        options.cwd = dir.path();
        options.env = {{"TARNWICK_NO_MESSAGE_BOXES", "1"},
                       {"TARNWICK_GPU_VALIDATION", "1"},
                       {"XDG_DATA_HOME", (dir.path() / "data").string()},
                       {"SDL_AUDIODRIVER", "disk"},
                       {"SDL_DISKAUDIOFILE", (dir.path() / "sound.raw").string()},
                       {"PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin"},
                       // GTK's chooser, when it opens, without a session bus.
                       {"NO_AT_BRIDGE", "1"},
                       {"GSETTINGS_BACKEND", "memory"}};
        return options;
    }

    void Start(std::vector<std::string> args = {"--use-cwd", "--install"}) {
        args.insert(args.begin(), BinPath("tarnwick"));
        game = std::make_unique<ChildProcess>(args, Options());
        ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game->Pid())) != 0; }, kProgramRunLimit))
            << game->Output();
        Xdotool({"windowfocus", "--sync", std::to_string(window)});
    }

    // Waits until the wizard has shown `page` once more (its log line), then
    // for ExpectShot.
    Screenshot ExpectPage(int page, const char* pageName, Region region, bool (*kind)(uint32_t), const char* name) {
        const std::string line = "[InstallerWizard] Showing page " + std::to_string(page) + " (" + pageName + ")";
        const size_t wanted = CountOccurrences(shownLog, line) + 1;
        EXPECT_TRUE(WaitFor(
            [&] {
                shownLog = game->Output();
                return CountOccurrences(shownLog, line) >= wanted;
            },
            kProgramRunLimit))
            << line << "\n"
            << game->Output();
        return ExpectShot(region, kind, name);
    }

    // Waits until the program's output holds `line`.
    void ExpectLog(const std::string& line) {
        EXPECT_TRUE(WaitFor([&] { return game->Output().find(line) != std::string::npos; }, kProgramRunLimit))
            << line << "\n"
            << game->Output();
    }

    // Waits until a screenshot shows `region` holding pixels of `kind` (the
    // page as it is now); kept as `name`.
    Screenshot ExpectShot(Region region, bool (*kind)(uint32_t), const char* name) {
        Screenshot shot;
        EXPECT_TRUE(WaitFor(
            [&] {
                shot = TakeScreenshot(window, dir.path() / name);
                return shot.width == 640 && shot.height == 480 &&
                       Count(shot, region.x0, region.y0, region.x1, region.y1, kind) > 20;
            },
            kProgramRunLimit))
            << name << " " << game->Output();
        return shot;
    }

    void Keys(std::vector<std::string> keys) {
        keys.insert(keys.begin(), "key");
        Xdotool(keys);
    }

    // From a fresh start in English to the space page, the image chosen.
    void ToCheckSpace() {
        ExpectPage(0, "SelectLanguage", kEnglish, Yellow, "page0.ppm");
        Keys({"Up", "Down", "Down", "Down", "Return"}); // English (see the first test), then next
        ExpectPage(1, "Introduction", kNextRow, Yellow, "page1.ppm");
        Keys({"Return"});
        ExpectPage(2, "SelectGame", kBrowse, Yellow, "page2.ppm");
        Keys({"Return"}); // browse: the fake zenity answers
        ExpectShot(kNextRow, Yellow, "page2-chosen.ppm");
        Keys({"Return"});
        ExpectPage(3, "CheckSpace", kNextRow, Yellow, "page3.ppm");
    }

    ChildResult Finish() {
        ChildResult r = game->Wait(kProgramRunLimit);
        EXPECT_FALSE(r.timedOut) << r.StallReport();
        EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
        game.reset();
        return r;
    }

    std::string Config() const { return ReadFileText(dir.path() / "data" / "Tarnwick" / "config.toml"); }

    TempDir dir {"tw-installer"};
    fs::path image;
    std::unique_ptr<ChildProcess> game;
    x11::WindowId window = 0;
    std::string shownLog;
};

// Every page once, with the keyboard: German, the image the dialog names,
// its check, the installation through the shaders, and Play, which runs the
// installed demo; the installation checks out afterwards.
TEST_F(InstallerRun, KeysTakeAPlayerFromTheLanguageToTheInstalledGame) {
    Start();
    Screenshot shot = ExpectPage(0, "SelectLanguage", kEnglish, Yellow, "page0.ppm");
    // The panel's fill and the dark background around it.
    EXPECT_GT(Channel(shot.At(60, 380), 0), Channel(shot.At(60, 380), 16) + 30);
    // The window appeared under the pointer, so the mouse may count as the
    // last device and nothing be focused yet: "Up" focuses English either
    // way (from nothing, the default; from English, nothing lies above).
    Keys({"Up", "Down", "Return"}); // Deutsch
    ExpectShot(kDeutsch, Yellow, "german.ppm");
    Keys({"Down", "Down", "Return"}); // Français, then next
    ExpectPage(1, "Introduction", kNextRow, Yellow, "page1.ppm");
    Keys({"Return"});
    ExpectPage(2, "SelectGame", kBrowse, Yellow, "page2.ppm");
    Keys({"Return"}); // browse: the fake zenity answers
    shot = ExpectShot(kNextRow, Yellow, "page2-chosen.ppm");
    EXPECT_GT(Count(shot, 100, 200, 450, 232, DarkBlue), 5000) << "the path box";
    EXPECT_EQ(ReadFileText(dir.path() / "zenity.log"), "ran\n");
    Keys({"Return"});
    ExpectPage(3, "CheckSpace", kNextRow, Yellow, "page3.ppm");
    Keys({"Return"});
    ExpectPage(5, "InstallSucceeded", kNextRow, Yellow, "page5.ppm");
    const std::string log = game->Output();
    EXPECT_NE(log.find("[InstallerWizard] Showing page 4 (Installing)"), std::string::npos);
    EXPECT_NE(log.find("PrecompileShaders: "), std::string::npos) << log;
    Keys({"Return"}); // play
    ChildResult r = Finish();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Finished after"), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("[InstallerWizard] Showing page 5"), r.out.find("[Demo]"));
    EXPECT_NE(Config().find("Language = \"German\""), std::string::npos) << Config();

    ChildResult check =
        ChildProcess({BinPath("tarnwick"), "--use-cwd", "--install-check"}, Options()).Wait(kProgramRunLimit);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

// The page the installation runs on, with a bar that fills.
TEST_F(InstallerRun, TheInstallingPageShowsItsBar) {
    Start();
    ToCheckSpace();
    Keys({"Return"});
    // The bar's track, filled or not, as long as the page lasts.
    ExpectPage(
        4, "Installing", kBar, [](uint32_t p) { return DarkBlue(p) || Yellow(p); }, "page4.ppm");
    ExpectPage(5, "InstallSucceeded", kNextRow, Yellow, "page5.ppm");
    x11::SendCloseRequest(window);
    x11::SendCloseRequest(window);
    ChildResult r = Finish();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find("[Demo]"), std::string::npos) << r.out;
}

// Leaving on the first page: the music played, the screen fades, no game.
TEST_F(InstallerRun, QuitOnTheFirstPageEndsWithoutAGameAfterTheMusic) {
    Start();
    ExpectPage(0, "SelectLanguage", kEnglish, Yellow, "page0.ppm");
    Keys({"Escape"});
    ChildResult r = Finish();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Demo]"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir.path() / "game" / "default.xbe"));
    // The front-end music went to the disk output: float samples, not all
    // silence.
    const std::string sound = ReadFileText(dir.path() / "sound.raw");
    ASSERT_GT(sound.size(), 48000u) << "a fraction of a second of stereo float samples at least";
    size_t loud = 0;
    for (size_t i = 0; i + 4 <= sound.size(); i += 4) {
        float sample = 0;
        std::memcpy(&sample, sound.data() + i, 4);
        loud += std::abs(sample) > 0.01f;
    }
    EXPECT_GT(loud, 1000u);
    EXPECT_NE(Config().find("Language = \"English\""), std::string::npos) << Config();
}

// A damaged image passes the source check but fails its installation: the
// failure page, then retry returns to the source page with the image kept;
// two close requests end the wizard at once.
TEST_F(InstallerRun, ADamagedImageFailsAndRetryReturnsToTheSource) {
    const fs::path copy = dir.path() / "damaged";
    fs::copy(DemoGame(), copy, fs::copy_options::recursive);
    std::string bytes = ReadFileText(copy / "data" / "demo.bin");
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 2] ^= 0x20;
    std::ofstream(copy / "data" / "demo.bin", std::ios::binary | std::ios::trunc) << bytes;
    const fs::path damaged = dir.path() / "discs" / "damaged.iso";
    MakeImage(copy, damaged);
    AnswerDialogWith(damaged);

    Start();
    ToCheckSpace();
    Keys({"Return"});
    ExpectPage(6, "InstallFailed", kNextRow, Yellow, "page6.ppm");
    EXPECT_NE(game->Output().find("[InstallerThread] Installing from " + damaged.string() +
                                  " failed: File data/demo.bin does not match any known version."),
              std::string::npos)
        << game->Output();
    Keys({"Return"}); // retry
    ExpectPage(2, "SelectGame", kNextRow, Yellow, "page2-again.ppm");
    x11::SendCloseRequest(window);
    x11::SendCloseRequest(window);
    ChildResult r = Finish();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(fs::exists(dir.path() / "game" / "default.xbe"));
}

// The window's close request while the game is being installed is not an
// exit: the installation completes, and Play starts the installed game.
TEST_F(InstallerRun, ACloseRequestDuringTheInstallationIsIgnored) {
    Start();
    ToCheckSpace();
    Keys({"Return"});
    // The demo's files copy in milliseconds; building the shaders and
    // pipelines on the software device that follows takes seconds: the
    // request comes while the page shows.
    ExpectLog("[InstallerWizard] Showing page 4 (Installing)");
    ASSERT_TRUE(x11::SendCloseRequest(window));
    ExpectLog("[InstallerWizard] The close request is ignored while the game is being installed.");
    ExpectPage(5, "InstallSucceeded", kNextRow, Yellow, "page5.ppm");
    EXPECT_TRUE(fs::exists(dir.path() / "game" / "default.xbe"));
    Keys({"Return"}); // play
    ChildResult r = Finish();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Finished after"), std::string::npos) << r.out;
}

// The program killed on the installing page: the next start, without
// --install, finds the game whole or shows the wizard again and installs it.
TEST_F(InstallerRun, AfterAKillOnTheInstallingPageTheNextStartEndsWithTheGameInstalled) {
    Start();
    ToCheckSpace();
    Keys({"Return"});
    ExpectLog("[InstallerWizard] Showing page 4 (Installing)");
    ASSERT_EQ(kill(game->Pid(), SIGKILL), 0);
    ChildResult killed = game->Wait(kProgramRunLimit);
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
    game.reset();

    shownLog.clear();
    if (fs::exists(dir.path() / "game" / "default.xbe")) {
        // Killed once the files were placed (the marker comes last, after a
        // flush), while the shaders were built: the game is whole, and
        // start-up builds the shaders again.
        ChildResult check =
            ChildProcess({BinPath("tarnwick"), "--use-cwd", "--install-check"}, Options()).Wait(kProgramRunLimit);
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        Start({"--use-cwd"});
        ChildResult r = Finish();
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("[InstallerWizard] Showing page"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("[Demo] Finished after"), std::string::npos) << r.out;
        return;
    }
    // Killed while copying: no marker, so the wizard comes back by itself.
    Start({"--use-cwd"});
    ToCheckSpace();
    Keys({"Return"});
    ExpectPage(5, "InstallSucceeded", kNextRow, Yellow, "page5-again.ppm");
    Keys({"Return"}); // play
    ChildResult r = Finish();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Demo] Finished after"), std::string::npos) << r.out;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "game"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// Without zenity on PATH the browse button opens GTK's chooser in the
// program itself; a path typed into its location field is the source.
TEST_F(InstallerRun, WithoutZenityGtksChooserPicksTheImage) {
    fs::remove(dir.path() / "bin" / "zenity");
    Start();
    ExpectPage(0, "SelectLanguage", kEnglish, Yellow, "page0.ppm");
    Keys({"Up", "Down", "Down", "Down", "Return"});
    ExpectPage(1, "Introduction", kNextRow, Yellow, "page1.ppm");
    Keys({"Return"});
    ExpectPage(2, "SelectGame", kBrowse, Yellow, "page2.ppm");
    Keys({"Return"}); // browse: the chooser opens and the wizard waits for it
    // The chooser is the program's other visible window.
    const auto findChooser = [&] {
        ProbeResult found = RunOnPipe({"/usr/bin/timeout", "10", "/usr/bin/xdotool", "search", "--onlyvisible", "--pid",
                                       std::to_string(game->Pid())});
        std::istringstream ids(found.output);
        std::string chooser;
        for (std::string id; ids >> id;)
            if (id != std::to_string(window)) chooser = id;
        return chooser;
    };
    ASSERT_TRUE(WaitFor([&] { return !findChooser().empty(); }, kProgramRunLimit)) << game->Output();
    // A chooser just mapped may not take keys yet: the path is typed into its
    // location field (replacing what is there) until the chooser closes.
    const auto xdotool = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/timeout", "10", "/usr/bin/xdotool"});
        RunOnPipe(args);
    };
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string chooser = findChooser();
            if (chooser.empty()) return true;
            xdotool({"windowfocus", "--sync", chooser});
            xdotool({"key", "--window", chooser, "ctrl+l", "ctrl+a"});
            xdotool({"type", "--window", chooser, "--delay", "20", image.string()});
            xdotool({"key", "--window", chooser, "Return"});
            return WaitFor([&] { return findChooser().empty(); }, 10s);
        },
        kProgramRunLimit))
        << game->Output();
    // With a source the next button appears. The pointer was over the
    // chooser, so the mouse may be the last device and the focus stay where
    // it was; a key moves it down to the new button.
    Screenshot shot = ExpectShot(kNextRow, Grey, "page2-gtk.ppm");
    EXPECT_GT(Count(shot, 100, 200, 450, 232, DarkBlue), 5000) << "the path box";
    EXPECT_FALSE(fs::exists(dir.path() / "zenity.log"));
    Xdotool({"windowfocus", "--sync", std::to_string(window)});
    Keys({"Down"});
    ExpectShot(kNextRow, Yellow, "page2-next.ppm");
    Keys({"Return"});
    ExpectPage(3, "CheckSpace", kNextRow, Yellow, "page3.ppm");
    x11::SendCloseRequest(window);
    x11::SendCloseRequest(window);
    ChildResult r = Finish();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

} // namespace
