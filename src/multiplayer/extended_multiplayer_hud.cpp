#include "multiplayer/extended_multiplayer_hud.h"

#include "ui/ui_frame.h"

void ExtendedMultiplayerHud::Init() {
}

void ExtendedMultiplayerHud::Draw() {
}

void ExtendedMultiplayerHud::Install() {
    SetUiComponent(UiComponentSlot::ExtendedMultiplayerHud, &Init, [](X86Context*) { Draw(); });
}
