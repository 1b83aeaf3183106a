/*
 * Works out whose pad drives the pause menu and lets Back count as its button.
 * ExtendPauseButtonCheck runs the game's check first and, if that found nothing, tests the menu
 * player's pad and then, with ExtendedMultiplayer on, asks an installed function about the other
 * players.
 */
#include "patches/pause_menu_player.h"

#include "config/config.h"
#include "patches/pause_menu.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/translated_routines.h"

int32_t MpPausingPlayer = -1;

namespace {

bool NobodyPressed(uint32_t, int32_t) {
    return false;
}

MpAnyPlayerPressedFunction gAnyPlayerPressed = &NobodyPressed;

} // namespace

bool MpAnyPlayerPressed(uint32_t firstPlayer, int32_t buttonBits) {
    return gAnyPlayerPressed(firstPlayer, buttonBits);
}

void SetMpAnyPlayerPressed(MpAnyPlayerPressedFunction function) {
    gAnyPlayerPressed = function ? function : &NobodyPressed;
}

uint32_t SelectPauseMenuPlayer(const uint8_t* base) {
    if (Config::ExtendedMultiplayer.ReadValue() && static_cast<uint32_t>(MpPausingPlayer) <= 3)
        return static_cast<uint32_t>(MpPausingPlayer);
    // This word is not range-checked here; PauseMenuPadButtons answers 0 for a pad above 3.
    return GuestLoad<uint32_t>(base, kGuestPausePlayerWord);
}

void ResetPausingPlayer() {
    MpPausingPlayer = -1;
}

uint8_t PauseMenuPadButtons(const uint8_t* base, uint32_t pad) {
    if (pad > 3) return 0;
    return GuestLoad<uint8_t>(base, kGuestPadStateRows + kGuestPadStateRowSize * pad + kGuestPadStateButtons);
}

void ExtendPauseButtonCheck(X86Context& ctx, uint8_t* base) {
    // Read before the call, so the routine can't change the answer by clearing the byte.
    const bool inputActive = GuestLoad<uint8_t>(base, ctx.ecx + pause_menu::kInputActive) != 0;
    sub_0x0005A240(ctx, base);
    if ((ctx.eax & 0xFF) != 0 || !inputActive) return;
    bool pressed = (PauseMenuPadButtons(base, SelectPauseMenuPlayer(base)) & kPadBackButton) != 0;
    if (!pressed && Config::ExtendedMultiplayer.ReadValue()) pressed = MpAnyPlayerPressed(0, kAnyPlayerPauseBits);
    // Only al is set; the upper 24 bits of eax stay as the game left them.
    if (pressed) ctx.eax = (ctx.eax & ~0xFFu) | 1u;
}

TW_GUEST_FUNCTION(0x0005A240, ExtendPauseButtonCheck)
