// The demo's title menu (the writer's --options-menu): after its frames the
// demo runs a title menu every frame as the game does, through the game's
// title menu routine and its Options entry, whose options state word starts
// at 0. The host's hooks at those addresses open the options menu in place
// of the game's options screen. The demo logs the options state word and the
// title word as they change ("[Demo] Title options state <n>", "[Demo] Title
// menu word <n>") and ends the phase once the state word has become 5 (the
// menu left) and after that the title word 0 (the menu has gone). The
// game-loop thread.
//
// The title screen (the writer's --quit-prompt): after its frames the demo
// runs the game's title screen update every frame (this-call on the title
// screen object), which runs the title menu routine and asks the title's
// input query at a call site with the host's prompt test compiled in. The
// host's prompts wrap the update: Back (the B button) after 4 seconds on the
// title raises the quit prompt, whose Yes fades the screen into the exit.
// The demo logs "[Demo] Title screen up", "[Demo] Title screen paused" on
// the first frame its update did not run and "[Demo] Title screen resumed"
// when it runs again, and ends the phase when Start is pressed on the title
// ("[Demo] Title screen: Start pressed"). The game-loop thread.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Lays out the title menu (title word 1, options state word 0) and logs it.
void StartDemoTitleMenu(uint8_t* base);

// One title-menu frame: the title menu routine and the Options entry, then
// the words' changes logged. True once the phase has ended.
bool StepDemoTitleMenu(X86Context& ctx, uint8_t* base);

// Lays out the title screen and logs "[Demo] Title screen up".
void StartDemoTitleScreen(uint8_t* base);

// One title-screen frame: the title screen update through the routine
// table, then its pauses and resumptions logged. True once Start was
// pressed on the title.
bool StepDemoTitleScreen(X86Context& ctx, uint8_t* base);
