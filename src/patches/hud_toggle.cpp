/*
 * Turns the F8 key into a toggle that writes the HUD state straight into guest memory, with one
 * atomic latch making a held key count as a single press.
 */
#include "patches/hud_toggle.h"

#include <SDL2/SDL_events.h>

#include "runtime/guest_memory.h"
#include "ui/game_patch_state.h"
#include "ui/options_menu.h"

FrontendListener TheFrontendListener __attribute__((init_priority(kFrontendListenerPriority)));

bool FrontendListener::OnSDLEvent(SDL_Event* event) {
    if (OptionsMenuVisible.load(std::memory_order_relaxed)) return false;
    if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP) return false;
    if (event->key.keysym.sym != kHudToggleKey) return false;
    if (event->type == SDL_KEYUP) {
        armed.store(false, std::memory_order_relaxed);
        return false;
    }
    uint8_t* base = GuestMemoryBase;
    if (armed.load(std::memory_order_relaxed) || base == nullptr) return false;
    // Taken before the stores, this is the state the key press ends, so the stores below write its
    // opposite and HudHiddenByHost can take it as it is.
    const bool shown = GuestLoad<uint8_t>(base, kGuestHudDisplayWord) != 0;
    GuestStore<uint16_t>(base, kGuestHudDisplayWord,
                         shown ? 0 : static_cast<uint16_t>(SavedHudDisplayWord.load(std::memory_order_relaxed)));
    GuestStore<uint8_t>(base, kGuestHudShownByte, shown ? 0 : 1);
    HudHiddenByHost.store(shown, std::memory_order_relaxed);
    armed.store(true, std::memory_order_relaxed);
    return false;
}
