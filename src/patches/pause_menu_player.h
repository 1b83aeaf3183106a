// Which controller port drives the game's pause menu, and the extended
// multiplayer's part in choosing it. With more than the game's two players
// any player may pause; the extended multiplayer (above the patches) finds
// who pressed and the pause hooks here read the port it recorded.
//
// The extended multiplayer reaches in through an installed function: the
// patches keep a neutral answer (nobody pressed) until start-up installs the
// real search with SetMpAnyPlayerPressed, so the patches never include the
// multiplayer code. Everything here runs on the game-loop thread.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// The game's pad-state rows: 40 bytes per controller port from this
// address; the byte at +8 holds the buttons the pause menu tests (0x02 the
// back button, 0x10 the button the game's own check at 0x5A240 reads).
constexpr uint32_t kGuestPadStateRows = 0x005355A0;
constexpr uint32_t kGuestPadStateRowSize = 40;
constexpr uint32_t kGuestPadStateButtons = 8;
constexpr uint8_t kPadBackButton = 0x02;
constexpr uint8_t kPadPauseButton = 0x10;
// The game's own pause-player word (the port it keeps for the pause menu).
constexpr uint32_t kGuestPausePlayerWord = 0x005356E4;
// The bits a pause press of any player is searched for (back and pause).
constexpr int32_t kAnyPlayerPauseBits = 0x12;

// The controller port (0-3) of the player who paused, -1 when none. Written
// by the installed MpAnyPlayerPressed search and set to -1 by the game's pause
// routine when its menu opens (ResetPausingPlayer). Game-loop thread only.
extern int32_t MpPausingPlayer;

// Whether a player from index `firstPlayer` up has any of `buttonBits` down
// on their pad-state row; when one has, their port goes into MpPausingPlayer.
// Until the extended multiplayer installs its search this answers false and
// records nothing. Game-loop thread.
bool MpAnyPlayerPressed(uint32_t firstPlayer, int32_t buttonBits);

// The search MpAnyPlayerPressed runs. Installed once by the extended
// multiplayer's start-up, before the first guest thread; null puts the
// neutral answer back (for tests).
using MpAnyPlayerPressedFunction = bool (*)(uint32_t firstPlayer, int32_t buttonBits);
void SetMpAnyPlayerPressed(MpAnyPlayerPressedFunction function);

// The port whose pad drives the pause menu: MpPausingPlayer while the
// ExtendedMultiplayer code is on and it is 0 to 3 (an unsigned test: -1 is
// nobody), otherwise the game's pause-player word. Compiled into the game's
// pause routine 0x5AEE0 (state 2) and its button check 0x5A240, and read by
// ExtendPauseButtonCheck. Game-loop thread; guest memory of the process.
uint32_t SelectPauseMenuPlayer(const uint8_t* base);

// Compiled into the game's pause routine 0x5AEE0 in its opening state (1):
// the pause menu starts without a pausing player (MpPausingPlayer = -1).
void ResetPausingPlayer();

// The button byte of port `pad`'s pad-state row, 0 for a port above 3 (the
// rows hold four ports; a wild word must not read a neighbour's bytes).
uint8_t PauseMenuPadButtons(const uint8_t* base, uint32_t pad);

// Wrapper of the game's pause button check 0x5A240 (ecx: the pause menu; bool
// result in al). Reads whether the menu's input is active (menu + 77), runs
// the game routine; when that found nothing and the input is active, the
// result becomes the back button on SelectPauseMenuPlayer's pad, else, with
// ExtendedMultiplayer on, MpAnyPlayerPressed(0, 0x12), which also records the
// pressing port. Guest-call shape; game-loop thread.
void ExtendPauseButtonCheck(X86Context& ctx, uint8_t* base);
