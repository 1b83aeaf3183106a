// Flags the game's menu hooks and the game fixes share on the game-loop
// thread. The menu hooks read them; the fixes set them around the game
// routines that need the menus' host behaviour changed.
#pragma once

#include <cstdint>

// True while the movie overlay's colour refresh runs its game routine: the
// menu's coordinate hook then centres vertical positions for the narrower
// view instead of only nudging them. Game-loop thread only.
extern bool CoordCentreFlag;

// True while the game routine 0x282F80 runs: the coordinate hook moves the
// vertical position up by a small step instead. Game-loop thread only.
extern bool CoordNudgeFlag;

// True while a restart or quit confirmation state (or the prompt routine
// 0x2A6D00) runs with ConfirmationPrompt off: the prompt routine 0x2A5B60
// answers "go ahead" at once. Translated code reads it at the prompt
// routine's call sites. Game-loop thread only.
extern bool ConfirmationSkip;

// Set by the game's message text routine (0x2A6020, compiled in) when the
// current message is one the host window shows instead; the routine's
// wrapper then restores the caller's registers and clears it. Game-loop
// thread only.
extern bool MessageTextSkipped;

// The game message index the host message window shows (-1: none), and the
// result slot handed to MessageWindow::Open for it (-1 while unanswered).
// Game-loop thread only.
extern int32_t ShownGameMessage;
extern int32_t GameMessageResult;
