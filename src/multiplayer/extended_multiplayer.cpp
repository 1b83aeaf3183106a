#include "multiplayer/extended_multiplayer.h"

#include <atomic>

#include "base/log.h"
#include "config/config.h"

void UpdateExtendedMultiplayer(X86Context&, uint8_t*) {
    if (!Config::ExtendedMultiplayer.ReadValue()) return;
    static std::atomic<bool> reported {false};
    if (!reported.exchange(true))
        LogWarning("UpdateExtendedMultiplayer",
                   "Extended multiplayer is not part of this build: the game keeps its own player count.");
}
