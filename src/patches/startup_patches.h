// The game patches' part of start-up.
#pragma once

#include <cstdint>

struct ImFont;

// Layout of the guest kernel's critical-section record (28 bytes); the
// kernel-object code owns the type and its algorithm.
struct GuestCriticalSection {
    uint8_t header[16];     // dispatcher header
    int32_t lockCount;
    int32_t recursionCount;
    uint32_t owningThread;  // guest thread-block address of the holder, 0 when free
};
static_assert(sizeof(GuestCriticalSection) == 28);

// The patches' five guest-style critical sections A to E, in host memory.
// Start-up resets them to free after the mod loader has run.
constexpr int kPatchCriticalSectionCount = 5;
extern GuestCriticalSection PatchCriticalSections[kPatchCriticalSectionCount];

// The font the pause-menu overlay draws with; stored by start-up, null while
// there is no UI.
extern ImFont* PauseOverlayFont;

// Writes the patches' fixed bytes into the loaded game image. Once, after the
// image is loaded and before its entry point runs. No patch data exists in
// this build yet.
void PatchGuestDataAtStart();

// Applies the alternative-gameplay data when the OstrelMod code is on; does
// nothing otherwise. Once, right after PatchGuestDataAtStart. No patch data
// exists in this build yet.
void ApplyAltGameplayData();
