#include "support/process_probe.h"

#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> v;
    for (auto& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; // EOF, or EIO once the pty's other side is closed
    }
    return out;
}

int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

ProbeResult RunOnPipe(const std::vector<std::string>& argvIn) {
    std::vector<std::string> args = argvIn;
    int fds[2];
    if (pipe(fds) != 0) return {};
    // Spawned, not forked: a test process holding a Vulkan device has much
    // memory mapped, and a fork copies its page tables on every run (tests
    // validate every shader they make with spirv-val this way).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    auto v = Argv(args);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, v[0], &actions, nullptr, v.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    ProbeResult r;
    if (spawned != 0) {
        close(fds[0]);
        r.exitCode = 127; // as a shell reports a program it cannot run
        return r;
    }
    r.output = ReadAll(fds[0]);
    close(fds[0]);
    r.exitCode = Reap(pid);
    return r;
}

ProbeResult RunOnPty(const std::vector<std::string>& argvIn) {
    std::vector<std::string> args = argvIn;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        auto v = Argv(args);
        execv(v[0], v.data());
        _exit(127);
    }
    ProbeResult r;
    if (pid < 0) return r;
    r.output = ReadAll(master);
    close(master);
    r.exitCode = Reap(pid);
    return r;
}

std::string BinPath(const char* name) {
    return std::string(TW_TEST_BINARY_DIR) + "/bin/" + name;
}
