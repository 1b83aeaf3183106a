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

// Writes the alternative-gameplay data into the loaded game image when
// OstrelMod is on (five 16-byte blocks with a word each copied, 23 f32 and
// 32 u32 tuning values); does nothing otherwise. Once, right after
// PatchGuestDataAtStart, before the entry point runs (patches/alt_gameplay.cpp).
void ApplyAltGameplayData();
