// The demo's scenes (--scenes) in the real tarnwick executable, VSync off:
// the cutscene at CutsceneFramerate Unlocked and Original (its interval, its
// frame counter against the frame times it logged, its camera cut and the
// values between whole frames, the quad that follows the value on the
// screen), the fade's done bit, the player objects' slots and movement runs
// per game second, the scripted pad's light during a player creation, and the
// cutscene's music on SDL's disk driver under the cutscene and music volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "demo_game_fixture.h"
#include "guest/demo_layout.h"
#include "support/count_occurrences.h"
#include "support/file_text.h"
#include "support/ordered_lines.h"
#include "support/tone_levels.h"
#include "validated_demo_run.h"

namespace fs = std::filesystem;

namespace {

constexpr float kCutsceneRate = 30.0f;
constexpr int kLastFrame = 60;      // the cutscene's last key
constexpr int kFrameBeforeCut = 30; // the cut lies between frames 30 and 31

// One "[Demo] Cutscene frame" line.
struct CutsceneFrame {
    int interval;
    float frameTime;
    long counter;
    double frame, value;
};
std::vector<CutsceneFrame> CutsceneFrames(const std::string& out) {
    static const std::regex line(
        R"(\[Demo\] Cutscene frame \d+: interval (-?\d+), frame time ([-0-9.e+]+), counter (\d+), )"
        R"(frame ([-0-9.]+), value ([-0-9.]+)\n)");
    std::vector<CutsceneFrame> frames;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        const std::smatch& m = *it;
        frames.push_back({std::stoi(m[1]), std::strtof(m[2].str().c_str(), nullptr), std::stol(m[3]), std::stod(m[4]),
                          std::stod(m[5])});
    }
    return frames;
}

// The "[Demo] Scenes second" lines: movement runs and frames of each second.
struct SceneSecond {
    int second;
    long runs, replayed, frames;
};
std::vector<SceneSecond> SceneSeconds(const std::string& out) {
    static const std::regex line(
        R"(\[Demo\] Scenes second (\d+): movement runs (\d+) \(replayed (\d+)\), frames (\d+)\n)");
    std::vector<SceneSecond> seconds;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        const std::smatch& m = *it;
        seconds.push_back({std::stoi(m[1]), std::stol(m[2]), std::stol(m[3]), std::stol(m[4])});
    }
    return seconds;
}

// The key value the cutscene's track holds at a whole frame.
double TrackValue(int frame) {
    return frame <= kFrameBeforeCut ? 2.0 * frame : 100.0 + 2.0 * (frame - kFrameBeforeCut - 1);
}

