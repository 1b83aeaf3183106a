// The demo's quit prompt (the writer's --quit-prompt): after its frames the
// demo asks "Title_Message_Quit" with Yes and No through the host's message
// window, as the game's title screen does, calling MessageWindow::Open every
// frame. Each frame it first fills the game's controller record of port 0
// from what port 1 read, as the game does (FillDemoControllerRecord). Yes
// fades the screen out (1 s, then 0.75 s) into the program's exit; No or
// cancel is logged and the demo ends as usual. The game-loop thread.
#pragma once

// One frame of the prompt: asks, and on an answer logs it ("[Demo] Quit
// prompt answered Yes" / "... No (result 1)") and starts the fade on Yes.
// True once the demo should end by itself (No or cancel); after Yes it
// stays false while the fade runs into the exit.
bool StepDemoQuitPrompt();
