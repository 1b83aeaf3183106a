// Split screen for three and four players in the real executable (a 640x480
// window on an X server of its own, validation on): the demo written with
// --players N --scripted-pads N, a mod with the id "trnwk.multiplayer" that
// switches the ExtendedMultiplayer code on, [Codes]
// ExtendedMultiplayerPlayerCount and AllowBackgroundInput. Once every pad's
// script is done the screenshot must show each player's viewport in its
// colour with its marker where its pad pushed it, and the HUD: ink where the
// timer stands, both gauges' fill colours, each player's counter icon, and
// player 3's counter A reading 001 after its A press (the others 000).
// Three players get columns 213, 213 and 214 wide; with the code off the
// same demo shows the game's own two viewports and no HUD.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "guest/demo_split_screen.h"
#include "support/child_process.h"
#include "support/process_probe.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kScriptsDone = "[Demo] Split screen: scripts done";

uint32_t Rgb(uint32_t argb) {
    return argb & 0xFFFFFF;
}

// A pixel of glyph ink: bright in every channel (the players' colours are
// dark in at least one).
bool Ink(uint32_t rgb) {
    return std::min({Red(rgb), Green(rgb), Blue(rgb)}) > 110;
}

int InkIn(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += Ink(shot.At(x, y)) ? 1 : 0;
    return n;
}

// The ink of three glyph cells from (x, y) as text, for failure messages.
std::string Mask(const Screenshot& shot, int x, int y) {
    std::string text;
    for (int row = 0; row < 9; ++row) {
        for (int col = 0; col < 24; ++col) text += Ink(shot.At(x + col, y + row)) ? '#' : '.';
        text += '\n';
    }
    return text;
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The mod whose id switches the code on, enabled by the active profile.
void WriteMultiplayerMod(const fs::path& dir) {
    const fs::path profiles = dir / "mods" / ".modloader" / "profiles";
    WriteText(profiles / "profiles.json", R"({"ProfileIndex": 0, "ProfilesList": [{"Filename": "main.json"}]})");
    WriteText(profiles / "main.json", R"({"EnabledMods": ["Multiplayer"]})");
    WriteText(dir / "mods" / "Multiplayer" / "mod.ini", "Name=Four players\nModID=trnwk.multiplayer\n");
}

struct SplitRun {
    ChildResult result;
    Screenshot shot;
};

// Runs the demo with `players` players and `pads` scripted pads
// (ExtendedMultiplayerPlayerCount the same; the mod present or not) until every script is done and two screenshots in a
// row agree, then closes the window.
SplitRun RunSplitScreen(const fs::path& dir, int players, int pads, bool mod) {
    if (mod) WriteMultiplayerMod(dir);
    const std::string config = "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n"
                               "[Input]\nAllowBackgroundInput = true\n"
                               "[Codes]\nExtendedMultiplayerPlayerCount = " +
                               std::to_string(players) + "\n";
    ChildOptions options =
        PrepareValidatedRun(dir, kFramesUntilClosed, config,
                            {"--players", std::to_string(players), "--scripted-pads", std::to_string(pads)});
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    SplitRun run;
    run.shot = ScreenshotOnceLogged(game, kScriptsDone, dir / "frame.ppm", ProgramRunLimit());
    const x11::WindowId window = x11::FindWindowOfProcess(game.Pid());
    const auto deadline = std::chrono::steady_clock::now() + ProgramRunLimit();
    while (window && run.shot.width && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        Screenshot next = TakeScreenshot(window, dir / "frame.ppm");
        const bool steady = next.width == run.shot.width && next.rgb == run.shot.rgb;
        run.shot = std::move(next);
        if (steady || run.shot.width == 0) break;
    }
    run.result = CloseAndWait(game);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
    EXPECT_EQ(run.result.out.find("[Validation]"), std::string::npos) << run.result.out;
    return run;
}

class SplitScreenRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    }
};

struct Viewport {
    int x, y, w, h;
};

// Where a marker ends: pushed to the edge of its viewport in its pad's
// direction (player 1 right, 2 down, 3 left, 4 up).
void ExpectMarker(const Screenshot& shot, int player, const Viewport& v) {
    const int pushX[4] = {1, 0, -1, 0}, pushY[4] = {0, 1, 0, -1};
    const int dx = pushX[player] * demo::MarkerLimit(v.w), dy = pushY[player] * demo::MarkerLimit(v.h);
    const int left = demo::MarkerLeft(v.x, v.w, dx), top = demo::MarkerTop(v.y, v.h, dy);
    SCOPED_TRACE("marker of player " + std::to_string(player + 1));
    const uint32_t marker = Rgb(demo::kMarkerColour);
    EXPECT_EQ(shot.At(left + 12, top + 12), marker);
    EXPECT_EQ(shot.At(left + 1, top + 1), marker);
    EXPECT_EQ(shot.At(left + 22, top + 22), marker);
    // Not at its start, the viewport's centre (unless that is where it went).
    if (dx || dy) {
        EXPECT_EQ(shot.At(v.x + v.w / 2, v.y + v.h / 2), Rgb(demo::kPlayerColours[player]));
    }
}

