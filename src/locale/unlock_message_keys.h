// The UI text keys of the game's unlock announcements, which the game
// patches' message table shows in place of the game's own messages. These
// keys are a contract with that table: never rename them.
#pragma once

// In table order: the two unlocked modes, then five weapons at level 1 and
// level 2, then the one weapon without levels.
inline constexpr const char* kUnlockMessageKeys[] = {
    "Unlock_Message_Caldris",          "Unlock_Message_ExpertMode",     "Unlock_Message_FlareLauncherLv1",
    "Unlock_Message_FlareLauncherLv2", "Unlock_Message_IonBlasterLv1",  "Unlock_Message_IonBlasterLv2",
    "Unlock_Message_StormCannonLv1",   "Unlock_Message_StormCannonLv2", "Unlock_Message_PimbelGunLv1",
    "Unlock_Message_PimbelGunLv2",     "Unlock_Message_VoltLancerLv1",  "Unlock_Message_VoltLancerLv2",
    "Unlock_Message_CorvaneRifle",
};
