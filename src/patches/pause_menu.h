// The host's side of the game's pause menu: the hooks that keep the game's
// own menu running underneath the host list (pause_menu_overlay.h), steer
// its cursor to the host selection, open the host options and achievement
// menus from it and hand the paused state back once they have closed.
//
// Everything runs on the game-loop thread: the hooks inside the game's
// frame, the overlay in the UI frame Video::Present builds on the same
// thread. No locks.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// The game's pause-menu object (ecx of 0x5AEE0, 0x5AAF0 and 0x5A240).
namespace pause_menu {
constexpr uint32_t kState = 48;            // u32: 0 idle, 1 opening, 2/3 paused (first/second pad), 4-9 other phases
constexpr uint32_t kCursor = 56;           // u32: 0 Continue, 1 Restart, 2 Quit
constexpr uint32_t kSuspended = 60;        // byte: while non-zero the menu runs no states
constexpr uint32_t kRestartAvailable = 61; // byte: 0 when the game offers no Restart
constexpr uint32_t kInputActive = 77;      // byte: the menu reads its pad
} // namespace pause_menu

// The overlay's items, by id.
enum class PauseItem : int8_t {
    Continue = 0,
    Restart = 1,
    Achievements = 2,
    Options = 3,
    Quit = 4,
};

// What the game's input routine 0x5AAF0 answers (eax): the game acts on 1 to
// 4 only; the host adds 5 and 6 for its own items, which the game ignores.
namespace pause_result {
constexpr uint32_t kNothing = 0;
constexpr uint32_t kContinue = 1;
constexpr uint32_t kPassThrough = 2; // the game's state 4
constexpr uint32_t kRestart = 3;
constexpr uint32_t kQuit = 4;
constexpr uint32_t kAchievements = 5;
constexpr uint32_t kOptions = 6;
} // namespace pause_result

// Which host menu was opened from the pause menu (only non-zero is tested).
constexpr uint8_t kPauseHostMenuNone = 0;
constexpr uint8_t kPauseHostMenuOptions = 5;
constexpr uint8_t kPauseHostMenuAchievements = 6;

// The pause flow's state: zero at start, game-loop thread only.
// The game's hook raises it while the menu shows its list (states 2 and 3,
// not suspended); the overlay draws only then.
extern bool PauseOverlayActive;
// Guest addresses of the menu's state word (menu + 48) and restart byte
// (menu + 61), 0 before the first run of the game's pause routine.
extern uint32_t PauseMenuStateAddress;
extern uint32_t PauseRestartFlagAddress;
// The last paused state (2 or 3), written back once a host menu has closed.
extern uint8_t PauseLastPausedState;
// The host menu opened from the pause menu (kPauseHostMenu...).
extern uint8_t PauseHostMenu;
// The overlay moves the selection only while the game's input routine reads
// its pad.
extern bool PauseOverlayInput;
// The selected item's id (PauseItem).
extern int8_t PauseOverlaySelection;
// Confirmed host items, pending until the game's next update opens their menu.
extern bool PauseOptionsRequested;
extern bool PauseAchievementsRequested;
// The back button on the pad the input routine read (stored by code compiled
// into it), whether that routine was reading its pad, and whether Back closed
// the menu (held until the button is let go).
extern bool PauseBackPressed;
extern bool PauseInputSeen;
extern bool PauseClosedByBack;

// The player the pause menu belongs to (0-3): MpPausingPlayer when the
// ExtendedMultiplayer code is on and it is 0 to 3, else 1 when the last
// paused state was 3 (the game's second player) and 0 otherwise.
int32_t PauseMenuPlayer();

// ---------------------------------------------------------- the host menus

// The achievement menu sits above the patches: its open flag lives here
// (its owner writes it) and the patches open it through an installed
// function. Until the achievement menu installs its own, opening does
// nothing and the flag stays false, so the item returns at once.
extern bool AchievementMenuVisible;
using AchievementMenuOpener = void (*)(int32_t player);
// Installs the opener (main thread, at start-up); null puts the neutral one
// back.
void SetAchievementMenuOpener(AchievementMenuOpener opener);

// ---------------------------------------------------------------- hooks
// Guest-call shape; game-loop thread.

// 0x5AEE0, wrapper of the game's pause-menu update (ecx: the menu; no stack
// arguments). Records where the menu's state and restart byte lie and the
// last paused state; opens a confirmed host menu instead of running the
// game routine (returning at once); once the host menu has closed writes the
// paused state back; otherwise runs the game routine and raises
// PauseOverlayActive when the menu showed its list.
void HandlePauseMenuRequest(X86Context& ctx, uint8_t* base);

// 0x5AAF0, wrapper of the game's pause-menu input routine (ecx: the menu;
// result in eax). While the host list is in use: answers 0 without running
// the game routine when the menu does not read its pad or a host item is
// pending; otherwise steers the game's cursor to the host selection, runs
// the routine and turns a result on a host item into 5 (Achievements) or
// 6 (Options). A Back press that the routine answered with nothing becomes
// 1 (continue) and is latched in PauseClosedByBack.
void GatePauseMenuInput(X86Context& ctx, uint8_t* base);

// 0x2A7F30, wrapper of the game's button test (stack arguments: binding,
// pad; bool in al). While the Back press that closed the pause menu is
// latched and the game's test found nothing, the answer is whether Back is
// still down on that pad, and the latch follows it: the resume waits for the
// release.
void LatchPauseBackPress(X86Context& ctx, uint8_t* base);

// Compiled into the game's input routine 0x5AAF0 where the pad index is in
// ebp: PauseBackPressed = the back bit (0x02) of that pad's button byte.
void RecordPauseBackPress(X86Context& ctx, const uint8_t* base);

// Puts every value above back to its start (tests).
void ResetPauseMenuState();
