#include "patches/startup_patches.h"

#include "base/log.h"
#include "config/config.h"

GuestCriticalSection PatchCriticalSections[kPatchCriticalSectionCount] = {};
ImFont* PauseOverlayFont = nullptr;

void PatchGuestDataAtStart() {
}

void ApplyAltGameplayData() {
    if (!Config::OstrelMod.Value) return;
    LogWarning("ApplyAltGameplayData",
               "The alternative gameplay data is not part of this build: the game keeps its own.");
}
