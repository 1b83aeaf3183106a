// Values that belong to the game patches but that the options menu reads and
// writes: the title menu's handshake with the options menu and the state of
// the HUD switch. They live here, in the UI, because the UI is the lowest
// layer that reads them: the game patches sit above it and include this
// header, never the other way round.
#pragma once

#include <atomic>
#include <cstdint>

// The title menu's handshake, on the game-loop thread (the title hooks and
// the UI frame run there).
//
// Guest address of the title menu's options state word, the word the title
// menu's Options entry object points at (0 when none). The title hook records
// it on every call; the options menu writes 5 there when it starts closing
// and then clears it.
extern uint32_t TitleMenuOwner;
// Set by the title hook when it opens the options menu; cleared by the
// options menu when it starts closing. While set, the hook skips the game's
// own options screen.
extern bool TitleOptionsOpened;
// Guest address of the title menu object's word at offset 32 (0 when none),
// recorded by the title menu's hook on each of its calls. The options menu,
// opened from the title menu, writes 0 there once it has closed and then
// clears it; opening it from the pause menu clears it.
extern uint32_t TitleMenuField;

// The HUD switch: the game's HUD display word (16 bits; 0 hides the HUD) and
// its HUD byte (1 shown, 0 hidden).
constexpr uint32_t kGuestHudDisplayWord = 0x0054DE78;
constexpr uint32_t kGuestHudShownByte = 0x004E4B74;
// The display word's last non-zero value, kept by the game patches' scene
// draw on the game-loop thread; read there by the options menu and on the
// main thread by the F8 key's listener (patches/hud_toggle.h), hence a
// relaxed atomic.
extern std::atomic<uint32_t> SavedHudDisplayWord;
// The host has hidden the HUD (F8, or a preview of the options menu). The F8
// key's listener owns it (patches/hud_toggle.h) and writes it on the main
// thread; the options menu clears it on the game thread when it shows the
// HUD again. A relaxed atomic.
extern std::atomic<bool> HudHiddenByHost;

// Shows the game's HUD again as the F8 key does: the low 16 bits of
// SavedHudDisplayWord into the display word, 1 into the HUD byte, and
// HudHiddenByHost cleared. `base` is the guest memory base. Game thread.
void ShowGameHud(uint8_t* base);
