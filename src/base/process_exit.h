// The two ways the program ends once it runs. Any subsystem may end the
// program (the window's quit event, the title-screen prompts, the update
// check); what is saved on the way is installed by start-up, which sits above
// every subsystem, so these calls carry no upward dependency.
#pragma once

#include <string>
#include <vector>

// What the program saves and releases before it ends (presence, pipeline
// cache, the exiting flag, configuration, timer resolution, TLS copy), in
// that order. Installed once by start-up before any thread that could end the
// program runs; without one the program ends without saving.
using ExitSaveSteps = void (*)();
void SetExitSaveSteps(ExitSaveSteps steps);

// The orderly end: runs the save steps and ends the process with exit code
// 0. Any thread. The process ends without running static destructors: guest
// threads and the render thread are still running and use those objects. A
// second caller while the first is ending waits for the end. Does not return.
[[noreturn]] void ShutdownAndExit();

// The same orderly end with another exit code: for a run the game cannot go
// on with (its allocator's trap), so that a launcher sees the failure while
// the player's settings are still saved. Any thread. Does not return.
[[noreturn]] void ShutdownAndExitWithCode(int exitCode);

// Saves and ends like ShutdownAndExit, starting a new instance of the
// executable with `args` in the current folder after everything is saved and
// before the process ends, so the new instance reads what this one wrote.
// Does not return.
[[noreturn]] void RestartProcess(const std::vector<std::string>& args);
