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
