// Running a program under test the way a player starts it: in a folder of
// its own, with its environment and limits chosen by the test, standard
// output and error captured separately. Several may run at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct RunOptions {
    std::filesystem::path cwd;
    std::map<std::string, std::string> env; // set in the child
    std::vector<std::string> unset;         // removed in the child
    uint64_t addressSpaceLimit = 0;         // RLIMIT_AS when not 0
    uint64_t fileSizeLimit = 0;             // RLIMIT_FSIZE when not 0 (SIGXFSZ as a shell leaves it: default)
    bool closedOutput = false;              // standard output is a pipe whose reading end is already closed
    // A run (with everything it started) that has not ended by then is
    // killed and the test fails: a blocking message box, or a hang, would
    // otherwise stop the suite.
    std::chrono::seconds timeout {30};
};

struct RunResult {
    int exitCode = -1; // 128 + the signal when a signal ended it
    std::string out;
    std::string err;
};

// A started program: its process (the leader of a process group of its own,
// so whatever it starts is ended with it on a timeout) and the reading ends
// of its output pipes.
struct RunningProgram {
    pid_t pid = -1;   // until it is reaped
    pid_t group = -1; // its process group

    int outFd = -1;
    int errFd = -1;
    std::chrono::steady_clock::time_point deadline;
    RunResult result;
};

// Starts argv[0] (a path) with `argv`.
RunningProgram StartProgram(const std::vector<std::string>& argv, const RunOptions& options);

// Waits until every program has ended and its output pipes are closed by
// everything holding them (so a program it restarted has ended too), reading
// all of them meanwhile; returns their results in order.
std::vector<RunResult> FinishPrograms(std::vector<RunningProgram>& programs);

// StartProgram, then FinishPrograms.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options);
