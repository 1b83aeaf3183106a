// The exit routines, watched from outside through tw_exit_probe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/child_process.h"
#include "support/eventually.h"
#include "support/process_probe.h"

namespace fs = std::filesystem;

// The exit routines save the configuration: keep it out of the user's folder.
class ExitRoutines : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tw_exit_" + std::to_string(getpid()));
        fs::create_directories(dir);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(ExitRoutines, ShutdownFromAnotherThreadSkipsStaticDestructors) {
    ProbeResult r = RunOnPipe({BinPath("tw_exit_probe"), "shutdown-from-thread"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "ending");
    EXPECT_TRUE(fs::exists(dir / "data" / "Tarnwick" / "config.toml"));
}

TEST_F(ExitRoutines, TwoThreadsEndingAtOnceEndOnce) {
    for (int i = 0; i < 20; ++i) {
        ProbeResult r = RunOnPipe({BinPath("tw_exit_probe"), "shutdown-twice"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
}

TEST_F(ExitRoutines, RestartSavesThenStartsTheExecutableWithTheArgumentsInTheSameFolder) {
    fs::path marker = dir / "child.txt";
    fs::path cwd = fs::current_path();
    fs::current_path(dir);
    ProbeResult r = RunOnPipe({BinPath("tw_exit_probe"), "restart", marker.string()});
    fs::current_path(cwd);
    EXPECT_EQ(r.exitCode, 0) << r.output;

    // The new instance writes the marker once it runs: a busy machine may
    // take a while to start it.
    WaitFor([&] { return fs::exists(marker); }, ProgramRunLimit());
    std::ifstream in(marker);
    std::string folder, first, second, lastChecked;
    std::getline(in, folder);
    std::getline(in, first);
    std::getline(in, second);
    std::getline(in, lastChecked);
    EXPECT_EQ(fs::path(folder), dir);
    EXPECT_EQ(first, "child");
    EXPECT_EQ(second, marker.string());
    // The new instance read the configuration the old one saved.
    EXPECT_EQ(lastChecked, "12345");
}
