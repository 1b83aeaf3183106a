// The game data behind the UI scene patches: the rows of UiSceneFlagTable
// (scene and cast paths with their UiSceneFlags), the multiplayer scene paths
// and the synopsis screen's skip-button paths. ui_scene_data.cpp holds the
// demo game's own paths; a port to the game's data replaces that file only.
#pragma once

#include <cstdint>
#include <span>

struct UiSceneFlagRow {
    const char* path;
    uint64_t flags;
};

// Every row in table order; one path is listed twice, both times with
// flags 0.
std::span<const UiSceneFlagRow> UiSceneFlagRows();

// The two-player HUD scenes the extended-multiplayer HUD replaces in three-
// and four-player mode (13 paths), and the boss-gauge scene.
std::span<const char* const> MpHiddenScenePaths();
const char* MpBossGaugeScenePath();

// The synopsis screen's skip-button scene path and that of its text, in
// lower case.
std::span<const char* const> SynopsisSkipButtonPaths();
