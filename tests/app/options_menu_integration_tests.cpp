// The options menu in the real tarnwick executable with validation on: the
// demo, written with --options-menu, runs a title menu whose Options entry
// the host's hook turns into the options menu, and logs the title menu's
// words. A player types through the keyboard's default bindings on
// controller port 1 (G is the D-pad's down, X the A button, C the B button),
// each key held until the menu logs what it did, and sees the menu's
// picture: the background with the flames' light, the banner at the left
// edge, the panel in from the right, the selected category's caption in
// yellow and the guide's Exit and Select with their icons along the bottom,
// in English and in Japanese. Every test process runs on an X server of its
// own; the window is 960x540 (16:9).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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

// The guide's light grey (the thin strokes of small words only come near it).
bool Grey(uint32_t p) {
    return Red(p) > 140 && std::abs(Red(p) - Green(p)) < 12 && std::abs(Red(p) - Blue(p)) < 12;
}

class OptionsMenuRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    }

    // Starts tarnwick with `language` in a 960x540 window and waits until the
    // menu, opened by the title menu's Options entry, takes input.
    void Start(const char* language) {
        const ChildOptions options =
            PrepareValidatedRun(current->path(), "20",
                                std::string("Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 960\n"
                                            "WindowHeight = 540\n") +
                                    "[System]\nLanguage = \"" + language + "\"\n",
                                {"--options-menu"});
        ASSERT_TRUE(fs::is_regular_file(current->path() / "game" / "default.xbe"));
        game = std::make_unique<ChildProcess>(std::vector<std::string> {BinPath("tarnwick"), "--use-cwd"}, options);
        ASSERT_TRUE(Logged("[OptionsMenu] State Idle\n")) << game->Output();
        ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game->Pid())) != 0; }, 10s))
            << game->Output();
        Xdotool({"windowfocus", "--sync", std::to_string(window)});
    }

    bool Logged(const std::string& line, std::chrono::milliseconds limit = ProgramRunLimit()) {
        return WaitFor([&] { return game->Output().find(line) != std::string::npos; }, limit);
    }

    // Holds `key` down until the log shows `line` (after what it held
    // before), then lets it go and waits until the game has read the release
    // (the demo logs every change of what port 1 reads), so that the next
    // hold is a new press. The last key of a run (`last`) is only let go:
    // the demo may stop reading the controllers once the menu has gone.
    void HoldUntil(const std::string& key, const std::string& line, bool last = false) {
        const size_t before = game->Output().size();
        Xdotool({"keydown", key});
        const bool seen =
            WaitFor([&] { return game->Output().find(line, before) != std::string::npos; }, ProgramRunLimit());
        const size_t held = game->Output().size();
        Xdotool({"keyup", key});
        EXPECT_TRUE(seen) << key << " never gave " << line << "\n" << game->Output();
        if (last) return;
        EXPECT_TRUE(WaitFor([&] { return game->Output().find("[Demo] Port 1 packet", held) != std::string::npos; },
                            ProgramRunLimit()))
            << "the release of " << key << " was not read";
    }

    ChildResult Finish() { return FinishValidatedRun(*game); }

    // Screenshots until the menu's picture is complete (the selected caption
    // drawn in yellow, the panel all the way in, the banner flickered in; a
    // picture taken while the window is being updated may hold an older
    // frame's top rows), while the program runs.
    Screenshot MenuPicture(const char* name) {
        Screenshot shot;
        WaitFor(
            [&] {
                shot = TakeScreenshot(window, current->path() / name);
                return shot.width == kWidth && CaptionPixels(shot, 0, true) > 20 && PanelRim(shot, 0) > 150 &&
                       BannerRedness(shot) > 15;
            },
            ProgramRunLimit());
        EXPECT_EQ(shot.width, kWidth);
        EXPECT_EQ(shot.height, kHeight);
        return shot;
    }

    // How much redder the banner at the display's left edge is than the
    // blue field beside it (above the strip and left of the description).
    static int BannerRedness(const Screenshot& shot) {
        auto redness = [&](int x0, int x1) {
            int sum = 0;
            for (int y = int(60 * kS); y < int(120 * kS); ++y)
                for (int x = x0; x < x1; ++x) sum += Red(shot.At(x, y)) - Blue(shot.At(x, y));
            return sum / ((x1 - x0) * int(60 * kS));
        };
        return redness(int(15 * kS), int(115 * kS)) - redness(int(260 * kS), int(360 * kS));
    }

    // Light blue pixels of the panel's rim in a column band `from` pixels
    // right of where the panel stops, 45 % across the display (10 wide).
    static int PanelRim(const Screenshot& shot, int from) {
        const int left = int(0.45f * kWidth) + from;
        int n = 0;
        for (int y = int(200 * kS); y < kHeight - 10; ++y) {
            for (int x = left; x < left + 10; ++x) {
                const uint32_t p = shot.At(x, y);
                n += Blue(p) > 140 && Blue(p) > Red(p) + 50;
            }
        }
        return n;
    }

    // Yellow (selected) or white pixels of the strip's entry `entry`: right
    // of its icon, on its middle line.
    static int CaptionPixels(const Screenshot& shot, int entry, bool yellow) {
        const int cy = int((137.5f + 48 * entry + 18) * kS);
        int n = 0;
        for (int y = cy - 14; y < cy + 14; ++y) {
            for (int x = int(145 * kS); x < int(285 * kS); ++x) {
                const uint32_t p = shot.At(x, y);
                if (yellow) n += Red(p) > 200 && Green(p) > 200 && Blue(p) < 130;
                else n += Red(p) > 225 && Green(p) > 225 && Blue(p) > 225;
            }
        }
        return n;
    }

    // What every picture of the open menu shows.
    void CheckMenuPicture(const Screenshot& shot) {
        ASSERT_EQ(shot.width, kWidth);
        // The selected category's caption in yellow, the others in white.
        EXPECT_GT(CaptionPixels(shot, 0, true), 20);
        for (int entry = 1; entry < 4; ++entry) {
            EXPECT_EQ(CaptionPixels(shot, entry, true), 0) << entry;
            EXPECT_GT(CaptionPixels(shot, entry, false), 15) << entry;
        }
        // The banner at the display's left edge: redder than the blue field
        // beside it.
        EXPECT_GT(BannerRedness(shot), 15);
        // The panel, in from the right to 45 % of the display: its rim runs
        // down just inside its left edge, nothing of it further left.
        EXPECT_GT(PanelRim(shot, 0), 150);
        EXPECT_EQ(PanelRim(shot, -60), 0);
        EXPECT_EQ(PanelRim(shot, -30), 0);
        // The guide along the bottom: Y's yellow disc left of "Exit", A's
        // green disc left of "Select" (the Xbox style: no gamepad was used),
        // and their light grey words.
        const int top = int(404.5f * kS), bottom = int((404.5f + 30) * kS);
        const int leftAnchor = int(kWidth / 2 - 229.5f * kS), rightAnchor = int(kWidth / 2 + 201.5f * kS);
        int yDisc = 0, aDisc = 0, exitWord = 0, selectWord = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = leftAnchor - int(50 * kS); x < leftAnchor; ++x) {
                const uint32_t p = shot.At(x, y);
                yDisc += Red(p) > 180 && Green(p) > 140 && Blue(p) < 100;
            }
            for (int x = rightAnchor - int(50 * kS); x < rightAnchor; ++x) {
                const uint32_t p = shot.At(x, y);
                aDisc += Green(p) > Red(p) + 40 && Green(p) > Blue(p) + 40;
            }
            for (int x = leftAnchor; x < leftAnchor + int(80 * kS); ++x) exitWord += Grey(shot.At(x, y));
            for (int x = rightAnchor; x < rightAnchor + int(80 * kS); ++x) selectWord += Grey(shot.At(x, y));
        }
        EXPECT_GT(yDisc, 20);
        EXPECT_GT(aDisc, 20);
        EXPECT_GT(exitWord, 10);
        EXPECT_GT(selectWord, 10);
    }

    // The background's flames flicker under the translucent panel: the place
    // of the third flame (design 342-374 x 318-344, the design area stretched
    // over the display) changes from picture to picture once a new frame is
    // on the screen, while a place of the field away from the flames and the
    // streaks stays as it was.
    void CheckFlamesFlicker() {
        const float sx = kWidth / 640.0f, sy = kHeight / 480.0f;
        auto differing = [&](const Screenshot& a, const Screenshot& b, float left, float top) {
            int n = 0;
            for (int y = int(top * sy); y < int((top + 26) * sy); ++y)
                for (int x = int(left * sx); x < int(left * sx + 32 * sy); ++x) n += a.At(x, y) != b.At(x, y);
            return n;
        };
        const Screenshot first = TakeScreenshot(window, current->path() / "flames-a.ppm");
        ASSERT_EQ(first.width, kWidth);
        Screenshot later;
        const bool flickered = WaitFor(
            [&] {
                later = TakeScreenshot(window, current->path() / "flames-b.ppm");
                return later.width == kWidth && differing(first, later, 342, 318) > 10;
            },
            ProgramRunLimit());
        EXPECT_TRUE(flickered);
        ASSERT_EQ(later.width, kWidth);
        EXPECT_EQ(differing(first, later, 470, 238), 0);
    }

    TempDir dir {"tw-options-menu"};
    TempDir secondDir {"tw-options-menu"};
    const TempDir* current = &dir;
    std::unique_ptr<ChildProcess> game;
    x11::WindowId window = 0;
};

