// The unlock notification and the achievement menu in the real tarnwick
// executable with validation on. The demo, written with --unlock 3 and
// --pause-menu, meets achievement 3's condition after reading its save
// (the notification comes up at the top centre: its red side bars and the
// medal of achievement 3 where the layout puts them) and then plays until
// Start pauses its pause menu, whose host list offers Achievements. A player
// types through the keyboard's default bindings on controller port 1
// (Return is Start, G the D-pad's down, X the A button, C the B button),
// each key held until the program logs what it did: the list opens with the
// unlocked achievement first in colour and the next row greyed, the
// selected row outlined; down moves the outline; B closes the list and
// hides the button guide's Quit, and the pause list comes back. The window
// is 960x540 (16:9) on an X server of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/process_probe.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"
#include "xdotool_keys.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 960, kHeight = 540;
constexpr float kS = 1.125f; // UiScale: min(960 / 640, 540 / 480)

// The notification's side bars (0xB2, 0x12, 0x18).
bool SideBarRed(uint32_t p) {
    return Red(p) > 150 && Green(p) < 50 && Blue(p) < 60;
}
// A colourful pixel (a medal's face), against grey.
bool Saturated(uint32_t p) {
    return std::max({Red(p), Green(p), Blue(p)}) - std::min({Red(p), Green(p), Blue(p)}) > 60;
}

// The menu's rows at 16:9: the list from x 0.1 W to 0.9 W, its top at
// 0.15 H, rows 84 design units tall, each drawn 18 in from the list's sides
// and 4 from its own top.
constexpr float kListLeft = 0.1f * kWidth, kListRight = 0.9f * kWidth, kListTop = 0.15f * kHeight;
constexpr float kRowHeight = 84 * kS;
int RowFrameTop(int row) {
    return int(kListTop + kRowHeight * row + 4 * kS);
}

// Of every third column along the row frame's top edge, the percentage
// where the edge is light (the selected row's outline is half-white there
// across the whole row, about 95 on its two pixel rows at this size; other
// rows' edges are near 40, with the backdrop's odd star).
int OutlineBrightness(const Screenshot& shot, int row) {
    int light = 0, columns = 0;
    const int top = RowFrameTop(row);
    for (int x = int(kListLeft + 40 * kS); x < int(kListRight - 40 * kS); x += 3) {
        ++columns;
        bool any = false;
        for (int y = top - 1; y <= top + 1; ++y) {
            const uint32_t p = shot.At(x, y);
            any |= std::min({Red(p), Green(p)}) > 70;
        }
        light += any;
    }
    return light * 100 / columns;
}

// Saturated pixels in row `row`'s icon (64 design units square at 52, 10).
int IconColour(const Screenshot& shot, int row) {
    const int left = int(kListLeft + 52 * kS), top = int(kListTop + kRowHeight * row + 10 * kS);
    int n = 0;
    for (int y = top + 4; y < top + int(64 * kS) - 4; ++y)
        for (int x = left + 4; x < left + int(64 * kS) - 4; ++x) n += Saturated(shot.At(x, y));
    return n;
}

// The guide's Quit: light grey words right of x 480 + 220 s, at design y
// 415 and below.
int GuideWordPixels(const Screenshot& shot) {
    int n = 0;
    for (int y = int(415 * kS); y < int(450 * kS); ++y)
        for (int x = int(kWidth / 2 + 215 * kS); x < int(kWidth / 2 + 300 * kS); ++x) {
            const uint32_t p = shot.At(x, y);
            n += Red(p) > 150 && std::abs(Red(p) - Green(p)) < 12 && std::abs(Red(p) - Blue(p)) < 12;
        }
    return n;
}

class AchievementUiRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    }

    bool Logged(const std::string& line, size_t from = 0) {
        return WaitFor([&] { return game->Output().find(line, from) != std::string::npos; }, ProgramRunLimit());
    }

    void HoldUntil(const std::string& key, const std::string& line, bool last = false) {
        HoldKeyUntilLogged(*game, key, line, last);
    }

    Screenshot ShotUntil(const char* name, const std::function<bool(const Screenshot&)>& ready) {
        Screenshot shot;
        WaitFor(
            [&] {
                shot = TakeScreenshot(window, dir.path() / name);
                return shot.width == kWidth && ready(shot);
            },
            ProgramRunLimit());
        EXPECT_EQ(shot.width, kWidth);
        EXPECT_EQ(shot.height, kHeight);
        return shot;
    }

    TempDir dir {"tw-achievement-ui"};
    std::unique_ptr<ChildProcess> game;
    x11::WindowId window = 0;
};

// Where the notification's left bar starts on row y, or -1.
int LeftBar(const Screenshot& shot, int y) {
    for (int x = 0; x < kWidth / 2; ++x)
        if (SideBarRed(shot.At(x, y))) return x;
    return -1;
}

