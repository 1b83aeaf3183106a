#include "multiplayer/extended_multiplayer_hud.h"

#include <utility>

#include "patches/ui_scene_flags.h"
#include "ui/ui_frame.h"

bool ExtendedMultiplayerHud::BossGaugeTaken = false;

void ExtendedMultiplayerHud::Init() {
}

void ExtendedMultiplayerHud::Draw() {
    // The boss gauge the game's scene draw skipped this frame is taken here,
    // once per frame; its panel is drawn with the HUD's textures, which come
    // with extended multiplayer.
    BossGaugeTaken = std::exchange(MpBossGaugeVisible, false);
}

void ExtendedMultiplayerHud::Install() {
    SetUiComponent(UiComponentSlot::ExtendedMultiplayerHud, &Init, [](X86Context*) { Draw(); });
}
