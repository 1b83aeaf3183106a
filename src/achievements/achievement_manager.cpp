#include "achievements/achievement_manager.h"

#include "d3d/device_state_entries.h"
#include "kernel/guest_file.h"

namespace AchievementManager {

// No achievement data exists in this build: nothing is read, so no load can
// fail, and nothing is written.
bool Load() {
    return true;
}

bool Save(bool) {
    return false;
}

void LoadIcons() {
}

} // namespace AchievementManager

void AchievementManager::Install() {
    SetSaveFollower([] {
        if (Load()) Save(false);
    });
    SetCreateDeviceListener(&LoadIcons);
}
