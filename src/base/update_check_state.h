// What the background update check publishes and the title screen reads:
// the check's result, its done flag and the release page. They live in the
// base because the game patches (the title prompts) read them and the
// online services, which write them, sit above the patches.
#pragma once

#include <atomic>
#include <cstdint>

// The update check's results.
constexpr uint32_t kUpdateCheckNoResult = 0;
constexpr uint32_t kUpdateCheckUpToDate = 2;
constexpr uint32_t kUpdateCheckNewerRelease = 3;
constexpr uint32_t kUpdateCheckFailed = 4;

// The check's result (one of the above; 0 until it has one). Written by the
// check's thread before it sets UpdateCheckDone; read on any thread. This
// build has no update check: it stays 0.
extern std::atomic<uint32_t> UpdateCheckResult;
// Set (release) once the background check has finished; never cleared. This
// build has no update check: it stays false.
extern std::atomic<bool> UpdateCheckDone;

// Asks the desktop to open the release page. This build has no release page
// to open: the call says so in the log. Any thread; no result.
void OpenReleasePage();
