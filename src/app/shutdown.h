// What the program saves on its way out (ShutdownAndExit and RestartProcess
// are in base/process_exit.h).
#pragma once

#include "base/process_exit.h"

// Installs the program's save steps into ShutdownAndExit and RestartProcess:
// stops presence, saves the pipeline cache, sets ProcessExiting, stops the
// media poll thread, saves the configuration, gives back the timer resolution
// and frees the TLS directory copy. Called first thing by RunMain (and by tools that end like the program).
void InstallExitSaveSteps();
