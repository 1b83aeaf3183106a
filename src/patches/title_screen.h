// The title screen's host prompts and the front end's small hooks: the quit
// prompt (Back once the title has been up for 4 seconds) and the once-a-run
// update prompt in the host message window, whose Yes fades the screen out
// and ends the program; the title's input query blocked while a prompt is
// up; a title menu routine that never runs; and hints finished at once when
// the Hints setting is off.
//
// Everything runs on the game-loop thread inside the game's frame; the
// message window and the fader they use draw in the UI frame on the same
// thread. No locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "runtime/x86_context.h"

namespace title_screen {
// The first game controller record's newly-pressed button word and its Back bit.
constexpr uint32_t kNewlyPressedButtons = 0x00541A70;
constexpr uint16_t kBackButton = 0x02;
// Seconds on the title screen before Back raises the quit prompt.
constexpr float kQuitPromptDelay = 4.0f;
// The timer after No on the quit prompt: Back raises it again 0.25 s later.
constexpr float kQuitPromptRetryTimer = 3.75f;
// The fade into the exit and the wait after it.
constexpr float kExitFadeSeconds = 1.0f;
constexpr float kExitFadeDelay = 0.75f;
// The hint object (ecx of 0x1A1E60): state word, finish target, flags.
constexpr uint32_t kHintState = 100;
constexpr uint32_t kHintTarget = 56;
constexpr uint32_t kHintFlags = 108;
constexpr uint32_t kHintStateRunning = 2;
constexpr uint32_t kHintFinished = 0x4; // set once the finish routine has run
constexpr uint32_t kHintShowing = 0x1;  // cleared with it
constexpr uint32_t kHintFinishRoutine = 0x0017AC60;
} // namespace title_screen

// The title screen's state (game-loop thread; TitleExitPending any thread).
extern float TitleTimer;                   // seconds on the title screen, summed in double
extern bool QuitPromptPending;             // the quit prompt is asked
extern bool UpdatePromptShowing;           // the update prompt is asked
extern bool UpdatePromptDone;              // the update prompt was raised in this run
extern std::atomic<bool> TitleExitPending; // Yes was chosen on either prompt
extern int QuitPromptResult;               // MessageWindow::Open's result slots; -1: no choice
extern int UpdatePromptResult;

// 0x292CF0, wrapper (ecx: the title object): advances TitleTimer while no
// message window shows, raises the quit prompt on Back after 4 s and the
// update prompt once when the update check found a newer release; while a
// prompt is up it runs that prompt's step and returns without running the
// game routine. Guest-call shape.
void ShowTitlePrompts(X86Context& ctx, uint8_t* base);

// One frame of the update prompt: asks "Title_Message_UpdateAvailable" (Yes,
// No); on Yes fades out into the release page and the exit; on either
// answer resets the timer to 0 and ends the prompt.
void ProcessUpdateAvailableMessage();
// One frame of the quit prompt: asks "Title_Message_Quit" (Yes, No); on Yes
// fades out into the exit; on either answer sets the timer to 3.75 and ends
// the prompt.
void ProcessQuitMessage();

// Whether the title's input query answers false without asking the game: a
// quit prompt is pending or its Yes is closing, or the update prompt shows.
// Compiled into the callers of 0x17ED0 (they skip the call and take false).
bool TitleInputBlocked();

// 0x17ED0, replacement: false in the low byte of eax while TitleInputBlocked,
// removing only the return address; otherwise the game routine.
void BlockTitleInputWhilePrompt(X86Context& ctx, uint8_t* base);

// 0x28F200, replacement: returns at once (the game routine never runs).
void SkipTitleMenuRoutine(X86Context& ctx, uint8_t* base);

// 0x1A1E60, replacement (ecx: the hint, one stack argument): with Hints on,
// or the hint in state 2, the game routine. Otherwise the hint finishes at
// once: the finish routine 0x17AC60 runs on the hint's target (once a hint:
// flag 0x4), flag 0x1 is cleared and 0x4 set, and the call returns.
void SkipHintWhenHintsOff(X86Context& ctx, uint8_t* base);

// Test seam: what the prompts' Yes runs behind the black screen in place of
// the program's exit (null: ShutdownAndExit). Set while no prompt runs.
void SetTitleExitAction(void (*exit)());
