#include "multiplayer/extended_multiplayer.h"

#include <atomic>

#include "base/log.h"
#include "config/config.h"
#include "patches/player_slot_hooks.h"

void UpdateExtendedMultiplayer(X86Context&, uint8_t*) {
    if (!Config::ExtendedMultiplayer.ReadValue()) return;
    static std::atomic<bool> reported {false};
    if (!reported.exchange(true))
        LogWarning("UpdateExtendedMultiplayer",
                   "The per-frame work of extended multiplayer (respawn, per-player repeats) is not part of this "
                   "build: players 3 and 4 get viewports, records and their HUD only.");
}

uint32_t MpTakeSpawnedObject(uint32_t) {
    return 0;
}

void InstallExtendedMultiplayer() {
    SetSpawnedObjectSource(&MpTakeSpawnedObject);
}