TEST_F(AchievementUiRun, TheNotificationShowsAndTheListOpensMovesAndClosesFromThePauseMenu) {
    const ChildOptions options = PrepareValidatedRun(
        dir.path(), "20",
        "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 960\nWindowHeight = 540\n"
        "[System]\nLanguage = \"English\"\nConfirmationPrompt = false\n[Input]\nAllowBackgroundInput = true\n",
        {"--pause-menu", "--unlock", "3"});
    game = std::make_unique<ChildProcess>(std::vector<std::string> {BinPath("tarnwick"), "--use-cwd"}, options);
    ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game->Pid())) != 0; }, ProgramRunLimit()))
        << game->Output();
    ASSERT_TRUE(Logged("[AchievementOverlay] Showing achievement 3\n")) << game->Output();

    // The notification, fully open: the bars 4 s wide along the box's sides,
    // from 40 s to 112 s down, symmetric about the centre, and the medal of
    // achievement 3 right of the left bar.
    const int middle = int(76 * kS);
    const Screenshot note = ShotUntil("notification.ppm", [&](const Screenshot& shot) {
        const int x = LeftBar(shot, middle);
        return x > 0 && Saturated(shot.At(x + int(33 * kS), int(60 * kS)));
    });
    const int left = LeftBar(note, middle);
    ASSERT_GT(left, 0);
    int right = kWidth - 1;
    while (right > kWidth / 2 && !SideBarRed(note.At(right, middle))) --right;
    EXPECT_NEAR((left + right + 1) / 2.0, kWidth / 2.0, 1.5);
    int barWidth = 0;
    while (SideBarRed(note.At(left + barWidth, middle))) ++barWidth;
    EXPECT_NEAR(barWidth, 4 * kS, 1.5);
    EXPECT_TRUE(SideBarRed(note.At(left + 1, int(42 * kS))));
    EXPECT_TRUE(SideBarRed(note.At(left + 1, int(110 * kS))));
    EXPECT_FALSE(SideBarRed(note.At(left + 1, int(38 * kS))));
    EXPECT_FALSE(SideBarRed(note.At(left + 1, int(114 * kS))));
    int medal = 0;
    for (int y = int(50 * kS); y < int(88 * kS); ++y)
        for (int x = left + int(14 * kS); x < left + int(52 * kS); ++x) medal += Saturated(note.At(x, y));
    EXPECT_GT(medal, 300);

    // The pause menu, its list at Achievements (the third row).
    ASSERT_TRUE(Logged("[Demo] Pause menu ready")) << game->Output();
    Xdotool({"windowfocus", "--sync", std::to_string(window)});
    HoldUntil("Return", "[Demo] Pause state 2\n");
    HoldUntil("g", "[PauseMenu] Selection 1\n");
    HoldUntil("g", "[PauseMenu] Selection 2\n");
    const Screenshot paused = TakeScreenshot(window, dir.path() / "paused.ppm");
    HoldUntil("x", "[AchievementMenu] Opened for player 0: 1 unlocked\n");
    ASSERT_TRUE(Logged("[AchievementMenu] Shown\n")) << game->Output();

    const Screenshot first = ShotUntil("list.ppm", [&](const Screenshot& shot) {
        return OutlineBrightness(shot, 0) > 80 && GuideWordPixels(shot) > 20;
    });
    EXPECT_GT(OutlineBrightness(first, 0), 80);
    EXPECT_LT(OutlineBrightness(first, 1), 20);
    // Row 1 holds the unlocked achievement 3 in colour, row 2 achievement 1
    // locked, its medal in grey.
    EXPECT_GT(IconColour(first, 0), 500);
    EXPECT_LT(IconColour(first, 1), 20);
    EXPECT_LT(IconColour(first, 2), 20);

    HoldUntil("g", "[AchievementMenu] Selected row 1 (achievement 1)\n");
    const Screenshot second =
        ShotUntil("down.ppm", [&](const Screenshot& shot) { return OutlineBrightness(shot, 1) > 80; });
    EXPECT_LT(OutlineBrightness(second, 0), 20);
    EXPECT_GT(IconColour(second, 0), 500);

    // B closes it; the guide goes at once and the pause list comes back.
    HoldUntil("c", "[AchievementMenu] Closing\n");
    ASSERT_TRUE(Logged("[AchievementMenu] Closed\n")) << game->Output();
    ASSERT_TRUE(Logged("[PauseMenu] Host menu closed: paused state 2 back\n")) << game->Output();
    const Screenshot closed = ShotUntil(
        "closed.ppm", [&](const Screenshot& shot) { return GuideWordPixels(shot) == GuideWordPixels(paused); });
    EXPECT_EQ(GuideWordPixels(closed), GuideWordPixels(paused));
    EXPECT_GT(GuideWordPixels(first), GuideWordPixels(paused) + 20);

    HoldUntil("g", "[PauseMenu] Selection 3\n");
    HoldUntil("g", "[PauseMenu] Selection 4\n");
    HoldUntil("x", "[Demo] Pause menu: quit\n", true);
    const ChildResult r = FinishValidatedRun(*game);
    EXPECT_EQ(r.exitCode, 0);
}

} // namespace
