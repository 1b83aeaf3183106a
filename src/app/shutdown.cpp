#include "app/shutdown.h"

#include "base/process_state.h"
#include "config/config.h"
#include "gpu/timer_resolution.h"
#include "gpu/translate/pipeline_cache.h"
#include "runtime/game_image.h"
#include "services/discord_presence.h"

namespace {

void SaveAndRelease() {
    StopDiscordPresence();
    PipelineCache::Save();
    ProcessExiting.exchange(true);
    Config::Save();
    RestoreTimerResolution();
    FreeGuestTlsDirectory();
}

} // namespace

void InstallExitSaveSteps() {
    SetExitSaveSteps(&SaveAndRelease);
}