class ScenesRun : public DemoGameTest {
protected:
    // A run of the demo with its scenes (the game's own rate 60), with
    // `config` as config.toml; it ends once the scenes are over, or after
    // `seconds` of game time.
    RunResult Run(const std::string& config, int seconds, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {
            "--scenes", "--frames",   "1000000", "--game-seconds", std::to_string(seconds), "--fps",
            "60",       "--progress", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        MakeDemo(dir / "game", args);
        fs::create_directories(UserFolder());
        std::ofstream(UserFolder() / "config.toml", std::ios::trunc) << config;
        RunResult r = Tarnwick({"--use-cwd"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[Demo] Finished after "), std::string::npos) << r.out;
        return r;
    }
};

TEST_F(ScenesRun, UnlockedAt120TheCutsceneRunsEveryFrameOnItsOwnClockAndShowsTheCutOnAWholeFrame) {
    const RunResult r = Run("[Video]\nFPS = 120\nVSync = false\nCutsceneFramerate = \"Unlocked\"\n", 60);
    const std::vector<CutsceneFrame> frames = CutsceneFrames(r.out);
    ASSERT_GE(frames.size(), size_t(kLastFrame)) << r.out;
    ASSERT_NE(r.out.find("[Demo] Cutscene: ended after "), std::string::npos) << r.out;
    // The counter as the clock makes it from the frame times logged: at the
    // cutscene rate in real time, at most once a frame.
    float accumulator = 0.0f;
    long counter = 0;
    long previous = 0;
    bool blended = false, cutShown = false;
    for (size_t i = 0; i < frames.size(); ++i) {
        const CutsceneFrame& f = frames[i];
        SCOPED_TRACE(testing::Message() << "cutscene frame " << i + 1 << ", frame " << f.frame);
        EXPECT_EQ(f.interval, 1);
        accumulator += std::min(1.0f, f.frameTime) * kCutsceneRate;
        if (accumulator >= 1.0f) {
            accumulator = std::min(1.0f, accumulator - 1.0f);
            ++counter;
        }
        EXPECT_EQ(f.counter, counter);
        EXPECT_LE(f.counter - previous, 1);
        previous = f.counter;
        // The values: blended between whole frames on both ramps, the cut's
        // frame held at the last value before it, never a value inside the
        // jump.
        if (f.frame > kLastFrame) continue;
        const int whole = int(std::floor(f.frame));
        const double fraction = f.frame - whole;
        if (whole == kFrameBeforeCut) {
            EXPECT_NEAR(f.value, TrackValue(kFrameBeforeCut), 1e-3);
        } else {
            const double expected = whole < kLastFrame ? TrackValue(whole) + 2.0 * fraction : TrackValue(kLastFrame);
            EXPECT_NEAR(f.value, expected, 2e-3);
            if (fraction > 0.1 && fraction < 0.9) blended = true;
        }
        EXPECT_FALSE(f.value > TrackValue(kFrameBeforeCut) + 1e-3 && f.value < TrackValue(kFrameBeforeCut + 1) - 1e-3);
        if (!cutShown && f.frame >= kFrameBeforeCut + 1) {
            cutShown = true;
            EXPECT_GE(f.value, TrackValue(kFrameBeforeCut + 1) - 1e-3) << "the first frame past the cut";
        }
    }
    EXPECT_TRUE(blended) << "values between whole frames";
    EXPECT_TRUE(cutShown);
    // At 120 frames a second and a cutscene rate of 30: about four frames a
    // cutscene frame, and never fewer than one (a machine that cannot keep up
    // gives fewer per cutscene frame, so no more is asked).
    EXPECT_GE(frames.size(), size_t(kLastFrame)) << r.out;
    EXPECT_NE(r.out.find("[Demo] Cutscene: music \"cutscene_music\" playing\n"), std::string::npos) << r.out;
}

TEST_F(ScenesRun, OriginalKeepsTheCutsceneAtIntervalTwoAndWholeFrames) {
    const RunResult r = Run("[Video]\nFPS = 120\nVSync = false\nCutsceneFramerate = \"Original\"\n", 60);
    const std::vector<CutsceneFrame> frames = CutsceneFrames(r.out);
    ASSERT_EQ(frames.size(), size_t(kLastFrame)) << r.out;
    for (size_t i = 0; i < frames.size(); ++i) {
        const CutsceneFrame& f = frames[i];
        SCOPED_TRACE(testing::Message() << "cutscene frame " << i + 1);
        EXPECT_EQ(f.interval, 2);
        EXPECT_EQ(f.counter, long(i + 1)); // the game's own step: one a frame
        // The game's key routine alone: the value of the key at or before the
        // frame (a frame of two ticks is a whole cutscene frame; a late one
        // takes more).
        const int whole = int(std::floor(f.frame + 1e-3));
        EXPECT_NEAR(f.value, TrackValue(std::min(whole, kLastFrame)), 1e-3);
    }
    // After the cutscene the game's interval is back.
    EXPECT_NE(r.out.find("[Demo] Cutscene: ended after 60 frames, interval 1\n"), std::string::npos) << r.out;
}

TEST_F(ScenesRun, TheFadeEndsOnceWithItsDoneBitAndThePlayersAreRecordedAndMoved) {
    const RunResult r = Run("[Video]\nFPS = 120\nVSync = false\n", 60);
    // The done bit arrives once, in the frame the tween ends. Steps below 1
    // gather into whole ones, so a run that kept up reaches 0.02 plus 90
    // whole steps; a frame of a step or more is taken as the game's rule
    // takes it (its increment is trunc(d x rate), and a step that passes the
    // duration adds nothing), so a busy machine ends up to three steps short.
    const uint32_t start = std::bit_cast<uint32_t>(0.02f), rate = 1u << 19;
    EXPECT_EQ(CountOccurrences(r.out, "[Demo] Fade: done bit set at fade frame "), 1u) << r.out;
    const size_t done = r.out.find("[Demo] Fade: done bit set at fade frame ");
    const size_t ended = r.out.find("[Demo] Fade: the tween ended at fade frame ");
    ASSERT_NE(done, std::string::npos) << r.out;
    ASSERT_NE(ended, std::string::npos) << r.out;
    const std::string doneLine = r.out.substr(done, r.out.find('\n', done) + 1 - done);
    const std::string endedLine = r.out.substr(ended, r.out.find('\n', ended) + 1 - ended);
    const auto bitsIn = [](const std::string& line) {
        return uint32_t(std::stoul(line.substr(line.find("(bits 0x") + 8), nullptr, 16));
    };
    EXPECT_EQ(bitsIn(doneLine), bitsIn(endedLine)) << doneLine << endedLine;
    EXPECT_LE(bitsIn(endedLine), start + 90 * rate) << endedLine;
    EXPECT_GE(bitsIn(endedLine), start + 87 * rate) << endedLine;
    const long doneFrame = std::stol(doneLine.substr(doneLine.find("frame ") + 6));
    EXPECT_EQ(std::stol(endedLine.substr(endedLine.find("frame ") + 6)), doneFrame);
    // 120 frames a second with steps of half a 60 Hz frame: two frames a step,
    // the first starts the tween (a busy machine's longer frames need fewer).
    EXPECT_LE(doneFrame, 2 * 92);

    // The player slots: the first player in slot 0, the second in slot 1 and
    // destroyed.
    const auto hex = [](uint32_t value) {
        std::ostringstream text;
        text << std::hex << value;
        return text.str();
    };
    const std::string first = hex(demo::kPlayerObjects), second = hex(demo::kPlayerObjects + demo::kPlayerObjectSize);
    const std::string lines[] = {"[*] Player Slot 0 Struct " + first + " Ptr 0x",
                                 "[*] Player Slot 1 Struct " + second + " Ptr 0x",
                                 "[*] Player Slot 1 Destroyed " + second + "\n"};
    EXPECT_TRUE(LinesInOrder(r.out, {lines[0].c_str(), lines[1].c_str(), lines[2].c_str()}));
    // The movement runs once per 60 Hz tick: at 120 frames a second, every
    // second frame.
    const std::vector<SceneSecond> seconds = SceneSeconds(r.out);
    ASSERT_GE(seconds.size(), 4u) << r.out;
    for (const SceneSecond& s : seconds) {
        SCOPED_TRACE(testing::Message() << "game second " << s.second);
        // At most once a frame and once a tick (a busy machine's frames of
        // two ticks or more run it every frame).
        EXPECT_GT(s.runs, 0);
        EXPECT_LE(s.runs, s.frames);
        EXPECT_LE(s.runs, 61);
        if (s.frames == 120) EXPECT_NEAR(double(s.runs), 60.0, 1.0);
    }
}

TEST_F(ScenesRun, At144FramesTheMovementRunsOnTheFramesThatCompleteATick) {
    const RunResult r = Run("[Video]\nFPS = 144\nVSync = false\n", 60);
    const std::vector<SceneSecond> seconds = SceneSeconds(r.out);
    ASSERT_GE(seconds.size(), 3u) << r.out;
    for (const SceneSecond& s : seconds) {
        SCOPED_TRACE(testing::Message() << "game second " << s.second);
        // A run on each frame that completes a 60 Hz tick (2.4 frames of
        // 1/144 s; the time past a tick carries into the next), at most one a
        // frame when the machine made frames take several ticks; a run after
        // skipped calls replays them.
        EXPECT_GT(s.runs, 0);
        EXPECT_LE(s.runs, s.frames);
        EXPECT_LE(s.runs, 61);
        EXPECT_LE(s.replayed, s.runs);
        if (s.frames == 144) {
            EXPECT_NEAR(double(s.runs), 60.0, 1.0);
            // Steady frames complete each tick on the second or third frame
            // after a run; a late frame may complete one on its own.
            EXPECT_GE(2 * s.replayed, s.runs);
        }
    }
}

TEST_F(ScenesRun, TheScriptedPadsLightShowsTheCreationThenTheNormalColour) {
    const RunResult r =
        Run("[Input]\nAllowBackgroundInput = true\nVantorPowerLEDSync = true\n", 60, {"--scripted-pad"});
    // The creation's colour (kind 2) at the default brightness 0.25, then the
    // colour of no creation (the lights follow on the main thread, so the
    // game's lines and the pad's may interleave either way).
    EXPECT_TRUE(LinesInOrder(r.out, {"[Demo] Scripted pad attached\n", "[Demo] Scripted pad light: (59, 0, 0)\n",
                                     "[Demo] Scripted pad light: (6, 6, 6)\n"}));
    EXPECT_EQ(r.out.rfind("[Demo] Scripted pad light: "), r.out.rfind("[Demo] Scripted pad light: (6, 6, 6)\n"))
        << r.out;
    // The pad went only after the creation ended.
    EXPECT_TRUE(LinesInOrder(r.out, {"[Demo] Players: creating player 1\n", "[Demo] Players: the creation ended",
                                     "[Demo] Scripted pad detached\n"}));
}

TEST_F(ScenesRun, TheCutscenesMusicFollowsTheCutsceneVolumeNotTheMusicVolume) {
    const fs::path output = dir / "output.raw";
    options.env["SDL_AUDIODRIVER"] = "disk";
    options.env["SDL_DISKAUDIOFILE"] = output.string();
    constexpr double kCutsceneMusic = 1900.0, kMusic = 600.0;
    const std::vector<double> quiet = {150.0, 370.0, 1000.0, 1500.0};
    std::vector<double> all = quiet;
    all.push_back(kCutsceneMusic);
    all.push_back(kMusic);
    // Per tenth of a second (half overlapping): the cutscene's music counts
    // where it stands ten times above that stretch's loudest quiet frequency
    // (a loaded machine starves the output now and then, and the gaps spread
    // a little of everything over all frequencies); the ring plays all
    // through, so its level is its median.
    struct Heard {
        int cutsceneBlocks = 0;
        double cutsceneLoudest = 0, ring = 0;
    };
    auto run = [&](const char* audio) {
        fs::remove(output);
        const RunResult r = Run(std::string("[Audio]\nMuteOnFocusLost = false\n") + audio, 60);
        EXPECT_NE(r.out.find("[Demo] Cutscene: music stopped\n"), std::string::npos) << r.out;
        const std::vector<float> samples = Samples(ReadFileText(output));
        const size_t frames = samples.size() / 2;
        EXPECT_GE(frames, 48000u) << "a second at least";
        constexpr size_t kBlock = 4800;
        Heard heard;
        std::vector<double> ring;
        for (size_t first = 0; first + kBlock <= frames; first += kBlock / 2) {
            std::map<double, double> block = ToneLevels(samples, first, kBlock, all);
            double blockFloor = 0;
            for (double f : quiet) blockFloor = std::max(blockFloor, block[f]);
            if (block[kCutsceneMusic] > 10 * blockFloor) ++heard.cutsceneBlocks;
            heard.cutsceneLoudest = std::max(heard.cutsceneLoudest, block[kCutsceneMusic]);
            ring.push_back(block[kMusic]);
        }
        if (!ring.empty()) {
            std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
            heard.ring = ring[ring.size() / 2];
        }
        return heard;
    };
    const Heard noMusic = run("MusicVolume = 0.0\n");
    const Heard noCutscene = run("CutsceneVolume = 0.0\n");
    // The cutscene plays two seconds: forty stretches; a busy machine may
    // starve some of them.
    EXPECT_GE(noMusic.cutsceneBlocks, 10) << "the cutscene's music stays";
    EXPECT_LE(noCutscene.cutsceneBlocks, 1) << "the cutscene's music is gone";
    EXPECT_LT(noCutscene.cutsceneLoudest, noMusic.cutsceneLoudest / 20);
    EXPECT_LT(noMusic.ring, noCutscene.ring / 20) << "the music player's ring is gone";
}

// The quad that follows the cutscene's value: the screenshots taken while the
// cutscene plays, in a 640 x 480 window with validation on (Original rate:
// the value of a whole key each frame). Each one that shows the quad (in the
// band of rows 24 to 56) must show it where a key's value puts it: its left
// edge at 40 + 3.5 x value, never inside the cut's jump; once the cutscene
// ended it is gone.
TEST_F(ScenesRun, AQuadOnTheScreenFollowsTheCutscenesValue) {
    ChildOptions run = PrepareValidatedRun(
        dir, kFramesUntilClosed,
        "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\nVSync = false\n",
        {"--scenes", "--game-seconds", "60"});
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, run);
    const uint32_t orange = demo::kCutsceneQuadColour & 0xFFFFFF;
    // The quad's left edge in the band, or -1 when it does not show.
    auto quadLeft = [&](const Screenshot& shot) {
        for (int x = 0; x < shot.width; ++x)
            if (shot.height > 40 && ColoursNear(shot.At(x, 40), orange) && ColoursNear(shot.At(x + 2, 40), orange))
                return x;
        return -1;
    };
    const auto deadline = std::chrono::steady_clock::now() + ProgramRunLimit();
    std::vector<int> lefts;
    x11::WindowId window = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = game.Output();
        if (out.find("[Demo] Cutscene: ended") != std::string::npos) break;
        if (out.find("[Demo] Cutscene: started") == std::string::npos ||
            !(window = x11::FindWindowOfProcess(game.Pid()))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        const Screenshot shot = TakeScreenshot(window, dir / "frame.ppm");
        if (const int left = quadLeft(shot); left >= 0) lefts.push_back(left);
    }
    ASSERT_FALSE(lefts.empty()) << "no screenshot showed the quad\n" << game.Output();
    for (int left : lefts) {
        const double value = (left - 40) / 3.5;
        double nearest = 1e9;
        for (int frame = 0; frame <= kLastFrame; ++frame)
            nearest = std::min(nearest, std::fabs(value - TrackValue(frame)));
        EXPECT_LE(nearest, 0.3) << "left edge " << left;
    }
    // The cutscene ended: a later picture has no quad.
    while (game.Output().find("[Demo] Fade: the tween ended") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (window) {
        EXPECT_EQ(quadLeft(TakeScreenshot(window, dir / "after.ppm")), -1);
    }
    // The scenes end the demo once the fade is done; closing the window could
    // race that end, so the run is waited for.
    const ChildResult r = game.Wait(ProgramRunLimit());
    ASSERT_FALSE(r.timedOut) << "the program did not end; its stall reports:\n" << r.StallReport();
    EXPECT_NE(r.out.find("[Demo] Scenes: 60 cutscene frames"), std::string::npos) << r.out;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
}

} // namespace
