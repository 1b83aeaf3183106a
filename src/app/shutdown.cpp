#include "app/shutdown.h"

#include "audio/media_playback.h"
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
    // After the exiting flag (the mixer asks no more and no new poll thread
    // starts) and after the settings are safe: a bus that has stopped
    // answering can hold the thread up to its deadlines, never the saves.
    StopMediaPollThread();
    RestoreTimerResolution();
    FreeGuestTlsDirectory();
}

} // namespace

void InstallExitSaveSteps() {
    SetExitSaveSteps(&SaveAndRelease);
}
