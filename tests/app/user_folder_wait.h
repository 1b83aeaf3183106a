// Waiting for every instance of the program on one user folder to end:
// each holds the folder's lock for its whole run, a restarted one too.
#pragma once

#include <chrono>
#include <filesystem>

#include "os/os.h"
#include "support/eventually.h"

// Waits (up to `limit`) until no instance holds the user folder: whatever the
// test started, directly or through a restart, has ended.
inline bool WaitUntilFolderIsFree(const std::filesystem::path& folder, std::chrono::milliseconds limit) {
    return WaitFor(
        [&] {
            os::FolderLock lock;
            return lock.TryLock(folder) == os::FolderLock::Result::Locked;
        },
        limit);
}
