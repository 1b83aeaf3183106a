// Keeping the program's own executable file mapped and locked in memory, so
// its code never has to be read back from disk while the game runs.
#pragma once

#include <cstdint>

#include "os/os.h"

struct PreloadRecord {
    os::FileView view;   // file, its size and the mapped view
    bool locked = false; // true only when every step succeeded
};

// Maps the executable read-only, raises the locked-memory limit by its size
// and locks the view. Each failure is logged (level 3, name
// "PreloadExecutable"), whatever was opened is closed, the record cleared,
// and start-up goes on. Main thread, at start-up.
void PreloadExecutable(PreloadRecord& record);

// Unlocks and unmaps a locked preload; does nothing otherwise.
void ReleaseExecutablePreload(PreloadRecord& record);
