#include "app/shutdown.h"

#include <atomic>
#include <filesystem>

#include "app/folders.h"
#include "app/process_state.h"
#include "config/config.h"
#include "gpu/timer_resolution.h"
#include "gpu/translate/pipeline_cache.h"
#include "os/os.h"
#include "runtime/game_image.h"
#include "services/discord_presence.h"

namespace {

std::atomic<bool> gEnding {false};

// Steps 1 to 6 of the orderly end. Only the first caller runs them; a later
// one (the quit event racing a title-screen prompt) waits for the end.
void SaveAndRelease() {
    if (gEnding.exchange(true)) {
        for (;;) os::SleepForNs(1'000'000'000);
    }
    StopDiscordPresence();
    PipelineCache::Save();
    ProcessExiting.exchange(true);
    Config::Save();
    RestoreTimerResolution();
    FreeGuestTlsDirectory();
}

} // namespace

void ShutdownAndExit() {
    SaveAndRelease();
    os::QuickExit(0);
}

void RestartProcess(const std::vector<std::string>& args) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) cwd.clear();
    std::filesystem::path exe = GetExecutablePath();
    SaveAndRelease();
    StartProcess(exe, args, cwd);
    os::QuickExit(0);
}