TEST_F(OptionsMenuRun, ThePlayerWalksTheCategoriesEntersTheRowsAndBackLeavesToTheTitle) {
    ASSERT_NO_FATAL_FAILURE(Start("English"));
    EXPECT_TRUE(Logged("[Demo] Title options state 1\n")) << "the game's options screen was entered";
    EXPECT_NE(game->Output().find("[OptionsMenu] Opened from the title menu by player 0\n"), std::string::npos);
    for (const char* category : {"Input", "Audio", "Video"})
        HoldUntil("g", std::string("[OptionsMenu] Category ") + category + "\n");
    HoldUntil("x", "[OptionsMenu] Focus rows\n");
    HoldUntil("c", "[OptionsMenu] Focus strip\n");
    EXPECT_EQ(game->Output().find("[OptionsMenu] State Closing"), std::string::npos)
        << "the first Back leaves the rows";
    HoldUntil("c", "[Demo] Title options state 5\n", true);
    ASSERT_TRUE(Logged("[Demo] Title menu finished\n")) << game->Output();
    const ChildResult r = Finish();
    // Back writes 5 when the closing starts; the title word becomes 0 once
    // the menu has gone.
    const size_t five = r.out.find("[Demo] Title options state 5\n");
    const size_t closing = r.out.find("[OptionsMenu] State Closing\n");
    const size_t closed = r.out.find("[OptionsMenu] Closed\n");
    const size_t zero = r.out.find("[Demo] Title menu word 0\n");
    ASSERT_NE(closing, std::string::npos) << r.out;
    ASSERT_NE(closed, std::string::npos) << r.out;
    ASSERT_NE(zero, std::string::npos) << r.out;
    EXPECT_LT(closing, five);
    EXPECT_LT(five, closed);
    EXPECT_LT(closed, zero);
    EXPECT_EQ(r.out.find("[OptionsMenu] State RestartPrompt"), std::string::npos) << "nothing that needs a restart";
    EXPECT_NE(r.out.find("Saving configuration...", closing), std::string::npos) << "saved as it closed";

    // config.toml holds the values the program had when the menu opened.
    const fs::path config = dir.path() / "data" / "Tarnwick" / "config.toml";
    ProbeResult read =
        RunOnPipe({"/usr/bin/python3", "-c",
                   "import sys, tomllib\n"
                   "c = tomllib.load(open(sys.argv[1], 'rb'))\n"
                   "print(c['System']['Language'], c['Video']['Fullscreen'], c['Video']['WindowWidth'],\n"
                   "      c['Video']['WindowHeight'], c['Video']['Brightness'], c['System']['Hints'])\n",
                   config.string()});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_EQ(read.output, "English False 960 540 0.5 True\n");
}

TEST_F(OptionsMenuRun, TheMenuIsDrawnInEnglishAndInJapanese) {
    ASSERT_NO_FATAL_FAILURE(Start("English"));
    const Screenshot english = MenuPicture("english.ppm");
    CheckMenuPicture(english);
    CheckFlamesFlicker();
    HoldUntil("c", "[OptionsMenu] Closed\n", true);
    Finish();

    current = &secondDir;
    ASSERT_NO_FATAL_FAILURE(Start("Japanese"));
    const Screenshot japanese = MenuPicture("japanese.ppm");
    CheckMenuPicture(japanese);
    HoldUntil("c", "[OptionsMenu] Closed\n", true);
    Finish();

    // The captions are drawn in the interface language.
    ASSERT_EQ(english.rgb.size(), japanese.rgb.size());
    int differing = 0;
    for (int entry = 0; entry < 4; ++entry) {
        const int cy = int((137.5f + 48 * entry + 18) * kS);
        for (int y = cy - 14; y < cy + 14; ++y)
            for (int x = int(145 * kS); x < int(285 * kS); ++x) differing += english.At(x, y) != japanese.At(x, y);
    }
    EXPECT_GT(differing, 300);
}

} // namespace
