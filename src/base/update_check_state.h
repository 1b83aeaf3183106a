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

// The check's result (one of the above; 0 until it has one). Written only by
// the check's thread, before it sets UpdateCheckDone; read on any thread
// after UpdateCheckDone was seen set.
extern std::atomic<uint32_t> UpdateCheckResult;
// Set once the background check has stored its result; cleared when a check
// starts (services/update_check.h).
extern std::atomic<bool> UpdateCheckDone;

// Asks the desktop to open the release page of the newest release in the
// default browser (os::OpenUrl); the address is opened only when it has the
// release page's form. Any thread; the outcome is only logged on failure.
void OpenReleasePage();
