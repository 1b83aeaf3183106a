// Typing into the real executable's window from outside, as a player does:
// xdotool against the window on the test's X server, and a bounded wait for
// what the program shows or logs in answer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process_probe.h"

// Polls `done` every 20 ms for up to `limit`; true as soon as it holds.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Runs xdotool with `args` (at most 10 s: its --sync waits for ever on a
// window that never answers); a failure fails the test.
inline void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/timeout", "10", "/usr/bin/xdotool"});
    ProbeResult r = RunOnPipe(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Holds `key` down until `done` holds (polled as WaitFor does, for up to
// `limit`), then lets it go: a press the program cannot miss however slowly
// it draws. True when `done` held.
inline bool HoldKeyUntil(const std::string& key, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    Xdotool({"keydown", key});
    const bool seen = WaitFor(done, limit);
    Xdotool({"keyup", key});
    return seen;
}
