// The title screen's quit prompt in the real tarnwick executable: the demo,
// written with --quit-prompt, shows its title screen after its frames, and
// the host's title hook raises the quit prompt in the host's message window
// when Back (the B button) is pressed once the title has been up for 4
// seconds, with validation on. A player sees nothing happen on an early
// Back; then the dimmed screen, the panel, the text and the highlighted
// "Yes"; types through the keyboard's default bindings on controller port 1
// (Return is Start, the right arrow the stick, C the B button); and sees the
// screen fade to black before the program ends with 0, or after "No" the
// title screen going on. Every test process runs on an X server of its own
// (640x480).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "guest/demo_drawing.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/process_probe.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "support/xdotool.h"
#include "validated_demo_run.h"
#include "xdotool_keys.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int Channel(uint32_t rgb, int shift) {
    return int((rgb >> shift) & 0xFF);
}

// The clear colour under the prompt's black at 160/255, each channel of
// `rgb` within 3 of it.
uint32_t DimmedClear(int shift) {
    const uint32_t clear = uint32_t(demo::kClearRed) << 16 | uint32_t(demo::kClearGreen) << 8 | demo::kClearBlue;
    return uint32_t(Channel(clear, shift) * (255 - 160) / 255.0 + 0.5);
}
bool Dimmed(uint32_t rgb) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(rgb, shift) - int(DimmedClear(shift))) > 3) return false;
    return true;
}
// The panel's fill, (0, 0, 80) at 220/255: blue well above red and green.
bool PanelFill(uint32_t rgb) {
    return Channel(rgb, 0) > Channel(rgb, 16) + 40 && Channel(rgb, 0) > Channel(rgb, 8) + 40;
}

class QuitPromptRun : public testing::Test {
protected:
    // Holds `key` until the demo logs `line`.
    void HoldUntilLogged(const std::string& key, const std::string& line) {
        EXPECT_TRUE(HoldKeyUntil(
            key, [&] { return game->Output().find(line) != std::string::npos; }, ProgramRunLimit()))
            << key << " never gave " << line;
    }

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    }

    // Starts tarnwick in a 640x480 window with `language` and waits until
    // the prompt is fully open and the window has the keyboard's focus.
    void Start(const char* language) {
        const ChildOptions options = PrepareValidatedRun(
            current->path(), "20",
            std::string("Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n") +
                "[System]\nLanguage = \"" + language + "\"\n",
            {"--quit-prompt"});
        ASSERT_FALSE(HasFailure());
        game = std::make_unique<ChildProcess>(std::vector<std::string> {BinPath("tarnwick"), "--use-cwd"}, options);
        ASSERT_TRUE(WaitFor([&] { return Logged("[Demo] Title screen up\n"); }, ProgramRunLimit())) << game->Output();
        ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game->Pid())) != 0; }, ProgramRunLimit()))
            << game->Output();
        Xdotool({"windowfocus", "--sync", std::to_string(window)});
    }

    bool Logged(const std::string& line) const { return game->Output().find(line) != std::string::npos; }

    // Back at once does nothing (the title has been up for well under 4
    // seconds of game time: at most 50 ms of it a frame); Back pressed again
    // and again then raises the prompt, which stops the title's update.
    void RaisePrompt() {
        EXPECT_FALSE(HoldKeyUntil(
            "c", [&] { return Logged("[Demo] Title screen paused"); }, 500ms))
            << "Back right after the title came up raised the prompt";
        const bool raised = WaitFor(
            [&] {
                if (HoldKeyUntil(
                        "c", [&] { return Logged("[Demo] Title screen paused"); }, 400ms))
                    return true;
                std::this_thread::sleep_for(200ms);
                return false;
            },
            ProgramRunLimit());
        ASSERT_TRUE(raised) << game->Output();
    }

    ChildResult Finish() { return FinishValidatedRun(*game); }

    // What the open prompt shows: the dimmed screen, the panel's blue fill,
    // white text in the upper half and the yellow "Yes" on the left. Taken
    // again until the text shows (the panel opens in 0.3 s after a thirtieth
    // of a second, its text after it; a loaded machine draws slowly, and the
    // demo's first frames compile their shaders), within ProgramRunLimit().
    Screenshot CheckPrompt(const char* name) {
        Screenshot shot;
        int white = 0, yellowYes = 0, yellowNo = 0;
        const uint32_t clear = uint32_t(demo::kClearRed) << 16 | uint32_t(demo::kClearGreen) << 8 | demo::kClearBlue;
        auto dimmed = [&](const Screenshot& s) {
            for (int shift : {0, 8, 16}) {
                if (std::abs(Channel(s.At(8, 8), shift) - Channel(clear, shift) * (255 - 160) / 255.0) > 3)
                    return false;
            }
            return true;
        };
        WaitFor(
            [&] {
                shot = TakeScreenshot(window, current->path() / name);
                if (shot.width != 640 || shot.height != 480 || !dimmed(shot)) return false;
                white = yellowYes = yellowNo = 0;
                for (int y = 80; y < 400; ++y) {
                    for (int x = 40; x < 600; ++x) {
                        const uint32_t p = shot.At(x, y);
                        const int r = Channel(p, 16), g = Channel(p, 8), b = Channel(p, 0);
                        if (y < 270 && r > 230 && g > 230 && b > 230) ++white;
                        if (y >= 300 && r > 200 && g > 200 && b < 120) (x < 320 ? yellowYes : yellowNo) += 1;
                    }
                }
                // The demo's own frame has white and yellow texels too: the
                // prompt is open once the corner is dimmed and the panel's
                // blue fill shows as well.
                return Dimmed(shot.At(8, 8)) && PanelFill(shot.At(50, 395)) && white > 40 && yellowYes > 20;
            },
            ProgramRunLimit());
        EXPECT_EQ(shot.width, 640);
        EXPECT_EQ(shot.height, 480);
        if (shot.width != 640 || shot.height != 480) return shot;
        // Outside the panel: the clear colour under black at 160/255.
        EXPECT_TRUE(Dimmed(shot.At(8, 8))) << std::hex << shot.At(8, 8);
        // The panel's fill in a corner free of text.
        EXPECT_TRUE(PanelFill(shot.At(50, 395))) << std::hex << shot.At(50, 395);
        EXPECT_GT(white, 40) << "the message";
        EXPECT_GT(yellowYes, 20) << "the selected Yes";
        EXPECT_EQ(yellowNo, 0) << "No is not selected";
        return shot;
    }

    TempDir dir {"tw-quit-prompt"};
    TempDir secondDir {"tw-quit-prompt"};
    const TempDir* current = &dir; // where the next Start makes its game and player files
    std::unique_ptr<ChildProcess> game;
    x11::WindowId window = 0;
};

