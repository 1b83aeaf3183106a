/*
 * Takes the user folder for this process and then tidies it. TakeUserFolder hands its lock to a
 * retry loop that reports one of three outcomes, and each leads a different way: clean up, carry
 * on without the lock, or end the process. The clean-up depends on the lock being held, so it has
 * to come last.
 */
#include "app/instance_lock.h"

#include <system_error>
#include <thread>

#include "app/message_box.h"
#include "base/folders.h"
#include "base/log.h"
#include "kernel/guest_path.h"
#include "locale/locale.h"

namespace fs = std::filesystem;

namespace {

// How often a waiting instance tries the lock again.
constexpr std::chrono::milliseconds kInstanceLockRetry {50};

// Held for the whole run; the lock ends with the process.
os::FolderLock gUserFolderLock;

void LogWaiting() {
    LogWarning("*", "Another instance of Tarnwick is using the user folder; waiting for it to end");
}

// Files already removed are logged even when an error is reported too, and the error goes no
// further than a warning, so start-up continues.
void RemoveLeftovers(const fs::path& folder) {
    Error error;
    for (const fs::path& removed : os::RemoveLeftoverReplacementFiles(folder, &error))
        LogInfo("*", "Removed {}, left by a run that ended while saving", removed.string());
    if (error) LogWarning("*", "Cannot clean up after an earlier run: {}", error.Message());
}

} // namespace

InstanceLockResult LockUserFolder(os::FolderLock& lock, const fs::path& folder, std::chrono::milliseconds wait,
                                  Error* error, void (*onWait)()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        Error::SetErrno(error, "cannot create the folder " + folder.string(), ec.value());
        return InstanceLockResult::Unlocked;
    }
    // A steady clock keeps the wait the same length when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (bool waiting = false;; waiting = true) {
        switch (lock.TryLock(folder, error)) {
        case os::FolderLock::Result::Locked: return InstanceLockResult::Locked;
        case os::FolderLock::Result::Failed: return InstanceLockResult::Unlocked;
        // Leaves only the switch; the loop goes on to the deadline check.
        case os::FolderLock::Result::HeldElsewhere: break;
        }
        // Checked after the try, so a wait of zero still makes one attempt. The full 10,000 ms
        // with 50 ms pauses allows roughly 200.
        if (std::chrono::steady_clock::now() >= deadline) return InstanceLockResult::Busy;
        if (!waiting && onWait) onWait();
        std::this_thread::sleep_for(kInstanceLockRetry);
    }
}

void TakeUserFolder() {
    const fs::path folder = UserFolder.empty() ? fs::path(".") : UserFolder;
    Error error;
    switch (LockUserFolder(gUserFolderLock, folder, kInstanceLockWait, &error, LogWaiting)) {
    case InstanceLockResult::Locked: break;
    case InstanceLockResult::Unlocked:
        // Nothing can be saved into a folder that cannot be made; the saves
        // say so themselves. A folder that only refuses the lock still works.
        LogWarning("*", "The user folder is not locked against a second instance: {}", error.Message());
        // Returns before the clean-up: without the lock, a temporary file found here could belong
        // to a save another instance is still writing.
        return;
    case InstanceLockResult::Busy:
        LogError("*", "Another instance of Tarnwick kept {} for {} seconds; this one ends without touching it",
                 folder.string(), std::chrono::duration_cast<std::chrono::seconds>(kInstanceLockWait).count());
        ShowMessageBox(MessageBoxKind::Error, Localise("System_AlreadyRunning"));
        os::QuickExit(1);
    }
    RemoveLeftovers(folder);
    RemoveLeftovers(GetSaveRoot(false));
}
