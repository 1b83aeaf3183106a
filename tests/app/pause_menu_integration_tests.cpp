// The pause menu in the real tarnwick executable with validation on: the
// demo, written with --pause-menu, plays after its frames until Start
// pauses a pause menu of its own, whose list the host draws in its place. A
// player types through the keyboard's default bindings on controller port 1
// (Return is Start, BackSpace Back, G the D-pad's down, X the A button, C the
// B button), each key held until the program logs what it did, and sees the
// host's list centred in white and grey, in English and in Japanese; walks
// down to Options and opens the options menu, which returns to the list when
// closed; closes the menu with Back, which resumes play only once Back is
// let go; and quits through the list. Every test process runs on an X
// server of its own; the window is 960x540 (16:9).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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
constexpr float kS = 1.125f;           // UiScale: min(960 / 640, 540 / 480)
constexpr float kRowStep = 20.0f * kS; // at 16:9 the vertical factor is 1

// The rows' band: the list's first row at design y 125 (five items), each
// row 20 design units below the last, all of them centred on the screen.
// The [System] line that makes the game's confirmations answer at once.
const std::string kNoPrompt = "ConfirmationPrompt = false\n";

int RowTop(int row) {
    return int((125.0f + 20.0f * row) * kS) - 2;
}
constexpr int kBandLeft = kWidth / 2 - 120, kBandRight = kWidth / 2 + 120;

// What the list changed in row `row` against the picture without it (the
// demo draws the same picture every frame): how many changed pixels are
// light (the text's own, not its black outline), the brightest of them (the
// least of its channels: white text reaches 255, grey text 150), and the
// leftmost and rightmost changed pixel.
struct RowChange {
    int light = 0, brightest = 0;
    int left = kWidth, right = -1;
};
RowChange Change(const Screenshot& shot, const Screenshot& plain, int row) {
    RowChange c;
    for (int y = RowTop(row); y < RowTop(row) + int(kRowStep); ++y) {
        for (int x = kBandLeft; x < kBandRight; ++x) {
            const uint32_t p = shot.At(x, y);
            if (p == plain.At(x, y)) continue;
            const int least = std::min({Red(p), Green(p), Blue(p)});
            c.light += least > 100;
            c.brightest = std::max(c.brightest, least);
            c.left = std::min(c.left, x);
            c.right = std::max(c.right, x);
        }
    }
    return c;
}
bool WhiteRow(const RowChange& c) {
    return c.light > 15 && c.brightest > 235;
}
bool GreyRow(const RowChange& c) {
    return c.light > 15 && c.brightest > 130 && c.brightest < 175;
}

class PauseMenuRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    }

    // Starts tarnwick in a 960x540 window with `system` in the [System]
    // section and waits until the demo plays, ready to pause.
    void Start(const std::string& system, const TempDir& at) {
        const ChildOptions options = PrepareValidatedRun(
            at.path(), "20",
            "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 960\nWindowHeight = 540\n[System]\n" + system,
            {"--pause-menu"});
        game = std::make_unique<ChildProcess>(std::vector<std::string> {BinPath("tarnwick"), "--use-cwd"}, options);
        ASSERT_TRUE(Logged("[Demo] Pause menu ready")) << game->Output();
        ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game->Pid())) != 0; }, 10s))
            << game->Output();
        Xdotool({"windowfocus", "--sync", std::to_string(window)});
        shotDir = at.path();
    }

    bool Logged(const std::string& line, size_t from = 0) {
        return WaitFor([&] { return game->Output().find(line, from) != std::string::npos; }, ProgramRunLimit());
    }

    // Holds `key` down until the log shows `line` (after what it held
    // before), then lets it go and waits until the game has read the
    // release, so that the next hold is a new press. `last`: only let go.
    void HoldUntil(const std::string& key, const std::string& line, bool last = false) {
        HoldKeyUntilLogged(*game, key, line, last);
    }

    // The picture while playing: screenshots until two in a row agree.
    Screenshot PlainPicture(const char* name) {
        Screenshot shot = TakeScreenshot(window, shotDir / name);
        WaitFor(
            [&] {
                Screenshot next = TakeScreenshot(window, shotDir / name);
                const bool steady = next.width == kWidth && next.rgb == shot.rgb;
                shot = std::move(next);
                return steady;
            },
            ProgramRunLimit());
        EXPECT_EQ(shot.width, kWidth);
        return shot;
    }

    // Pauses and waits for the list's picture: `selected` white, the other
    // rows grey.
    Screenshot PauseAndLook(const char* name, int selected = 0) {
        plain = PlainPicture("plain.ppm");
        HoldUntil("Return", "[Demo] Pause state 2\n");
        return ListPicture(name, selected);
    }
    Screenshot ListPicture(const char* name, int selected) {
        Screenshot shot;
        WaitFor(
            [&] {
                shot = TakeScreenshot(window, shotDir / name);
                return shot.width == kWidth && WhiteRow(Change(shot, plain, selected)) &&
                       GreyRow(Change(shot, plain, (selected + 1) % 5));
            },
            ProgramRunLimit());
        EXPECT_EQ(shot.width, kWidth);
        EXPECT_EQ(shot.height, kHeight);
        return shot;
    }

    // The five rows: the selected one white, the others grey, each centred.
    void CheckList(const Screenshot& shot, int selected) const {
        ASSERT_EQ(shot.width, kWidth);
        for (int row = 0; row < 5; ++row) {
            const RowChange c = Change(shot, plain, row);
            if (row == selected) EXPECT_TRUE(WhiteRow(c)) << row << ": " << c.light << " " << c.brightest;
            else EXPECT_TRUE(GreyRow(c)) << row << ": " << c.light << " " << c.brightest;
            // Centred on the screen (the outline reaches a pixel or two
            // beyond the text; where it lies over the dark texels of the
            // demo's checkered texture right of the middle, some of it
            // changes nothing).
            EXPECT_NEAR((c.left + c.right) / 2.0, kWidth / 2.0, 8.0) << row;
        }
    }

    ChildResult Finish() { return FinishValidatedRun(*game); }

    // Walks down to Quit and confirms it; with ConfirmationPrompt off the
    // demo ends at once.
    void Quit(int from, const char* last = "[Demo] Pause menu: quit\n") {
        for (int row = from + 1; row <= 4; ++row) HoldUntil("g", "[PauseMenu] Selection " + std::to_string(row) + "\n");
        HoldUntil("x", last, std::string(last) == "[Demo] Pause menu: quit\n");
    }

    TempDir dir {"tw-pause-menu"};
    TempDir secondDir {"tw-pause-menu"};
    std::unique_ptr<ChildProcess> game;
    x11::WindowId window = 0;
    fs::path shotDir;
    Screenshot plain;
};

TEST_F(PauseMenuRun, TheListIsDrawnInEnglishAndInJapanese) {
    ASSERT_NO_FATAL_FAILURE(Start(kNoPrompt + "Language = \"English\"\n", dir));
    const Screenshot english = PauseAndLook("english.ppm");
    CheckList(english, 0);
    Quit(0);
    Finish();

    ASSERT_NO_FATAL_FAILURE(Start(kNoPrompt + "Language = \"Japanese\"\n", secondDir));
    const Screenshot japanese = PauseAndLook("japanese.ppm");
    CheckList(japanese, 0);
    Quit(0);
    Finish();

    // The rows are drawn in the interface language.
    int differing = 0;
    for (int row = 0; row < 5; ++row)
        for (int y = RowTop(row); y < RowTop(row) + int(kRowStep); ++y)
            for (int x = kBandLeft; x < kBandRight; ++x) differing += english.At(x, y) != japanese.At(x, y);
    EXPECT_GT(differing, 300);
}

