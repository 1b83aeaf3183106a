// The F8 key's HUD toggle through SDL's own event path: events pushed with
// SDL_PushEvent reach the program's listener list through an event watch, as
// the window's watch offers them, and the test reads the game's HUD word and
// byte in guest memory.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>

#include "gpu/translate/pipeline_cache.h"
#include "patches/hud_toggle.h"
#include "runtime/guest_memory.h"
#include "support/guest_heaps.h"
#include "ui/game_patch_state.h"
#include "ui/options_menu.h"
#include "window/sdl_event_listener.h"

namespace {

// Latches to true once a listener reports an event as consumed and stays so until the next SetUp,
// so one check at a test's end covers every event pushed before it.
bool gConsumed = false;

// The offer stands left of the || on purpose: with the operands swapped, one consumed event would
// short-circuit the call and the listeners would see no further events. SDL ignores an event
// watch's return value, so 0 has no effect.
int Offer(void*, SDL_Event* event) {
    gConsumed = OfferToSDLEventListeners(event) || gConsumed;
    return 0;
}

class HudToggle : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // SDL calls a watch from inside SDL_PushEvent, so the listeners have already acted when
        // the push returns and the tests can read guest memory without pumping events.
        SDL_AddEventWatch(&Offer, nullptr);
    }
    static void TearDownTestSuite() {
        SDL_DelEventWatch(&Offer, nullptr);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    void SetUp() override {
        // The listener and the flags below are globals that outlive a test; a key left armed by
        // one test would swallow the first press of the next.
        TheFrontendListener.armed = false;
        OptionsMenuVisible = false;
        HudHiddenByHost = false;
        // Equals the low half of the guest word stored next, so a hide followed by a show ends at
        // the starting value.
        SavedHudDisplayWord = 0x0103;
        // The upper half, 0xAB00, is a marker: it shows up in HudWord() if the toggle writes 32
        // bits where it should write 16.
        GuestStore<uint32_t>(GuestMemoryBase, kGuestHudDisplayWord, 0xAB000103);
        GuestStore<uint8_t>(GuestMemoryBase, kGuestHudShownByte, 1);
        gConsumed = false;
    }
    void TearDown() override { OptionsMenuVisible = false; }
    static void Key(uint32_t type, SDL_Keycode key, bool repeat = false) {
        SDL_Event e {};
        e.type = type;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.repeat = repeat;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
        // Nothing polls the queue here. The watch saw the event during the push, so the queued
        // copy can be dropped before it piles up.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    static void Press(SDL_Keycode key = SDLK_F8) {
        Key(SDL_KEYDOWN, key);
        Key(SDL_KEYUP, key);
    }
    static uint32_t HudWord() { return GuestLoad<uint32_t>(GuestMemoryBase, kGuestHudDisplayWord); }
    static uint8_t HudByte() { return GuestLoad<uint8_t>(GuestMemoryBase, kGuestHudShownByte); }
};

TEST_F(HudToggle, TheListenerSitsBetweenThePipelineCacheAndTheMessageWindow) {
    const auto& list = SDLEventListeners();
    const auto ours = std::find(list.begin(), list.end(), &TheFrontendListener);
    const auto cache = std::find(list.begin(), list.end(), &ThePipelineCacheSDLEventListener);
    ASSERT_NE(ours, list.end());
    ASSERT_NE(cache, list.end());
    // Position matters as well as presence: the listener must come directly after the pipeline
    // cache's, with at least one more behind it.
    EXPECT_EQ(cache + 1, ours);
    EXPECT_NE(ours + 1, list.end()) << "the message window's listener follows";
    EXPECT_EQ(SDLK_F8, kHudToggleKey);
}

TEST_F(HudToggle, TwoPressesHideTheHudAndBringItBack) {
    Press();
    EXPECT_EQ(HudWord(), 0xAB000000u) << "the 16-bit word cleared, the rest kept";
    EXPECT_EQ(HudByte(), 0);
    EXPECT_TRUE(HudHiddenByHost);
    Press();
    EXPECT_EQ(HudWord(), 0xAB000103u);
    EXPECT_EQ(HudByte(), 1);
    EXPECT_FALSE(HudHiddenByHost);
    EXPECT_FALSE(gConsumed) << "never consumed";
}

