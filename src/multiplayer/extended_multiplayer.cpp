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
                   "Extended multiplayer is not part of this build: the game keeps its own player count.");
}

uint32_t MpTakeSpawnedObject(uint32_t) {
    return 0;
}

void InstallExtendedMultiplayer() {
    SetSpawnedObjectSource(&MpTakeSpawnedObject);
}
