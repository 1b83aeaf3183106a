#include "achievements/achievement_ui.h"

void AchievementMenu::Init() {
}

void AchievementOverlay::Init() {
}

void AchievementMenu::Draw(X86Context*) {
}

void AchievementOverlay::Draw(X86Context*) {
}
