// A program started in the background with its standard output and error in
// files, for tests that act on it while it runs (and for plain runs that
// must not hang: a run past its time limit is killed).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// How long a test gives one run of a program before calling it hung:
// minutes, not seconds, so that a cold shader cache or a busy two-core
// machine only makes a run slower. What a hung run was blocked in is in its
// own stall report ("The render thread has completed no frame ..."), which
// ChildResult::StallReport picks out for the failure message.
constexpr std::chrono::minutes kProgramRunLimit {5};
// What all the runs and waits of one test get together, counted from the
// test's first ProgramRunLimit: less than CTest's limit per test
// (scripts/test.sh gives 600 s), so that a test that starts the program
// several times still fails with the program's stall reports rather than
// being killed by CTest without them.
constexpr std::chrono::seconds kTestProgramBudget {540};

// The time to give the next run of a program, or the next wait for one:
// kProgramRunLimit, or what is left of the current test's kTestProgramBudget
// when that is less (never below zero). Test thread.
std::chrono::milliseconds ProgramRunLimit();

// The update address every child gets unless its options name another: a
// loopback port nothing listens on (the check fails at once, quietly).
constexpr const char* kClosedUpdateUrl = "https://127.0.0.1:1";

struct ChildOptions {
    std::filesystem::path cwd;              // working folder; also holds .stdout and .stderr
    std::map<std::string, std::string> env; // set in the child
    std::vector<std::string> unset;         // removed in the child
    uint64_t addressSpaceLimit = 0;         // RLIMIT_AS when non-zero
};

struct ChildResult {
    int exitCode = -1; // 128 + signal when a signal ended it
    std::string out;
    std::string err;
    bool timedOut = false; // killed at the time limit

    // The program's stall reports in its standard output, or "" when it
    // logged none: why a killed run was slow, or where it hung.
    std::string StallReport() const;
};

class ChildProcess {
public:
    // Starts argv[0] (a path) with `argv`.
    ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options);
    // Kills and reaps a child that is still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // What the child has written to standard output so far.
    std::string Output() const;

    // Waits until the child ends, killing it after `limit`.
    ChildResult Wait(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    std::filesystem::path outFile_, errFile_;
};
