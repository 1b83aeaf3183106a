// The two ways the program ends once it runs.
#pragma once

#include <string>
#include <vector>

// The orderly end: stops presence, saves the pipeline cache, sets
// ProcessExiting, saves the configuration, gives back the timer resolution,
// frees the TLS directory copy and ends the process with exit code 0. Any
// thread (the window's quit event on the main thread, the title-screen
// prompts on the game thread). The process ends without running static
// destructors: guest threads and the render thread are still running and
// use those objects. A second caller while the first is ending waits for the
// end. Does not return.
[[noreturn]] void ShutdownAndExit();

// Saves and ends like ShutdownAndExit, starting a new instance of the
// executable with `args` in the current folder after everything is saved and
// before the process ends, so the new instance reads what this one wrote.
// Does not return.
[[noreturn]] void RestartProcess(const std::vector<std::string>& args);
