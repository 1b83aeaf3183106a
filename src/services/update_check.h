// The update check as start-up starts it.
#pragma once

// Starts the update-check thread once (detached); returns whether it started.
// This build has no update check yet: the call says so in the log, nothing
// starts and the result is false.
bool StartUpdateCheck();
