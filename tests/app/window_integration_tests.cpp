// The real tarnwick executable's window on the demo game, as a player sees
// it: where it is, how large, its title and icon, what Alt+Enter and a
// resize do, what a close leaves in config.toml, and what the next start
// makes of it. Every test process runs on an X server of its own (CTest
// starts it on an X server of its own, 1280x720) with a small window manager, as a
// desktop has one: fullscreen is the window manager's work.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "res/ui_images.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 720;
constexpr int kCentred = 0x2FFF0000;

// Polls `done` until it holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = ProgramRunLimit()) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The integer after "<key> = " in a config.toml text; nothing when absent.
std::optional<long long> ConfigInteger(const std::string& config, const std::string& key) {
    size_t at = config.find("\n" + key + " = ");
    if (at == std::string::npos) return std::nullopt;
    return std::atoll(config.c_str() + at + key.size() + 4);
}

std::string Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    ProbeResult r = RunOnPipe(args);
    return r.exitCode == 0 ? r.output : "xdotool failed: " + r.output;
}

class GameWindowRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
        options.cwd = dir.path();
        options.env = {{"TARNWICK_NO_MESSAGE_BOXES", "1"}, {"XDG_DATA_HOME", (dir.path() / "data").string()}};
        ProbeResult made = RunOnPipe({BinPath("tw_make_demo_game"), (dir.path() / "game").string(), "--frames",
                                      "1000000", "--fps", "60", "--progress", "0"});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        // The server may refuse its very first connections while it comes
        // up: a window manager that could not connect is started again.
        fs::create_directories(dir.path() / "wm");
        for (int attempt = 0; attempt < 5 && !x11::WindowManagerRunning(); ++attempt) {
            wm = std::make_unique<ChildProcess>(
                std::vector<std::string> {"/usr/bin/evilwm", "--bw", "0", "--fn", "fixed"},
                ChildOptions {dir.path() / "wm", {}, {}, 0});
            WaitFor(x11::WindowManagerRunning, 5s);
        }
        ASSERT_TRUE(x11::WindowManagerRunning())
            << "the window manager did not start: " << ReadFileText(dir.path() / "wm" / ".stderr");
    }

    std::unique_ptr<ChildProcess> Start(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {BinPath("tarnwick"), "--use-cwd"});
        return std::make_unique<ChildProcess>(args, options);
    }

    // The game's window once it is shown.
    x11::WindowId WindowOf(ChildProcess& game) {
        x11::WindowId id = 0;
        WaitFor([&] { return (id = x11::FindWindowOfProcess(game.Pid())) != 0; });
        return id;
    }

    bool GeometryBecomes(x11::WindowId id, x11::WindowGeometry wanted) {
        return WaitFor([&] { return x11::GetGeometry(id) == wanted; });
    }

    // The title once the main thread's loop has seen the last resize through.
    bool TitleBecomes(x11::WindowId id, const std::string& wanted) {
        return WaitFor([&] { return x11::GetTitle(id) == wanted; });
    }

    // Closes the window as the window manager would; the game must end
    // through its orderly exit.
    ChildResult Close(ChildProcess& game, x11::WindowId id) {
        EXPECT_TRUE(x11::SendCloseRequest(id));
        ChildResult result = game.Wait(ProgramRunLimit());
        if (result.timedOut) ADD_FAILURE() << "the program did not end; its stall reports:\n" << result.StallReport();
        return result;
    }

    std::string Config() const { return ReadFileText(dir.path() / "data" / "Tarnwick" / "config.toml"); }

    TempDir dir {"tw-window-run"};
    ChildOptions options;
    std::unique_ptr<ChildProcess> wm;
};

