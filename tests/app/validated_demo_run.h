// The real executable on a demo game with the program's validation switch
// on: the game folder and config.toml a run needs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "guest/demo_drawing.h"
#include "support/child_process.h"
#include "support/process_probe.h"
#include "support/screenshot.h"
#include "support/x11_client.h"

// A demo game of `frames` frames in `dir`/game (with the writer's
// `demoOptions` besides) and a config.toml whose [Video] section holds
// `video` (further sections may follow it); the options that run tarnwick
// on them with the validation switch on.
inline ChildOptions PrepareValidatedRun(const std::filesystem::path& dir, const char* frames, const std::string& video,
                                        const std::vector<std::string>& demoOptions = {}) {
    std::vector<std::string> writer = {
        BinPath("tw_make_demo_game"), (dir / "game").string(), "--frames", frames, "--fps", "60", "--progress", "0"};
    writer.insert(writer.end(), demoOptions.begin(), demoOptions.end());
    ProbeResult made = RunOnPipe(writer);
    EXPECT_EQ(made.exitCode, 0) << made.output;
    std::filesystem::create_directories(dir / "data" / "Tarnwick");
    std::ofstream(dir / "data" / "Tarnwick" / "config.toml") << "[Video]\n" << video;
    ChildOptions options;
    options.cwd = dir;
    options.env = {{"TARNWICK_NO_MESSAGE_BOXES", "1"},
                   {"TARNWICK_GPU_VALIDATION", "1"},
                   {"XDG_DATA_HOME", (dir / "data").string()}};
    return options;
}

// Waits for a validated run to end (ProgramRunLimit() at most) and checks
// that it ended with 0 and that the validation layer said nothing; a run that
// did not end fails with its stall reports.
inline ChildResult FinishValidatedRun(ChildProcess& game) {
    ChildResult r = game.Wait(ProgramRunLimit());
    if (r.timedOut) ADD_FAILURE() << "the program did not end; its stall reports:\n" << r.StallReport();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    return r;
}

// Frames for a demo that a test ends itself by closing its window
// (CloseAndWait) once it has seen what it needs: more than any test waits
// for, so the demo draws until then, however slow the machine.
inline constexpr const char* kFramesUntilClosed = "100000";

// Waits (up to `timeout`) until the game has written `line` and its window
// exists, and takes a screenshot of the window into `file`; what the window
// shows may still be an earlier frame (SteadyScreenshot waits for a drawn
// one). Empty (0 x 0) when the window was not found (a test failure is
// recorded then).
inline Screenshot ScreenshotOnceLogged(ChildProcess& game, const std::string& line, const std::filesystem::path& file,
                                       std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    x11::WindowId window = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (game.Output().find(line) != std::string::npos && (window = x11::FindWindowOfProcess(game.Pid())) != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(window, 0u) << game.Output();
    if (window == 0) return {};
    return TakeScreenshot(window, file);
}

// Asks the game's window to close, as the player's close button does (the
// program then ends as it does at the game's own end, saving what it keeps),
// and waits for the run to end.
inline ChildResult CloseAndWait(ChildProcess& game) {
    const x11::WindowId window = x11::FindWindowOfProcess(game.Pid());
    EXPECT_NE(window, 0u) << game.Output();
    if (window) {
        EXPECT_TRUE(x11::SendCloseRequest(window));
    }
    ChildResult result = game.Wait(ProgramRunLimit());
    if (result.timedOut) ADD_FAILURE() << "the program did not end; its stall reports:\n" << result.StallReport();
    return result;
}

// Screenshots of `window` into `file`, 250 ms apart, from `first` on until
// two in a row agree with the clear colour in the corner (every frame of the
// demo shows the same picture; a frame still being drawn or built is never
// the answer), while the window lasts (ProgramRunLimit() at most); the last
// one taken.
inline Screenshot SteadyScreenshot(x11::WindowId window, const std::filesystem::path& file, Screenshot first) {
    Screenshot shot = std::move(first);
    const auto deadline = std::chrono::steady_clock::now() + ProgramRunLimit();
    while (window && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        Screenshot next = TakeScreenshot(window, file);
        if (next.width == 0) break; // the window is gone: the run ended
        const bool steady = next.width == shot.width && next.rgb == shot.rgb && next.width > 5 &&
                            next.At(5, 5) == (demo::kClearColour & 0xFFFFFF);
        shot = std::move(next);
        if (steady) break;
    }
    return shot;
}

// One run of tarnwick on a demo in `dir` in a 640 x 480 window at (0, 0)
// with the validation switch on: the window's screenshot once `line` is
// logged (ScreenshotOnceLogged) and the picture is steady (the render thread
// may still be building the frame's pipelines when the game thread logs),
// then the window closed, and the run's result.
struct ShotRun {
    ChildResult result;
    Screenshot shot;
};
inline ShotRun RunDemoForScreenshot(const std::filesystem::path& dir, const std::string& line) {
    ChildOptions options =
        PrepareValidatedRun(dir, kFramesUntilClosed,
                            "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = 640\nWindowHeight = 480\n");
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, options);
    ShotRun run;
    run.shot = ScreenshotOnceLogged(game, line, dir / "frame.ppm", ProgramRunLimit());
    if (run.shot.width) run.shot = SteadyScreenshot(x11::FindWindowOfProcess(game.Pid()), dir / "frame.ppm", run.shot);
    run.result = CloseAndWait(game);
    return run;
}

// Whether two 0xRRGGBB colours lie within 2 of each other in every channel
// (the tiles' tolerance against their CPU models).
inline bool ColoursNear(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    }
    return true;
}

// The shaders that a run's log names in "CreateShader: VS|PS<line><hash>"
// lines ("VS <hash>" or "PS <hash>") and how many lines each has.
inline std::map<std::string, size_t> ShaderLineCounts(const std::string& log, std::string_view line) {
    constexpr std::string_view kPrefix = "CreateShader: ";
    constexpr size_t kKindLetters = 2, kHashDigits = 16;
    std::map<std::string, size_t> counts;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        if (at < kPrefix.size() + kKindLetters || log.size() < at + line.size() + kHashDigits) continue;
        const std::string kind = log.substr(at - kKindLetters, kKindLetters);
        ++counts[kind + " " + log.substr(at + line.size(), kHashDigits)];
    }
    return counts;
}

// The shaders a run's log says it compiled at run time, and how many
// "RUNTIME compilation" lines each has.
inline std::map<std::string, size_t> RuntimeCompilations(const std::string& log) {
    return ShaderLineCounts(log, " RUNTIME compilation hash=");
}