TEST_F(HudToggle, AHeldKeyCountsOnceUntilItIsReleased) {
    Key(SDL_KEYDOWN, SDLK_F8);
    // The first key-down arms the listener and toggles; the five repeats find it armed, so the HUD
    // stays hidden where an odd number of extra toggles would have shown it.
    for (int i = 0; i < 5; ++i) Key(SDL_KEYDOWN, SDLK_F8, true);
    EXPECT_EQ(HudByte(), 0) << "hidden once, not toggled by the repeats";
    EXPECT_TRUE(TheFrontendListener.armed);
    Key(SDL_KEYUP, SDLK_F8);
    EXPECT_FALSE(TheFrontendListener.armed);
    Key(SDL_KEYDOWN, SDLK_F8);
    EXPECT_EQ(HudByte(), 1);
    Key(SDL_KEYUP, SDLK_F8);
    // Other keys and events do nothing.
    Press(SDLK_F7);
    SDL_Event motion {};
    motion.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&motion);
    EXPECT_EQ(HudByte(), 1);
    EXPECT_EQ(HudWord(), 0xAB000103u);
    EXPECT_FALSE(gConsumed);
}

TEST_F(HudToggle, AHudTheGameHidItselfComesBackFromTheSavedWord) {
    // A 16-bit store at the word's address clears its low half and leaves the 0xAB00 marker,
    // giving 0xAB000000 with HudHiddenByHost still false.
    GuestStore<uint16_t>(GuestMemoryBase, kGuestHudDisplayWord, 0);
    GuestStore<uint8_t>(GuestMemoryBase, kGuestHudShownByte, 0);
    // The upper half, 0x0005, must not reach the guest: a 32-bit restore would give 0x00050207
    // instead of 0xAB000207.
    SavedHudDisplayWord = 0x00050207;
    Press();
    EXPECT_EQ(HudWord(), 0xAB000207u) << "the saved word's low 16 bits";
    EXPECT_EQ(HudByte(), 1);
    EXPECT_FALSE(HudHiddenByHost);
    // A word whose low byte is 0 counts as hidden.
    GuestStore<uint16_t>(GuestMemoryBase, kGuestHudDisplayWord, 0x0300);
    // The shown byte is still 1 and 0x0300 is not zero, yet its low byte is, so this press shows
    // the HUD from the saved word instead of hiding it.
    Press();
    EXPECT_EQ(HudWord() & 0xFFFF, 0x0207u);
}

TEST_F(HudToggle, EveryEventIsIgnoredWhileTheOptionsMenuIsOpen) {
    OptionsMenuVisible = true;
    Press();
    EXPECT_EQ(HudByte(), 1);
    EXPECT_EQ(HudWord(), 0xAB000103u);
    // The key's release is ignored too: a press held across the menu's close
    // still counts once.
    Key(SDL_KEYDOWN, SDLK_F8);
    OptionsMenuVisible = false;
    // The key-down sent under the open menu did not arm the listener, so this one counts as the
    // first and hides the HUD.
    Key(SDL_KEYDOWN, SDLK_F8);
    EXPECT_EQ(HudByte(), 0);
    OptionsMenuVisible = true;
    Key(SDL_KEYUP, SDLK_F8);
    OptionsMenuVisible = false;
    Key(SDL_KEYDOWN, SDLK_F8);
    EXPECT_EQ(HudByte(), 0) << "the release was not seen: still armed";
    EXPECT_FALSE(gConsumed);
}

TEST_F(HudToggle, TheOptionsMenusRestoreUndoesAHiddenHud) {
    Press();
    ASSERT_TRUE(HudHiddenByHost);
    // Restores the HUD outside the key path and also clears HudHiddenByHost, so the press that
    // follows starts from a shown HUD and hides it.
    ShowGameHud(GuestMemoryBase);
    EXPECT_EQ(HudWord(), 0xAB000103u);
    EXPECT_EQ(HudByte(), 1);
    EXPECT_FALSE(HudHiddenByHost);
    Press();
    EXPECT_EQ(HudByte(), 0) << "the next press hides it again";
}

} // namespace
