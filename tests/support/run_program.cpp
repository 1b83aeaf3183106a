/*
 * Starts child programs with their output going into pipes, then collects that output and their
 * exit codes. StartProgram forks, prepares the child and hands back its pid, pipe ends and
 * deadline. FinishPrograms loops over all of them, reaping, draining and enforcing deadlines,
 * until no process or pipe is left. Reading goes on while programs run, because a child blocks
 * once its pipe is full.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Reads what is there without blocking; closes `fd` (and sets it to -1) at
// its end.
void Drain(int& fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // Reached at end of file (n is 0) or on any other read error.
        close(fd);
        fd = -1;
        return;
    }
}

// A program killed by SIGKILL (9) gives 128 + 9 = 137.
int ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

RunningProgram StartProgram(const std::vector<std::string>& argv, const RunOptions& o) {
    RunningProgram program;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return program;
    }
    // Closed before the fork so the child inherits no reading end either; its writes to standard
    // output then fail as on a broken pipe.
    if (o.closedOutput) {
        close(out[0]);
        out[0] = -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // The copies made by dup2 lose close-on-exec, while the original pipe ends vanish at
        // execv.
        if (dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0) _exit(126);
        if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
        // Unset comes first, so a name in both lists ends up set.
        for (const auto& name : o.unset) unsetenv(name.c_str());
        for (const auto& [k, v] : o.env) setenv(k.c_str(), v.c_str(), 1);
        if (o.addressSpaceLimit) {
            rlimit limit {o.addressSpaceLimit, o.addressSpaceLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (o.fileSizeLimit) {
            rlimit limit {o.fileSizeLimit, o.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // As a shell starts a program: the signals the test runner may have
        // changed are back at their defaults.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        std::vector<std::string> copy = argv;
        std::vector<char*> args;
        for (auto& a : copy) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid); // also here, so a timeout finds the group even before the child ran
    // While the parent held a writing end, Drain would never see end of file.
    close(out[1]);
    close(err[1]);
    if (out[0] >= 0) fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    program.pid = pid;
    program.group = pid;
    program.outFd = out[0];
    program.errFd = err[0];
    program.deadline = std::chrono::steady_clock::now() + o.timeout;
    return program;
}

std::vector<RunResult> FinishPrograms(std::vector<RunningProgram>& programs) {
    for (;;) {
        std::vector<pollfd> fds;
        bool running = false;
        const auto now = std::chrono::steady_clock::now();
        for (RunningProgram& p : programs) {
            if (p.pid > 0) {
                int status = 0;
                // The pid is cleared once reaped, but the group stays, so a timeout can still kill
                // what the program left behind.
                if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
                    p.result.exitCode = ExitCode(status);
                    p.pid = -1;
                }
            }
            const bool open = p.outFd >= 0 || p.errFd >= 0;
            // An open pipe counts too: a descendant may hold it after the program itself has
            // ended.
            if ((p.pid > 0 || open) && now > p.deadline) {
                ADD_FAILURE() << "the program did not end in time";
                if (p.group > 0) kill(-p.group, SIGKILL);
                if (p.pid > 0) {
                    int status = 0;
                    waitpid(p.pid, &status, 0);
                    p.result.exitCode = ExitCode(status);
                    p.pid = -1;
                }
                for (int* fd : {&p.outFd, &p.errFd}) {
                    if (*fd >= 0) Drain(*fd, fd == &p.outFd ? p.result.out : p.result.err);
                    // Still open if a process outside the killed group holds the writing end.
                    if (*fd >= 0) close(*fd);
                    *fd = -1;
                }
                continue;
            }
            running = running || p.pid > 0 || open;
            if (p.outFd >= 0) fds.push_back({p.outFd, POLLIN, 0});
            if (p.errFd >= 0) fds.push_back({p.errFd, POLLIN, 0});
        }
        if (!running) break;
        // Waits at most 20 ms, since a child's exit alone does not wake poll; with no pipes left
        // this is just a pause.
        poll(fds.data(), fds.size(), 20);
        for (RunningProgram& p : programs) {
            if (p.outFd >= 0) Drain(p.outFd, p.result.out);
            if (p.errFd >= 0) Drain(p.errFd, p.result.err);
        }
    }
    std::vector<RunResult> results;
    for (RunningProgram& p : programs) results.push_back(std::move(p.result));
    return results;
}

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    std::vector<RunningProgram> programs;
    programs.push_back(StartProgram(argv, options));
    return FinishPrograms(programs).front();
}
