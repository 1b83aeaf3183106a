// The demo's pause menu: the game's pause-menu routines in the translated
// shape, with the host code the translation compiled into them.
#include "patches/game_entries.h"
#include "patches/pause_menu.h"
#include "patches/pause_menu_player.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/translated_routines.h"

// The game's pause button check (this-call on the menu, no stack arguments):
// al = 1 when the menu reads its pad and the pause-menu player's pad has the
// game's own button (0x10) down. The pad comes from SelectPauseMenuPlayer,
// compiled in where the game read its pause-player word.
void sub_0x0005A240(X86Context& ctx, uint8_t* base) {
    const bool inputActive = GuestLoad<uint8_t>(base, ctx.ecx + pause_menu::kInputActive) != 0;
    const bool pressed = inputActive && (PauseMenuPadButtons(base, SelectPauseMenuPlayer(base)) & kPadPauseButton) != 0;
    ctx.eax = (ctx.eax & ~0xFFu) | (pressed ? 1u : 0u);
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x0005A240, sub_0x0005A240)
