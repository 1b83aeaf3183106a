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