TEST_F(SplitScreenRun, FourPlayersGetQuadrantsMarkersAndTheirHud) {
    TempDir dir {"tw-split-four"};
    const SplitRun run = RunSplitScreen(dir.path(), 4, 4, true);
    const std::string& log = run.result.out;
    EXPECT_NE(log.find("[Demo] Split screen: 4 players, viewports (0, 0, 320, 240) (320, 0, 320, 240) "
                       "(0, 240, 320, 240) (320, 240, 320, 240)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[Demo] Split screen: player 3 counter A 1"), std::string::npos) << log;
    const Screenshot& shot = run.shot;
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    const Viewport views[4] = {{0, 0, 320, 240}, {320, 0, 320, 240}, {0, 240, 320, 240}, {320, 240, 320, 240}};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE("player " + std::to_string(p + 1));
        const Viewport& v = views[p];
        const uint32_t colour = Rgb(demo::kPlayerColours[p]);
        // Inside each edge of the viewport, clear of the HUD and markers.
        EXPECT_EQ(shot.At(v.x + 60, v.y + 60), colour);
        EXPECT_EQ(shot.At(v.x + v.w - 60, v.y + 60), colour);
        EXPECT_EQ(shot.At(v.x + 60, v.y + v.h - 60), colour);
        ExpectMarker(shot, p, v);
        // The counter icon (a gold coin) at (x + 20 L, S) - (x + 56 L, S + 36 L),
        // L = 0.5, S = y + 240 - 38 L - 29 L.
        const int iconX = v.x + 19, iconY = v.y + 240 - 19 - 14 + 9;
        const uint32_t icon = shot.At(iconX, iconY);
        EXPECT_GT(Red(icon), 200) << std::hex << icon;
        EXPECT_GT(Green(icon), 170) << std::hex << icon;
        EXPECT_LT(Blue(icon), 200) << std::hex << icon;
    }
    // The timer: eight glyphs 10 px wide from x 280, top 12.5, 11.25 tall.
    EXPECT_GT(InkIn(shot, 280, 12, 360, 24), 40);
    // The gauges' fills: the right one half full in its blue (0x00, 0x95,
    // 0xC6 times the band's white), the left one a quarter in red.
    const uint32_t right = shot.At(394, 18), left = shot.At(243, 18);
    EXPECT_LT(Red(right), 30) << std::hex << right;
    EXPECT_GT(Green(right), 100) << std::hex << right;
    EXPECT_GT(Blue(right), 150) << std::hex << right;
    EXPECT_GT(Red(left), 180) << std::hex << left;
    EXPECT_LT(Green(left), 40) << std::hex << left;
    EXPECT_LT(Blue(left), 40) << std::hex << left;
    // Counter A of each player: three 8x9 glyphs from x + 7, top y + 221.
    // Player 3's reads 001, the others 000: a 0 is hollow in its middle
    // columns and rows, a 1 has its stem there.
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE("counter of player " + std::to_string(p + 1) + "\n" +
                     Mask(shot, views[p].x + 7, views[p].y + 221));
        const int x = views[p].x + 7, y = views[p].y + 221;
        for (int cell = 0; cell < 3; ++cell) {
            EXPECT_GT(InkIn(shot, x + 8 * cell, y, x + 8 * cell + 8, y + 9), 4) << cell;
            const int middle = InkIn(shot, x + 8 * cell + 3, y + 3, x + 8 * cell + 5, y + 6);
            if (p == 2 && cell == 2) EXPECT_GE(middle, 3) << "a 1";
            else EXPECT_EQ(middle, 0) << "a 0 in cell " << cell;
        }
    }
}

TEST_F(SplitScreenRun, ThreePlayersGetColumnsOf213And213And214) {
    TempDir dir {"tw-split-three"};
    const SplitRun run = RunSplitScreen(dir.path(), 3, 3, true);
    const Screenshot& shot = run.shot;
    ASSERT_EQ(shot.width, 640);
    const Viewport views[3] = {{0, 0, 213, 480}, {213, 0, 213, 480}, {426, 0, 214, 480}};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE("player " + std::to_string(p + 1));
        const uint32_t colour = Rgb(demo::kPlayerColours[p]);
        // The column's first and last pixel, on a row clear of the HUD.
        EXPECT_EQ(shot.At(views[p].x, 100), colour);
        EXPECT_EQ(shot.At(views[p].x + views[p].w - 1, 100), colour);
        ExpectMarker(shot, p, views[p]);
    }
    EXPECT_NE(run.result.out.find("[Demo] Split screen: 3 players, viewports (0, 0, 213, 480) (213, 0, 213, 480) "
                                  "(426, 0, 214, 480)"),
              std::string::npos)
        << run.result.out;
}

TEST_F(SplitScreenRun, WithTheCodeOffTheGameKeepsTwoViewportsAndNoHud) {
    TempDir dir {"tw-split-off"};
    const SplitRun run = RunSplitScreen(dir.path(), 4, 2, false);
    const Screenshot& shot = run.shot;
    ASSERT_EQ(shot.width, 640);
    const Viewport halves[2] = {{0, 0, 320, 480}, {320, 0, 320, 480}};
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(shot.At(halves[p].x + 40, 40), Rgb(demo::kPlayerColours[p]));
        EXPECT_EQ(shot.At(halves[p].x + 40, 440), Rgb(demo::kPlayerColours[p]));
        ExpectMarker(shot, p, halves[p]);
    }
    // Nothing of players 3 and 4, and no HUD ink anywhere.
    int others = 0, ink = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t c = shot.At(x, y);
            others += (c == Rgb(demo::kPlayerColours[2]) || c == Rgb(demo::kPlayerColours[3])) ? 1 : 0;
            ink += Ink(c) ? 1 : 0;
        }
    EXPECT_EQ(others, 0);
    EXPECT_EQ(ink, 0);
    EXPECT_NE(run.result.out.find("[Demo] Split screen: 4 players, viewports (0, 0, 320, 480) (320, 0, 320, 480) "
                                  "(0, 0, 0, 0) (0, 0, 0, 0)"),
              std::string::npos)
        << run.result.out;
}

} // namespace
