#include "multiplayer/extended_multiplayer_hud.h"

void ExtendedMultiplayerHud::Init() {
}

void ExtendedMultiplayerHud::Draw() {
}