TEST_F(GameWindowRun, TheFirstRunCoversTheScreenAndCarriesTheEmblem) {
    auto game = Start();
    x11::WindowId id = WindowOf(*game);
    ASSERT_NE(id, 0u) << game->Output();
    EXPECT_TRUE(GeometryBecomes(id, {0, 0, kScreenWidth, kScreenHeight})) << x11::GetGeometry(id)->width;
    EXPECT_TRUE(TitleBecomes(id, "Tarnwick")) << x11::GetTitle(id);
    EXPECT_NE(game->Output().find("[*] SDL video driver: \"x11\"\n"), std::string::npos) << game->Output();

    // The icon is the emblem drawn at build time, pixel for pixel.
    std::optional<RgbaImage> emblem = DecodeEmbeddedImage(GameIconImage);
    ASSERT_TRUE(emblem);
    std::vector<uint32_t> expected = {uint32_t(emblem->width), uint32_t(emblem->height)};
    for (size_t i = 0; i < emblem->pixels.size(); i += 4) {
        const uint8_t* p = &emblem->pixels[i];
        expected.push_back(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    std::vector<uint32_t> icon = x11::GetIcon(id);
    ASSERT_EQ(icon.size(), expected.size());
    EXPECT_TRUE(icon == expected);

    ChildResult r = Close(*game, id);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(Config().find("\nFullscreen = true\n"), std::string::npos) << Config();
}

TEST_F(GameWindowRun, AltEnterGivesACentredWindowWhoseGeometryTheNextStartRestores) {
    auto game = Start();
    x11::WindowId id = WindowOf(*game);
    ASSERT_NE(id, 0u) << game->Output();
    ASSERT_TRUE(GeometryBecomes(id, {0, 0, kScreenWidth, kScreenHeight}));

    // The player presses Alt+Enter: a centred 640x480 window.
    Xdotool({"windowfocus", "--sync", std::to_string(id)});
    Xdotool({"key", "alt+Return"});
    EXPECT_TRUE(GeometryBecomes(id, {320, 120, 640, 480})) << x11::GetGeometry(id)->width;
    EXPECT_TRUE(TitleBecomes(id, "Tarnwick")) << x11::GetTitle(id);
    // What a screenshot of it holds: the window's 640x480 pixels.
    const fs::path shot = dir.path() / "window.ppm";
    ProbeResult taken =
        RunOnPipe({"/usr/bin/import", "-window", std::to_string(id), "-depth", "8", "ppm:" + shot.string()});
    ASSERT_EQ(taken.exitCode, 0) << taken.output;
    std::ifstream file(shot, std::ios::binary);
    std::string magic;
    int width = 0, height = 0;
    file >> magic >> width >> height;
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // Resized from outside: the title shows the size while the resize is
    // delivered, then the plain title again.
    {
        x11::TitleRecorder titles;
        ASSERT_TRUE(titles.Recording());
        Xdotool({"windowsize", std::to_string(id), "800", "600"});
        EXPECT_TRUE(WaitFor([&] {
            std::vector<std::string> seen = titles.TitlesOf(id);
            auto sized = std::find(seen.begin(), seen.end(), "Tarnwick - [800x600]");
            return sized != seen.end() && std::find(sized, seen.end(), "Tarnwick") != seen.end();
        })) << testing::PrintToString(titles.TitlesOf(id));
    }
    EXPECT_TRUE(TitleBecomes(id, "Tarnwick")) << x11::GetTitle(id);

    ChildResult r = Close(*game, id);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string config = Config();
    EXPECT_NE(config.find("\nFullscreen = false\n"), std::string::npos) << config;
    EXPECT_EQ(ConfigInteger(config, "WindowWidth"), 800) << config;
    EXPECT_EQ(ConfigInteger(config, "WindowHeight"), 600) << config;

    // The next start opens the window where the settings say.
    std::optional<long long> x = ConfigInteger(config, "WindowX"), y = ConfigInteger(config, "WindowY");
    ASSERT_TRUE(x && y) << config;
    const x11::WindowGeometry next {*x == kCentred ? (kScreenWidth - 800) / 2 : int(*x),
                                    *y == kCentred ? (kScreenHeight - 600) / 2 : int(*y), 800, 600};
    game = Start();
    id = WindowOf(*game);
    ASSERT_NE(id, 0u) << game->Output();
    EXPECT_TRUE(GeometryBecomes(id, next)) << x11::GetGeometry(id)->x << "," << x11::GetGeometry(id)->y;
    r = Close(*game, id);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST_F(GameWindowRun, AnUnknownVideoDriverFallsBackToSdlsChoice) {
    auto game = Start({"--sdl-video-driver", "nonsense"});
    x11::WindowId id = WindowOf(*game);
    ASSERT_NE(id, 0u) << game->Output();
    EXPECT_NE(game->Output().find("[*] SDL video driver: \"x11\"\n"), std::string::npos) << game->Output();
    ChildResult r = Close(*game, id);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(GameWindowRun, ADriverWithoutVulkanWindowsEndsWithTheBackendError) {
    auto game = Start({"--sdl-video-driver", "dummy"});
    ChildResult r = game->Wait(ProgramRunLimit());
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(r.err, "Unable to create a D3D12 (Windows) or Vulkan backend.\n\nPlease make sure that:\n\n- Your system "
                     "meets the minimum requirements.\n- Your GPU drivers are up to date.\n- Your operating system is "
                     "on the latest version available.\n");
    EXPECT_NE(r.out.find("[*] SDL video driver: \"dummy\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[GameWindow::Init] Failed to create the game window: Vulkan support is either not "
                         "configured in SDL or not available in current SDL video driver (dummy) or platform\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("[Demo]"), std::string::npos) << r.out;
}

} // namespace
