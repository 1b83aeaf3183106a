// The achievement list menu and the unlock notification, as the UI start-up
// starts them. Their textures and fonts come with the achievement UI; until
// then there is nothing to load.
#pragma once

namespace AchievementMenu {
// Loads the menu's textures and fonts. Called first by ImGuiInitForVideo.
void Init();
} // namespace AchievementMenu

namespace AchievementOverlay {
// Loads the notification's textures and fonts. Called second by
// ImGuiInitForVideo.
void Init();
} // namespace AchievementOverlay
