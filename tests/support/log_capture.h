// Capturing what the console log writes, for tests that check log lines.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/log.h"

// Runs `action` with the console log on and standard output captured, and
// returns what was written. The log's console state is restored afterwards.
template <typename Action>
std::string CaptureLog(Action&& action) {
    const bool attached = ConsoleAttached.exchange(true);
    testing::internal::CaptureStdout();
    action();
    std::string out = testing::internal::GetCapturedStdout();
    ConsoleAttached = attached;
    return out;
}
