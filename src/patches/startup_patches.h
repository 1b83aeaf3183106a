// The game patches' part of start-up.
#pragma once

#include <cstdint>

#include "kernel/guest_critical_section.h"

struct ImFont;

// The patches' five guest-style critical sections A to E, in host memory.
// Start-up resets them to free after the mod loader has run.
constexpr int kPatchCriticalSectionCount = 5;
extern GuestCriticalSection PatchCriticalSections[kPatchCriticalSectionCount];

// The font the pause-menu overlay draws with; stored by start-up, null while
// there is no UI.
extern ImFont* PauseOverlayFont;

// Writes the patches' fixed bytes into the loaded game image (GuestMemoryBase):
// 'K' at two addresses, 'c' at 47, "csd" at one, 'X' and 'p' at one each.
// Once, on the main thread, after the image is loaded and before its entry
// point runs.
void PatchGuestDataAtStart();

// Applies the alternative-gameplay data when the OstrelMod code is on; does
// nothing otherwise. Once, right after PatchGuestDataAtStart. No patch data
// exists in this build yet: with the code on, the call says so in the log.
void ApplyAltGameplayData();
