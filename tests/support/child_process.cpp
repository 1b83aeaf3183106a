#include "support/child_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/file_text.h"

std::chrono::milliseconds ProgramRunLimit() {
    using namespace std::chrono;
    static std::mutex mutex;
    static const testing::TestInfo* test = nullptr;
    static steady_clock::time_point start;
    std::lock_guard lock(mutex);
    const steady_clock::time_point now = steady_clock::now();
    const testing::TestInfo* current = testing::UnitTest::GetInstance()->current_test_info();
    if (current != test) {
        test = current;
        start = now;
    }
    const auto left = duration_cast<milliseconds>(start + kTestProgramBudget - now);
    return std::clamp(left, milliseconds::zero(), duration_cast<milliseconds>(kProgramRunLimit));
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& o)
    : outFile_(o.cwd / ".stdout"), errFile_(o.cwd / ".stderr") {
    // Emptied before the child starts: a test that starts the program again
    // in the same folder must not read the last run's output as this one's.
    std::ofstream(outFile_, std::ios::trunc).flush();
    std::ofstream(errFile_, std::ios::trunc).flush();
    pid_ = fork();
    if (pid_ != 0) return;
    if (chdir(o.cwd.c_str()) != 0) _exit(126);
    FILE* out = std::freopen(outFile_.c_str(), "w", stdout);
    FILE* err = std::freopen(errFile_.c_str(), "w", stderr);
    if (!out || !err) _exit(126);
    // No run in the suite reaches outside the machine or a real chat
    // application: the update check goes to a closed loopback port and the
    // presence looks for its socket in a private folder. A test's own
    // values (o.env) come after these and win.
    // (A working folder the test made read-only, or one whose path leaves no
    // room for a socket name within a socket address's 108 bytes, gets one
    // in /tmp.)
    std::string runtime = (o.cwd / ".runtime").string();
    if (runtime.size() > 90 || (mkdir(runtime.c_str(), 0700) != 0 && errno != EEXIST)) {
        char pattern[] = "/tmp/tw-child-runtime-XXXXXX";
        runtime = mkdtemp(pattern) ? pattern : "/nonexistent";
    }
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("TMPDIR", runtime.c_str(), 1);
    setenv("TARNWICK_UPDATE_URL", kClosedUpdateUrl, 1);
    for (const auto& name : o.unset) unsetenv(name.c_str());
    for (const auto& [k, v] : o.env) setenv(k.c_str(), v.c_str(), 1);
    if (o.addressSpaceLimit) {
        rlimit limit {o.addressSpaceLimit, o.addressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::string ChildResult::StallReport() const {
    constexpr const char* kStall = "The render thread has completed no frame for ";
    std::string report;
    for (size_t at = out.find(kStall); at != std::string::npos; at = out.find(kStall, at + 1)) {
        const size_t begin = out.rfind('\n', at);
        const size_t end = out.find('\n', at);
        report += out.substr(begin == std::string::npos ? 0 : begin + 1,
                             end == std::string::npos ? std::string::npos
                                                      : end - (begin == std::string::npos ? 0 : begin + 1));
        report += '\n';
    }
    return report;
}

std::string ChildProcess::Output() const {
    return ReadFileText(outFile_);
}

ChildResult ChildProcess::Wait(std::chrono::milliseconds limit) {
    ChildResult r;
    if (pid_ <= 0) return r;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFileText(outFile_);
    r.err = ReadFileText(errFile_);
    return r;
}
