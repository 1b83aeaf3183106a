// The update check as start-up starts it. What it publishes (its result,
// its done flag) and the release page are in base/update_check_state.h,
// which the title screen reads.
#pragma once

#include "base/update_check_state.h"

// Starts the update-check thread once (detached); returns whether it started.
// This build has no update check yet: the call says so in the log, nothing
// starts and the result is false.
bool StartUpdateCheck();
