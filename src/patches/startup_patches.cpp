#include "patches/startup_patches.h"

#include "patches/hud_toggle.h"

GuestCriticalSection PatchCriticalSections[kPatchCriticalSectionCount] = {};
ImFont* PauseOverlayFont = nullptr;

void PatchGuestDataAtStart() {
}

// The F8 key's listener is a static object that adds itself to the window's
// listener list, and nothing calls into its file: this reference keeps that
// file in every program that links the patches' start-up (a static library
// drops members nobody names).
[[gnu::used]] const ISDLEventListener* const kLinkedPatchListeners[] = {&TheFrontendListener};
