/*
 * Defines the shared title menu and HUD state, and shows the HUD by writing guest memory before it
 * clears the host's hidden flag.
 */
#include "ui/game_patch_state.h"

#include "runtime/guest_memory.h"

uint32_t TitleMenuOwner = 0;
bool TitleOptionsOpened = false;
uint32_t TitleMenuField = 0;
std::atomic<uint32_t> SavedHudDisplayWord {0};
std::atomic<bool> HudHiddenByHost {false};

void ShowGameHud(uint8_t* base) {
    GuestStore<uint16_t>(base, kGuestHudDisplayWord,
                         static_cast<uint16_t>(SavedHudDisplayWord.load(std::memory_order_relaxed)));
    GuestStore<uint8_t>(base, kGuestHudShownByte, 1);
    HudHiddenByHost.store(false, std::memory_order_relaxed);
}
