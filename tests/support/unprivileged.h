// Running part of a test as an ordinary user. The tests run as root in CI,
// and root reads and writes files whatever their permissions, so a check
// that a file the player cannot read is handled needs a process without
// those rights: a forked child that gives them up.
#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace unprivileged {

// The user the child becomes ("nobody" on Debian).
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

// Whether this process is root, so `Run` forks a child that gives root up.
inline bool RunningAsRoot() {
    return geteuid() == 0;
}

// Hands `path` and everything below it to the user `Run` runs as (nothing to
// do when the tests do not run as root).
inline void GiveAway(const std::filesystem::path& path) {
    if (!RunningAsRoot()) return;
    std::error_code ec;
    if (lchown(path.c_str(), kUser, kGroup) != 0) ADD_FAILURE() << "lchown " << path;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
        if (lchown(entry.path().c_str(), kUser, kGroup) != 0) ADD_FAILURE() << "lchown " << entry.path();
}

// Runs `body` without root's rights: in this process when it is not root,
// else in a forked child that has given root up (its failures are reported
// there and fail the test through its exit code).
template <typename Body>
void Run(Body&& body) {
    if (!RunningAsRoot()) {
        body();
        return;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kGroup) != 0 || setuid(kUser) != 0) _exit(125);
        body();
        fflush(nullptr);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged part ended with signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 125) << "cannot become an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged part failed (its messages are above)";
}

} // namespace unprivileged
