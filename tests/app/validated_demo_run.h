// The real executable on a demo game with the program's validation switch
// on: the game folder and config.toml a run needs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/process_probe.h"

// A demo game of `frames` frames in `dir`/game (with the writer's
// `demoOptions` besides) and a config.toml whose [Video] section holds
// `video` (further sections may follow it); the options that run tarnwick
// on them with the validation switch on.
inline ChildOptions PrepareValidatedRun(const std::filesystem::path& dir, const char* frames,
                                        const std::string& video, const std::vector<std::string>& demoOptions = {}) {
    std::vector<std::string> writer = {BinPath("tw_make_demo_game"), (dir / "game").string(), "--frames", frames,
                                       "--fps", "60", "--progress", "0"};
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
