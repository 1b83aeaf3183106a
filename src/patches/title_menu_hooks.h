// The title menu's hooks that hand its Options entry to the host options
// menu: the title menu routine's wrapper, which records where the menu's
// word at offset 32 lies, and the Options entry's replacement, which opens
// the options menu in place of the game's options screen. The handshake
// values they share with the options menu are in ui/game_patch_state.h.
//
// Both run on the game-loop thread inside the game's frame. The sound-test
// request that the Options entry serves first comes with the sound test.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// The game routines these hooks stand at.
constexpr uint32_t kTitleMenuRoutine = 0x0028E770;   // this-call on the title menu object
constexpr uint32_t kTitleOptionsEntry = 0x0028F720;  // this-call on the title menu's Options entry
constexpr uint32_t kTitleOptionsScreen = 0x0028F6A0; // this-call on the options state object
// Where the title menu object keeps the word the options menu clears once
// it has closed.
constexpr uint32_t kTitleMenuFieldOffset = 32;
// Where the Options entry keeps the address of the options state object,
// whose first word is the options state (0: the screen is not open).
constexpr uint32_t kTitleOptionsStateOffset = 4;

// The title menu routine's wrapper: TitleMenuField := ecx + 32, then the
// game routine. Guest-call shape.
void RecordTitleMenuField(X86Context& ctx, uint8_t* base);

// The Options entry's replacement (ecx: the entry; no stack arguments).
// M := the word at ecx + 4, TitleMenuOwner := M. When the state word at M is
// 0: opens the options menu from the title (player 0), sets
// TitleOptionsOpened and runs the game's options screen routine with ecx M;
// otherwise runs that routine only while TitleOptionsOpened is clear. Pops
// its return address. Guest-call shape.
void OpenOptionsFromTitle(X86Context& ctx, uint8_t* base);
