// One running program per user folder. Two instances on one folder would
// each load the same save and configuration and write them back over each
// other's progress, so start-up takes an exclusive lock on the user folder
// and keeps it until the process ends.
#pragma once

#include <chrono>
#include <filesystem>

#include "base/error.h"
#include "os/os.h"

// How long an instance waits for another to leave the user folder. The
// program's own restart starts the new instance just before the old one
// exits, so the new one always waits a little.
constexpr std::chrono::milliseconds kInstanceLockWait {10'000};

enum class InstanceLockResult {
    Locked,   // `lock` holds the folder now
    Busy,     // another instance held it for the whole wait
    Unlocked, // the folder cannot be created or locked (`error` says why); the run goes on without
};

// Creates `folder` (with its parents) when missing and takes `lock` on it,
// trying again every few milliseconds for up to `wait` while another holder
// has it; `onWait` runs once when the first try finds it held. Main thread,
// at start-up.
InstanceLockResult LockUserFolder(os::FolderLock& lock, const std::filesystem::path& folder,
                                  std::chrono::milliseconds wait, Error* error, void (*onWait)() = nullptr);

// Start-up's step before the configuration is read: locks the user folder
// (the working folder when there is none) for the rest of the process, then
// removes the temporary files of saves that a killed run left in it and in
// its save folder. When another instance keeps the folder for the whole wait,
// shows the start-up error box System_AlreadyRunning and exits with code 1
// without writing anything. Every step is logged.
void TakeUserFolder();