TEST_F(QuitPromptRun, BackAfterFourSecondsAndYesFadeTheScreenToBlackAndEnd) {
    ASSERT_NO_FATAL_FAILURE(Start("English"));
    ASSERT_NO_FATAL_FAILURE(RaisePrompt());
    CheckPrompt("prompt.ppm");
    // Yes: the screen turns black with the fade and stays so until the
    // program ends 0.75 s later.
    bool black = false;
    EXPECT_TRUE(HoldKeyUntil(
        "Return",
        [&] {
            const Screenshot shot = TakeScreenshot(window, dir.path() / "fade.ppm");
            if (shot.width != 640) return true; // the window has gone
            black = true;
            for (auto [x, y] : {std::pair {8, 8}, {320, 240}, {200, 340}, {630, 470}, {50, 395}})
                black = black && shot.At(x, y) == 0;
            return black;
        },
        ProgramRunLimit()));
    EXPECT_TRUE(black) << "no black screen before the end";
    ChildResult r = Finish();
    EXPECT_EQ(r.out.find("[Demo] Title screen: Start pressed"), std::string::npos) << "Start answered the prompt";
    EXPECT_EQ(r.out.find("[Demo] Saved run"), std::string::npos) << "the exit path, not the demo's own end";
}

TEST_F(QuitPromptRun, TheStickMovesToNoAndStartAnswersItThenTheTitleGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Start("English"));
    ASSERT_NO_FATAL_FAILURE(RaisePrompt());
    CheckPrompt("prompt.ppm"); // open and taking input
    // Right until "No" is the yellow one.
    EXPECT_TRUE(HoldKeyUntil(
        "Right",
        [&] {
            const Screenshot shot = TakeScreenshot(window, dir.path() / "no.ppm");
            int yellowNo = 0;
            for (int y = 300; shot.width == 640 && y < 400; ++y)
                for (int x = 320; x < 600; ++x)
                    yellowNo += Channel(shot.At(x, y), 16) > 200 && Channel(shot.At(x, y), 8) > 200 &&
                                Channel(shot.At(x, y), 0) < 120;
            return yellowNo > 20;
        },
        ProgramRunLimit()));
    HoldUntilLogged("Return", "[Demo] Title screen resumed\n");
    // The title takes Start again: the demo ends as usual.
    HoldUntilLogged("Return", "[Demo] Title screen: Start pressed\n");
    ChildResult r = Finish();
    EXPECT_NE(r.out.find("[Demo] Saved run 1\n"), std::string::npos) << r.out;
}

TEST_F(QuitPromptRun, TheJapanesePromptShowsItsOwnText) {
    ASSERT_NO_FATAL_FAILURE(Start("English"));
    ASSERT_NO_FATAL_FAILURE(RaisePrompt());
    const Screenshot english = CheckPrompt("english.ppm");
    HoldUntilLogged("c", "[Demo] Title screen resumed\n");
    HoldUntilLogged("Return", "[Demo] Title screen: Start pressed\n");
    Finish();
    // A game folder and player files of its own, as a fresh installation.
    current = &secondDir;
    ASSERT_NO_FATAL_FAILURE(Start("Japanese"));
    ASSERT_NO_FATAL_FAILURE(RaisePrompt());
    const Screenshot japanese = CheckPrompt("japanese.ppm");
    HoldUntilLogged("c", "[Demo] Title screen resumed\n");
    HoldUntilLogged("Return", "[Demo] Title screen: Start pressed\n");
    Finish();
    ASSERT_EQ(english.rgb.size(), japanese.rgb.size());
    int differing = 0;
    for (int y = 100; y < 270; ++y)
        for (int x = 40; x < 600; ++x) differing += english.At(x, y) != japanese.At(x, y);
    EXPECT_GT(differing, 200) << "the message is drawn in the interface language";
}

} // namespace
