#include "services/update_check.h"

#include "base/log.h"

bool StartUpdateCheck() {
    LogWarning("StartUpdateCheck", "No update check in this build: new versions are not looked for.");
    return false;
}
