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

#include "support/child_process.h"
#include "support/eventually.h"
#include "support/xdotool.h"

// Holds `key` down until `done` holds (polled as WaitFor does, for up to
// `limit`), then lets it go: a press the program cannot miss however slowly
// it draws. True when `done` held.
inline bool HoldKeyUntil(const std::string& key, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    Xdotool({"keydown", key});
    const bool seen = WaitFor(done, limit);
    Xdotool({"keyup", key});
    return seen;
}

// Holds `key` down until `game` logs `line` (after what it had logged
// before), then lets it go and, unless `last`, waits until the demo has read
// the release on port 1, so that the next hold is a new press.
inline void HoldKeyUntilLogged(ChildProcess& game, const std::string& key, const std::string& line, bool last = false) {
    const auto logged = [&](const std::string& what, size_t from) {
        return WaitFor([&] { return game.Output().find(what, from) != std::string::npos; }, ProgramRunLimit());
    };
    const size_t before = game.Output().size();
    Xdotool({"keydown", key});
    const bool seen = logged(line, before);
    const size_t held = game.Output().size();
    Xdotool({"keyup", key});
    EXPECT_TRUE(seen) << key << " never gave " << line << "\n" << game.Output();
    if (last) return;
    EXPECT_TRUE(logged("[Demo] Port 1 packet", held)) << "the release of " << key << " was not read";
}
