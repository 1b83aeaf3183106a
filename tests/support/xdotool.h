// Runs xdotool as a player's keyboard and window manager would act, within
// a time limit (its --sync waits for ever on a window that never answers);
// a failed run fails the test with xdotool's output.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process_probe.h"

inline void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/timeout", "10", "/usr/bin/xdotool"});
    ProbeResult r = RunOnPipe(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
