#include "achievements/achievement_ui.h"

#include "gpu/host_device.h"
#include "patches/pause_menu.h"
#include "ui/ui_frame.h"

void InstallAchievementUi() {
    SetAchievementMenuOpener(&AchievementMenu::Open);
    SetUiComponent(UiComponentSlot::AchievementMenu, &AchievementMenu::Init, &AchievementMenu::Draw);
    SetUiComponent(UiComponentSlot::AchievementOverlay, &AchievementOverlay::Init, &AchievementOverlay::Draw);
    AddDeviceCallbacks({nullptr, nullptr, &ReleaseAchievementUiTextures});
}
