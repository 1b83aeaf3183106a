#include "patches/startup_patches.h"

GuestCriticalSection PatchCriticalSections[kPatchCriticalSectionCount] = {};
ImFont* PauseOverlayFont = nullptr;

void PatchGuestDataAtStart() {
}
