// The smaller hooks of the game's menu and message system: the coordinate
// fix of two drawing routines, a menu-state remap, the skipping of the
// confirmation prompts when ConfirmationPrompt is off, the register restore
// after a message whose text the host shows, and the alpha fix of message
// windows. The mirror of the game's message windows is in
// game_message_mirror.h; the flags they share are in game_menu_flags.h.
//
// Every hook runs on the game-loop thread inside the game's frame and takes
// no lock.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

namespace game_menu {
// The coordinate routine's inputs (guest data).
constexpr uint32_t kNudgeRecordWord = 0x00582604;  // record whose u32 +0x14 is 2 for an unscaled view
constexpr uint32_t kNudgeRecordMode = 0x14;        // offset of that u32
constexpr uint32_t kUnscaledViewMode = 2;          // the mode that takes the scale 1
constexpr uint32_t kNudgeScale = 0x005825D8;       // f32 scale otherwise
constexpr uint32_t kViewWidth = 0x005824F4;        // f32
constexpr uint32_t kViewHeight = 0x005824F8;       // f32
constexpr float kNudgeStep = 0.06f;                // the upward step, in view units at scale 1
constexpr uint32_t kMovieOverlayWord = 0x00544F3C; // the movie overlay record (0: none)
constexpr uint32_t kMovieOverlayShown = 0x31;      // its byte: non-zero while a movie shows
constexpr uint32_t kCoordArgument = 4;             // the adjusted value is the fifth stack argument

// The menu-state remap: a record's state 6 becomes 14.
constexpr uint32_t kRemappedMenuState = 6;
constexpr uint32_t kMenuStateInstead = 14;

// The prompt routine's answer that lets its caller go ahead, and the bytes it
// removes (return address and three arguments).
constexpr uint32_t kPromptGoAhead = 2;
constexpr unsigned kPromptArgumentWords = 3;
// The prompt ids of 0x2A6D00 that are shown even with ConfirmationPrompt off.
constexpr uint32_t kAlwaysShownPromptA = 18;
constexpr uint32_t kAlwaysShownPromptB = 3;

// The message windows' fade byte the alpha fix rescales.
constexpr uint32_t kMessageFadeAlpha = 0x00529C37;

// The part of the register record the message restore copies: everything
// before the host-only control-block pointer.
constexpr size_t kSavedContextBytes = 336;
} // namespace game_menu

// 0x282F80, wrapper: CoordNudgeFlag = true around the game routine (false
// after). Guest-call shape.
void RunWithCoordNudgeFlag(X86Context& ctx, uint8_t* base);

// 0x1E930, wrapper: changes the float fifth stack argument v, then runs the
// game routine. While CoordNudgeFlag: with A the word at 0x582604 (nothing
// when 0), s = 1 when A's u32 +0x14 is 2 else the f32 at 0x5825D8, m the
// smaller of the view's width and height, v -= 0.06 / (s m) (nothing when
// s m is 0). Else while CoordCentreFlag, unless a movie shows at Fit, when
// verticalFactor < 1: v = c + (v - c) / verticalFactor about
// c = 0.5 height / min(width, height) (0.5 when that min is 0).
void AdjustScreenCoordForAspect(X86Context& ctx, uint8_t* base);

// Works out the nudged or centred value of AdjustScreenCoordForAspect for `v`
// from guest memory and the flags (v unchanged when neither applies).
float AdjustedScreenCoord(const uint8_t* base, float v);

// 0x2A6530, wrapper: the first u32 of the record at ecx, when 6, becomes 14;
// then the game routine.
void RemapMenuState(X86Context& ctx, uint8_t* base);

// 0x5A7B0 (the pause menu's quit confirmation state) and 0x5A750 (its
// restart confirmation state), wrappers: ConfirmationSkip = not
// ConfirmationPrompt around the game routine, false after.
void SkipQuitConfirmation(X86Context& ctx, uint8_t* base);
void SkipRestartConfirmation(X86Context& ctx, uint8_t* base);
// 0x2A6D00, wrapper: the same, except that ConfirmationSkip stays false for
// the prompt ids 18 and 3 (first stack argument).
void SkipConfirmationPrompt(X86Context& ctx, uint8_t* base);
// 0x2A5B60, replacement: while ConfirmationSkip, answers 2 and removes its
// return address and three arguments without showing anything; otherwise the
// game routine.
void AnswerSkippedPrompt(X86Context& ctx, uint8_t* base);

// 0x2A6020, wrapper: saves the first 336 bytes of the register record and
// the thread's exception-chain head (fs:[0]), runs the game routine; when it
// set MessageTextSkipped, puts both back, returns past the return address
// and clears the flag: a plain return with the caller's registers.
void RestoreAfterMessageSkip(X86Context& ctx, uint8_t* base);

// 0x2A57E0, wrapper: for the game routine, the fade byte at 0x529C37 becomes
// round((v - r) / (1 - r) x 255) with v the byte / 255 and r the reference
// MessageAlphaReference / 255 (0 when r >= v); the byte is restored after
// and the reference cleared.
void FadeColourFix(X86Context& ctx, uint8_t* base);

// The byte FadeColourFix gives the game routine for fade byte `value` under
// reference byte `reference`.
uint8_t RescaledFadeAlpha(uint8_t value, uint8_t reference);
