#include "patches/pause_menu_overlay.h"

#include "ui/ui_frame.h"

bool PauseSceneOverlay = false;
bool PauseSceneTallLayout = false;
uint8_t MessageAlphaReference = 0;

void DrawPauseMenuOverlay(X86Context*) {
}

void InstallPauseMenuOverlay() {
    SetUiComponent(UiComponentSlot::PauseMenuOverlay, nullptr, &DrawPauseMenuOverlay);
}
