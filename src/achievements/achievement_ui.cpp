#include "achievements/achievement_ui.h"

#include "ui/ui_frame.h"

void AchievementMenu::Init() {
}

void AchievementOverlay::Init() {
}

void AchievementMenu::Draw(X86Context*) {
}

void AchievementOverlay::Draw(X86Context*) {
}

void InstallAchievementUi() {
    SetUiComponent(UiComponentSlot::AchievementMenu, &AchievementMenu::Init, &AchievementMenu::Draw);
    SetUiComponent(UiComponentSlot::AchievementOverlay, &AchievementOverlay::Init, &AchievementOverlay::Draw);
}
