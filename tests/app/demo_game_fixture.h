// The fixture of the tests that run the real tarnwick executable on a game
// folder written by the demo writer: a fresh folder per test (the working
// folder of the runs, with the user folder under its "data"), message boxes
// sent to standard error, SDL's dummy sound output.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/child_process.h"
#include "support/process_probe.h"

using RunResult = ChildResult;
using RunOptions = ChildOptions;

// Runs `argv` with stdout and stderr in files in the options' folder; a run
// that does not end within ProgramRunLimit() is killed (a blocking message
// box, or a hang, would otherwise stop the suite) and fails the test with
// its stall report.
inline RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& o) {
    RunResult r = ChildProcess(argv, o).Wait(ProgramRunLimit());
    if (r.timedOut) ADD_FAILURE() << "the program did not end; its stall reports:\n" << r.StallReport();
    return r;
}

class DemoGameTest : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "_" + test->name();
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        dir = std::filesystem::temp_directory_path() / ("tw_startup_" + std::to_string(getpid()) + "_" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data");
        options.cwd = dir;
        options.env = {{"TARNWICK_NO_MESSAGE_BOXES", "1"},
                       {"XDG_DATA_HOME", (dir / "data").string()},
                       {"SDL_AUDIODRIVER", "dummy"}}; // the demo opens the sound output
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Writes the demo game into `folder` with the writer's `args`.
    void MakeDemo(const std::filesystem::path& folder, std::vector<std::string> args) {
        std::vector<std::string> argv = {BinPath("tw_make_demo_game"), folder.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        ProbeResult r = RunOnPipe(argv);
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    // Runs tarnwick with `args` and the test's options.
    RunResult Tarnwick(std::vector<std::string> args) {
        args.insert(args.begin(), BinPath("tarnwick"));
        return RunProgram(args, options);
    }
    std::filesystem::path UserFolder() const { return dir / "data" / "Tarnwick"; }
    // Writes the demo for `gameSeconds` of game time and runs it with `FPS`
    // = `fps` and `VSync` off; checks it ended well and returns its output.
    std::string RunForGameSeconds(int gameSeconds, int fps) {
        MakeDemo(dir / "game", {"--frames", "1000000", "--game-seconds", std::to_string(gameSeconds), "--fps", "60",
                                "--progress", "0"});
        std::filesystem::create_directories(UserFolder());
        std::ofstream(UserFolder() / "config.toml") << "[Video]\nFPS = " << fps << "\nVSync = false\n";
        RunResult r = Tarnwick({"--use-cwd"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[Demo] Finished after "), std::string::npos) << r.out;
        return r.out;
    }

    std::filesystem::path dir;
    RunOptions options;
};
