/*
 * Registers the achievement list and the unlock notification by function pointer: the pause menu
 * gets an opener, and each of the two gets an Init and Draw pair in its own UI component slot.
 */
#include "achievements/achievement_ui.h"

#include "base/log.h"
#include "patches/pause_menu.h"
#include "ui/ui_frame.h"

void AchievementMenu::Init() {
}

void AchievementOverlay::Init() {
}

void AchievementMenu::Draw(X86Context*) {
}

void AchievementOverlay::Draw(X86Context*) {
}

void AchievementMenu::Open(int32_t player) {
    if (AchievementMenuVisible) return;
    LogInfo("Achievements", "The achievement list for player {} is not built yet: nothing opens", player);
}

void InstallAchievementUi() {
    SetAchievementMenuOpener(&AchievementMenu::Open);
    SetUiComponent(UiComponentSlot::AchievementMenu, &AchievementMenu::Init, &AchievementMenu::Draw);
    SetUiComponent(UiComponentSlot::AchievementOverlay, &AchievementOverlay::Init, &AchievementOverlay::Draw);
}
