// The options menu in the real tarnwick executable with validation on: the
// demo, written with --options-menu, runs a title menu whose Options entry
// the host's hook turns into the options menu, and logs the title menu's
// words. A player types through the keyboard's default bindings on
// controller port 1 (G is the D-pad's down, X the A button, C the B button),
// each key held until the menu logs what it did, and sees the menu's
// picture: the background with the flames' light, the banner at the left
// edge, the panel in from the right, the selected category's caption in
// yellow and the guide's Exit and Select with their icons along the bottom,
// in English and in Japanese. With the sound test the player hears the
// track it plays (SDL's disk driver writes what a player would hear), hears
// nothing once the master volume is down, and the interface language
// changed to Japanese asks for the restart, after which the menu comes back
// in Japanese with config.toml changed in those two settings alone. Every
// test process runs on an X server of its own; the window is 960x540 (16:9).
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
#include "support/file_text.h"
#include "support/process_probe.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/tone_levels.h"
#include "support/x11_client.h"
#include "user_folder_wait.h"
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

    bool Logged(const std::string& line, std::chrono::milliseconds limit = ProgramRunLimit(), size_t from = 0) {
        return WaitFor([&] { return game->Output().find(line, from) != std::string::npos; }, limit);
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

// ---------------------------------------------------------------- rows, sound test, restart

constexpr double kRate = 48000;   // the disk driver's frames per second
constexpr size_t kFrameBytes = 8; // two floats
constexpr double kTrackTone = 523, kToneLoop = 440.0 * 24000 / 22050, kSpatialTone = 440, kRing = 600;

class OptionsMenuSoundRun : public OptionsMenuRun {
protected:
    // The bytes of sound output written so far.
    size_t OutputBytes() const {
        std::error_code ec;
        const auto size = fs::file_size(sound_, ec);
        return ec ? 0 : size_t(size);
    }
    // Waits until `seconds` more of sound than `from` bytes are written;
    // returns the byte where that stretch begins.
    size_t Heard(size_t from, double seconds) {
        const size_t until = from + size_t(seconds * kRate) * kFrameBytes;
        EXPECT_TRUE(WaitFor([&] { return OutputBytes() >= until; }, ProgramRunLimit())) << "the output stopped";
        return from;
    }
    // The levels of the frequencies over half a second of output from byte
    // `from` on, skipping the first 0.7 s (what the mixer and the output had
    // mixed ahead when the change was made, more on a loaded machine).
    std::map<double, double> Levels(const std::vector<float>& samples, size_t from) const {
        const size_t first = from / kFrameBytes + size_t(0.7 * kRate), count = size_t(0.5 * kRate);
        EXPECT_LE((first + count) * 2, samples.size());
        if ((first + count) * 2 > samples.size()) return {};
        return ToneLevels(samples, first, count, {kTrackTone, kToneLoop, kSpatialTone, kRing, 1000.0});
    }

    // The rows' names: left half of the panel, the five rows.
    static constexpr int kNamesLeft = int(0.45f * kWidth) + 5,
                         kNamesRight = int(0.45f * kWidth + 0.55f * kWidth * 0.45f);
    static constexpr int kNamesTop = int((136 + 15) * kS), kNamesBottom = int((136 + 15 + 240) * kS);

    // Yellow pixels of the selected row's name.
    static int SelectedRowPixels(const Screenshot& shot) {
        int n = 0;
        for (int y = kNamesTop; y < kNamesBottom; ++y) {
            for (int x = kNamesLeft; x < kNamesRight; ++x) {
                const uint32_t p = shot.At(x, y);
                n += Red(p) > 200 && Green(p) > 200 && Blue(p) < 130;
            }
        }
        return n;
    }

    // Pixels of the rows' names that differ between two pictures.
    static int RowNamesDiffer(const Screenshot& a, const Screenshot& b) {
        int n = 0;
        for (int y = kNamesTop; y < kNamesBottom; ++y)
            for (int x = kNamesLeft; x < kNamesRight; ++x) n += a.At(x, y) != b.At(x, y);
        return n;
    }

    // The last line logged that starts with `prefix`, without the prefix.
    std::string Latest(const std::string& prefix) const {
        const std::string out = game->Output();
        const size_t at = out.rfind(prefix);
        if (at == std::string::npos) return {};
        return out.substr(at + prefix.size(), out.find('\n', at) - at - prefix.size());
    }
    // Presses `key` (a direction) until the last `prefix` line logged names
    // `wanted`: a key the loaded machine reads late repeats past it, and the
    // next presses come round to it again.
    void MoveUntil(const std::string& key, const std::string& prefix, const std::string& wanted) {
        for (int i = 0; i < 12 && Latest(prefix) != wanted; ++i) HoldUntil(key, prefix);
        EXPECT_EQ(Latest(prefix), wanted) << game->Output();
    }

    fs::path sound_;
};

TEST_F(OptionsMenuSoundRun, ATrackIsHeardTheMasterVolumeSilencesAllAndJapaneseComesBackAfterTheRestart) {
    const std::string video = "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 960\nWindowHeight = 540\n";
    const std::string settings = video + "[System]\nLanguage = \"English\"\n";
    // What the program saves when nothing is changed: a run of one frame.
    {
        ChildOptions options = PrepareValidatedRun(secondDir.path(), "1", settings);
        ChildProcess baseline({BinPath("tarnwick"), "--use-cwd"}, options);
        FinishValidatedRun(baseline);
    }
    const fs::path baselineConfig = secondDir.path() / "data" / "Tarnwick" / "config.toml";
    ASSERT_TRUE(fs::is_regular_file(baselineConfig));

    // The program in a folder of its own with its game, as a player starts
    // it: the restart starts it again from there.
    const fs::path program = dir.path() / "program";
    fs::create_directories(program);
    ChildOptions options = PrepareValidatedRun(program, "20", settings, {"--options-menu"});
    fs::copy_file(BinPath("tarnwick"), program / "tarnwick");
    sound_ = dir.path() / "sound.raw";
    options.env["SDL_AUDIODRIVER"] = "disk";
    options.env["SDL_DISKAUDIOFILE"] = sound_.string();
    const fs::path config = program / "data" / "Tarnwick" / "config.toml";
    game = std::make_unique<ChildProcess>(std::vector<std::string> {(program / "tarnwick").string()}, options);
    ASSERT_TRUE(Logged("[OptionsMenu] State Idle\n")) << game->Output();
    ASSERT_TRUE(WaitFor([&] { return (window = x11::FindWindowOfProcess(game->Pid())) != 0; }, ProgramRunLimit()));
    Xdotool({"windowfocus", "--sync", std::to_string(window)});
    current = &dir;
    const Screenshot english = MenuPicture("english.ppm");
    const size_t before = Heard(OutputBytes(), 1.3);

    // The sound test: Audio, its last row, the first track.
    MoveUntil("g", "[OptionsMenu] Category ", "Audio");
    HoldUntil("x", "[OptionsMenu] Focus rows\n");
    MoveUntil("t", "[OptionsMenu] Row ", "8");
    HoldUntil("x", "[OptionsMenu] Sound test: 7 tracks\n");
    HoldUntil("x", "[Demo] Sound: track tone 523 Hz playing\n");
    const size_t playing = Heard(OutputBytes(), 1.3);
    HoldUntil("c", "[SoundTest] Music stopped\n");
    EXPECT_TRUE(Logged("[Demo] Sound: Release (track tone): 0x00000000\n"));
    const size_t left = Heard(OutputBytes(), 1.3);

    // The master volume down to 0 and kept.
    MoveUntil("g", "[OptionsMenu] Row ", "0");
    HoldUntil("x", "[OptionsMenu] Editing MasterVolume: 1\n");
    HoldUntil("f", "[OptionsMenu] MasterVolume = 0\n");
    HoldUntil("x", "[OptionsMenu] MasterVolume confirmed: 0\n");
    const size_t silent = Heard(OutputBytes(), 1.3);

    // What was heard (read now: the restarted program writes the file anew).
    const std::vector<float> samples = Samples(ReadFileText(sound_));
    const auto atStart = Levels(samples, before), withTrack = Levels(samples, playing);
    const auto afterList = Levels(samples, left), afterVolume = Levels(samples, silent);
    ASSERT_FALSE(atStart.empty() || withTrack.empty() || afterList.empty() || afterVolume.empty());
    auto show = [](const std::map<double, double>& levels) {
        std::string text;
        for (const auto& [f, level] : levels) text += std::to_string(int(f)) + " Hz: " + std::to_string(level) + "; ";
        return text;
    };
    SCOPED_TRACE("at the start " + show(atStart) + "\nwith the track " + show(withTrack) + "\nafter the list " +
                 show(afterList) + "\nafter the volume " + show(afterVolume));
    const double track = withTrack.at(kTrackTone);
    EXPECT_GT(atStart.at(kToneLoop), 20 * atStart.at(1000.0)) << "the game's tones play";
    EXPECT_GT(atStart.at(kRing), 20 * atStart.at(1000.0)) << "and its music";
    EXPECT_GT(track, 20 * atStart.at(kTrackTone)) << "the track is heard";
    EXPECT_LT(withTrack.at(kRing), atStart.at(kRing) / 10) << "in place of the game's music";
    EXPECT_GT(withTrack.at(kToneLoop), atStart.at(kToneLoop) / 2) << "the other sounds go on";
    EXPECT_LT(afterList.at(kTrackTone), track / 10) << "the list left: the track stops";
    for (double tone : {kTrackTone, kToneLoop, kSpatialTone, kRing})
        EXPECT_LT(afterVolume.at(tone), atStart.at(kToneLoop) / 100) << tone << ": the master volume at 0";

    // The interface language: System's first row, one step right, kept.
    HoldUntil("c", "[OptionsMenu] Focus strip\n");
    MoveUntil("t", "[OptionsMenu] Category ", "System");
    HoldUntil("x", "[OptionsMenu] Focus rows\n");
    Screenshot rowsEnglish;
    WaitFor(
        [&] {
            rowsEnglish = TakeScreenshot(window, dir.path() / "rows-english.ppm");
            return rowsEnglish.width == kWidth && SelectedRowPixels(rowsEnglish) > 20;
        },
        ProgramRunLimit());
    HoldUntil("x", "[OptionsMenu] Editing Language: English\n");
    HoldUntil("h", "[OptionsMenu] Language = Japanese\n");
    // Still edited, the rows already speak Japanese.
    Screenshot rowsJapanese;
    EXPECT_TRUE(WaitFor(
        [&] {
            rowsJapanese = TakeScreenshot(window, dir.path() / "rows-japanese.ppm");
            return rowsJapanese.width == kWidth && RowNamesDiffer(rowsJapanese, rowsEnglish) > 300;
        },
        ProgramRunLimit()))
        << "the rows were not drawn in Japanese while edited";
    HoldUntil("x", "[OptionsMenu] Language confirmed: Japanese\n");
    HoldUntil("c", "[OptionsMenu] Focus strip\n");
    const Screenshot beforePrompt = TakeScreenshot(window, dir.path() / "before-prompt.ppm");
    HoldUntil("c", "[OptionsMenu] State RestartPrompt\n");
    // The prompt: the screen dimmed around it, its text white, its OK
    // selected in yellow.
    Screenshot prompt;
    auto dimmedCorner = [&](const Screenshot& shot) {
        for (int shift : {0, 8, 16}) {
            const int was = int(beforePrompt.At(8, 8) >> shift & 0xFF), is = int(shot.At(8, 8) >> shift & 0xFF);
            if (std::abs(is - was * (255 - 160) / 255) > 4) return false;
        }
        return true;
    };
    int white = 0, yellow = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            prompt = TakeScreenshot(window, dir.path() / "prompt.ppm");
            if (prompt.width != kWidth || !dimmedCorner(prompt)) return false;
            white = yellow = 0;
            for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y) {
                for (int x = kWidth / 8; x < kWidth * 7 / 8; ++x) {
                    const uint32_t p = prompt.At(x, y);
                    white += Red(p) > 230 && Green(p) > 230 && Blue(p) > 230;
                    yellow += Red(p) > 200 && Green(p) > 200 && Blue(p) < 120;
                }
            }
            return white > 40 && yellow > 20;
        },
        ProgramRunLimit()))
        << "white " << white << ", yellow " << yellow;
    ASSERT_EQ(beforePrompt.width, kWidth);

    // OK: the program ends with 0 and starts again with --quickboot.
    const size_t restartAt = game->Output().size();
    HoldUntil("x", "[OptionsMenu] Restarting to apply the changed settings\n", true);
    const int firstPid = game->Pid();
    const ChildResult first = Finish();
    EXPECT_EQ(first.exitCode, 0);
    x11::WindowId restarted = 0;
    ASSERT_TRUE(
        WaitFor([&] { return (restarted = x11::FindWindowOfAnotherProcess(firstPid)) != 0; }, ProgramRunLimit()))
        << game->Output();
    ASSERT_TRUE(Logged("[OptionsMenu] State Idle\n", ProgramRunLimit(), restartAt)) << game->Output();
    window = restarted;
    Xdotool({"windowfocus", "--sync", std::to_string(window)});
    const Screenshot japanese = MenuPicture("japanese.ppm");
    CheckMenuPicture(japanese);
    int differing = 0;
    for (int entry = 0; entry < 4; ++entry) {
        const int cy = int((137.5f + 48 * entry + 18) * kS);
        for (int y = cy - 14; y < cy + 14; ++y)
            for (int x = int(145 * kS); x < int(285 * kS); ++x) differing += english.At(x, y) != japanese.At(x, y);
    }
    EXPECT_GT(differing, 300) << "the restarted menu speaks Japanese";
    const size_t closing = game->Output().size();
    HoldUntil("c", "[OptionsMenu] Closed\n", true);
    EXPECT_TRUE(Logged("[Demo] Saved run", ProgramRunLimit(), closing)) << game->Output();
    ASSERT_TRUE(WaitUntilFolderIsFree(config.parent_path(), ProgramRunLimit()));
    const std::string out = ReadFileText(program / ".stdout");
    EXPECT_NE(out.find("[Demo] Logo 0\n"), std::string::npos) << "the first start shows the logos";
    EXPECT_EQ(out.find("[Demo] Logo 0\n", restartAt), std::string::npos) << "the restart skips them (--quickboot)";
    EXPECT_EQ(out.find("[Validation]"), std::string::npos);

    // config.toml: exactly the language and the master volume changed (the
    // time of the last update check is the run's own, not a setting).
    ProbeResult diff = RunOnPipe({"/usr/bin/python3", "-c",
                                  "import sys, tomllib\n"
                                  "a = tomllib.load(open(sys.argv[1], 'rb'))\n"
                                  "b = tomllib.load(open(sys.argv[2], 'rb'))\n"
                                  "keys = sorted({(s, k) for t in (a, b) for s in t for k in t[s]})\n"
                                  "for s, k in keys:\n"
                                  "    if (s, k) == ('Update', 'LastChecked'): continue\n"
                                  "    x, y = a.get(s, {}).get(k), b.get(s, {}).get(k)\n"
                                  "    if x != y: print(s, k, x, y)\n",
                                  baselineConfig.string(), config.string()});
    EXPECT_EQ(diff.exitCode, 0) << diff.output;
    EXPECT_EQ(diff.output, "Audio MasterVolume 1 0\nSystem Language English Japanese\n");
}

} // namespace