TEST_F(PauseMenuRun, DownThreeTimesAndConfirmOpenTheOptionsMenuWhichReturnsToTheList) {
    ASSERT_NO_FATAL_FAILURE(Start(kNoPrompt + "Language = \"English\"\n", dir));
    PauseAndLook("paused.ppm");
    for (int row = 1; row <= 3; ++row) HoldUntil("g", "[PauseMenu] Selection " + std::to_string(row) + "\n");
    HoldUntil("x", "[OptionsMenu] Opened from the pause menu by player 0\n");
    EXPECT_TRUE(Logged("[PauseMenu] Options opened by player 0\n"));
    ASSERT_TRUE(Logged("[OptionsMenu] State Idle\n")) << game->Output();
    HoldUntil("c", "[OptionsMenu] Closed\n");
    ASSERT_TRUE(Logged("[PauseMenu] Host menu closed: paused state 2 back\n")) << game->Output();
    CheckList(ListPicture("after-options.ppm", 3), 3);
    // The confirm reached the game's routine as a host item's answer (6),
    // which the game ignores: it neither resumed, restarted nor quit.
    EXPECT_NE(game->Output().find("[Demo] Pause result 6\n"), std::string::npos) << game->Output();
    for (const char* acted : {"[Demo] Pause result 1\n", "[Demo] Pause result 3\n", "[Demo] Pause result 4\n"})
        EXPECT_EQ(game->Output().find(acted), std::string::npos) << acted;
    Quit(3);
    const ChildResult r = Finish();
    EXPECT_NE(r.out.find("[Demo] Pause result 4\n"), std::string::npos) << r.out;
}

TEST_F(PauseMenuRun, BackResumesPlayOnlyOnceItIsLetGo) {
    ASSERT_NO_FATAL_FAILURE(Start(kNoPrompt + "Language = \"English\"\n", dir));
    PauseAndLook("paused.ppm");
    const size_t before = game->Output().size();
    Xdotool({"keydown", "BackSpace"});
    // The menu closes at once (result 1, continue) and the resume waits.
    EXPECT_TRUE(Logged("[Demo] Pause result 1\n", before)) << game->Output();
    EXPECT_TRUE(Logged("[Demo] Resume held 30 frames\n", before)) << game->Output();
    EXPECT_EQ(game->Output().find("[Demo] Play resumed", before), std::string::npos);
    Xdotool({"keyup", "BackSpace"});
    ASSERT_TRUE(Logged("[Demo] Play resumed after ", before)) << game->Output();
    const std::string& out = game->Output();
    const size_t at = out.find("[Demo] Play resumed after ", before) + std::string("[Demo] Play resumed after ").size();
    EXPECT_GE(std::atoi(out.c_str() + at), 30);
    ASSERT_TRUE(Logged("[Demo] Pause state 0\n", before));

    // Playing again: the next pause works the same way.
    PauseAndLook("again.ppm");
    Quit(0);
    Finish();
}

TEST_F(PauseMenuRun, WithConfirmationPromptOffQuitEndsAtOnceWithoutAPrompt) {
    ASSERT_NO_FATAL_FAILURE(Start(kNoPrompt, dir));
    PauseAndLook("paused.ppm");
    Quit(0);
    const ChildResult r = Finish();
    EXPECT_EQ(r.out.find("[Demo] Quit prompt"), std::string::npos) << r.out;
}

TEST_F(PauseMenuRun, WithConfirmationPromptOnQuitAsksInTheMirroredMessageAndYesEnds) {
    ASSERT_NO_FATAL_FAILURE(Start("Language = \"English\"\n", dir));
    PauseAndLook("paused.ppm");
    Quit(0, "[Demo] Quit prompt shown\n");
    // The host's window shows the game's question in place of the game's
    // own drawing, over the picture, while the list has gone.
    Screenshot shot;
    const auto changed = [&](const Screenshot& s) {
        int n = 0;
        for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y)
            for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x) n += s.At(x, y) != plain.At(x, y);
        return n;
    };
    EXPECT_TRUE(WaitFor(
        [&] {
            shot = TakeScreenshot(window, dir.path() / "prompt.ppm");
            return shot.width == kWidth && changed(shot) > 2000 && !WhiteRow(Change(shot, plain, 0));
        },
        ProgramRunLimit()))
        << "the question is not on the screen";
    HoldUntil("x", "[Demo] Pause menu: quit\n", true);
    const ChildResult r = Finish();
    EXPECT_NE(r.out.find("[Demo] Quit prompt answered 2\n"), std::string::npos) << r.out;
}

} // namespace
