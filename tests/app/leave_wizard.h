// Runs the real executable up to its installer wizard's first page and
// leaves the wizard as a player closing the window twice does (the first
// close starts the fade, the second ends it at once), for tests of runs
// that find no game.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_game_fixture.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/x11_client.h"

inline RunResult RunLeavingTheWizard(const std::vector<std::string>& argv, const RunOptions& options) {
    ChildProcess run(argv, options);
    x11::WindowId window = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            return run.Output().find("[InstallerWizard] Showing page 0 (SelectLanguage)") != std::string::npos &&
                   (window = x11::FindWindowOfProcess(run.Pid())) != 0;
        },
        kProgramRunLimit))
        << "the wizard did not show its first page\n"
        << run.Output();
    EXPECT_TRUE(x11::SendCloseRequest(window));
    EXPECT_TRUE(x11::SendCloseRequest(window));
    RunResult r = run.Wait(kProgramRunLimit);
    if (r.timedOut) ADD_FAILURE() << "the program did not end; its stall reports:\n" << r.StallReport();
    return r;
}
