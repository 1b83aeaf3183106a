#include "achievements/achievement_ui.h"

void AchievementMenu::Init() {
}

void AchievementOverlay::Init() {
}
