// Waiting for every instance of the program on one user folder to end:
// each holds the folder's lock for its whole run, a restarted one too.
#pragma once

#include <chrono>
#include <filesystem>
#include <thread>

#include "os/os.h"

// Waits (up to `limit`) until no instance holds the user folder: whatever the
// test started, directly or through a restart, has ended.
inline bool WaitUntilFolderIsFree(const std::filesystem::path& folder, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        os::FolderLock lock;
        if (lock.TryLock(folder) == os::FolderLock::Result::Locked) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
