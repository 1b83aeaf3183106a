// The F8 key switches the game's HUD off and back on. The key's listener sits
// in the window's listener list (window/sdl_event_listener.h) between the
// pipeline cache and the message window, and runs on the main thread inside
// the window's event watch; it writes the game's HUD display word and HUD
// byte directly, as the options menu's restore does (ui/game_patch_state.h:
// SavedHudDisplayWord, kept by the scene draw, and HudHiddenByHost, both
// shared with the options menu, which may show the HUD again on its close).
#pragma once

#include <atomic>
#include <cstdint>

#include "window/sdl_event_listener.h"

union SDL_Event;

// The F8 key code (SDLK_F8).
constexpr int32_t kHudToggleKey = 0x40000041;

// The one process-wide F8 listener. Never consumes an event.
class FrontendListener final : public SDLEventListener {
public:
    // While the options menu is shown every event is ignored. F8 released:
    // the latch is disarmed. F8 pressed while disarmed: the HUD word's low
    // byte decides; a shown HUD is hidden (word 0, HUD byte 0,
    // HudHiddenByHost set), a hidden one gets the saved word back (HUD byte
    // 1, HudHiddenByHost cleared); the latch is armed, so a held key (its
    // repeats) counts once. Nothing happens before guest memory exists.
    // Main thread (or a thread pushing an event); returns false.
    bool OnSDLEvent(SDL_Event* event) override;

    // The latch: set by a counted press, cleared by the key's release. A
    // relaxed atomic, read and written by whichever thread delivers events.
    std::atomic<bool> armed {false};
};

// The instance in the listener list (constructed with
// kFrontendListenerPriority).
extern FrontendListener TheFrontendListener;
