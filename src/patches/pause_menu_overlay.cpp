#include "patches/pause_menu_overlay.h"

#include "ui/ui_frame.h"

void DrawPauseMenuOverlay(X86Context*) {
}

void InstallPauseMenuOverlay() {
    SetUiComponent(UiComponentSlot::PauseMenuOverlay, nullptr, &DrawPauseMenuOverlay);
}
