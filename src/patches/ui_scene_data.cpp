// The demo game's UI scene data (its projects csdFiles/DemoHud.xncp and
// csdFiles/DemoMenu.xncp, written by tools/make_demo_game.cpp). A port to the
// game's own data replaces this file only: its 274 rows, its 13 two-player
// HUD scenes and boss gauge, and its synopsis skip-button paths.
#include "patches/ui_scene_data.h"

namespace {

// clang-format off
constexpr UiSceneFlagRow kRows[] = {
    // Listed twice with flags 0, as one path of the game's table is: the
    // full-screen backdrop stays as it is.
    {"csdFiles/DemoHud.xncp/background",              0x0},
    {"csdFiles/DemoHud.xncp/gauge",                   0x43},
    {"csdFiles/DemoHud.xncp/panel",                   0x49},
    {"csdFiles/DemoHud.xncp/menu",                    0x25},
    {"csdFiles/DemoHud.xncp/menu/frame/item",         0xC1},
    {"csdFiles/DemoHud.xncp/menu/frame/pause",        0x12025},
    {"csdFiles/DemoHud.xncp/menu/frame/plain",        0x0},
    {"csdFiles/DemoHud.xncp/menu/frame/caf_",         0x3},
    {"csdFiles/DemoHud.xncp/label",                   0x80009},
    {"csdFiles/DemoHud.xncp/versus/twoplayer",        0x25},
    {"csdFiles/DemoHud.xncp/versus/bossgauge",        0x25},
    {"csdFiles/DemoHud.xncp/background",              0x0},
    {"csdFiles/DemoMenu.xncp/title",                  0x20001},
    // The demo's pause list: never drawn, the host's list takes its place.
    {"csdFiles/DemoPause.xncp/list",                  0x2400},
};

constexpr const char* kMpHiddenScenes[] = {
    "csdFiles/DemoHud.xncp/versus/twoplayer",
};
constexpr const char* kMpBossGaugeScene = "csdFiles/DemoHud.xncp/versus/bossgauge";

constexpr const char* kSynopsisSkipButton[] = {
    "csdfiles/demosynopsis.xncp/skip/button",
    "csdfiles/demosynopsis.xncp/skip/button/captions",
};
// clang-format on

} // namespace

std::span<const UiSceneFlagRow> UiSceneFlagRows() {
    return kRows;
}

std::span<const char* const> MpHiddenScenePaths() {
    return kMpHiddenScenes;
}

const char* MpBossGaugeScenePath() {
    return kMpBossGaugeScene;
}

std::span<const char* const> SynopsisSkipButtonPaths() {
    return kSynopsisSkipButton;
}
