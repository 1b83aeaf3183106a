#include "services/update_check.h"

#include "app/log.h"

bool StartUpdateCheck() {
    LogWarning("StartUpdateCheck", "No update check in this build: new versions are not looked for.");
    return false;
}
