/*
 * Holds the update check's result and done flag; OpenReleasePage only logs a warning.
 */
#include "base/update_check_state.h"

#include "base/log.h"

std::atomic<uint32_t> UpdateCheckResult {kUpdateCheckNoResult};
std::atomic<bool> UpdateCheckDone {false};

void OpenReleasePage() {
    LogWarning("OpenReleasePage", "No release page in this build: nothing is opened.");
}
