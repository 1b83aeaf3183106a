#include "base/process_exit.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "base/folders.h"
#include "os/os.h"

namespace {

std::atomic<ExitSaveSteps> gSaveSteps {nullptr};
std::atomic<bool> gEnding {false};

// Only the first caller saves; a later one (the quit event racing a
// title-screen prompt) waits for the end.
void SaveOnce() {
    if (gEnding.exchange(true)) {
        for (;;) os::SleepForNs(1'000'000'000);
    }
    if (ExitSaveSteps steps = gSaveSteps.load()) steps();
}

} // namespace

void SetExitSaveSteps(ExitSaveSteps steps) {
    gSaveSteps.store(steps);
}

void ShutdownAndExit() {
    ShutdownAndExitWithCode(0);
}

void ShutdownAndExitWithCode(int exitCode) {
    SaveOnce();
    os::QuickExit(exitCode);
}

void RestartProcess(const std::vector<std::string>& args) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) cwd.clear();
    std::filesystem::path exe = GetExecutablePath();
    SaveOnce();
    StartProcess(exe, args, cwd);
    os::QuickExit(0);
}
