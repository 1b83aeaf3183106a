// The real executable on a demo game with the program's validation switch
// on: the game folder and config.toml a run needs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/process_probe.h"

// A demo game of `frames` frames in `dir`/game and a config.toml whose
// [Video] section holds `video`; the options that run tarnwick on them with
// the validation switch on.
inline ChildOptions PrepareValidatedRun(const std::filesystem::path& dir, const char* frames,
                                        const std::string& video) {
    ProbeResult made = RunOnPipe(
        {BinPath("tw_make_demo_game"), (dir / "game").string(), "--frames", frames, "--fps", "60", "--progress", "0"});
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

// Waits (at most `limit`) until the demo says it draws its frames, then
// `settle` more, so the screen holds one of them.
inline void WaitUntilTheDemoDraws(ChildProcess& game, std::chrono::seconds limit, std::chrono::milliseconds settle) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (game.Output().find("[Demo] Drawing its textures every frame") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(settle);
}
