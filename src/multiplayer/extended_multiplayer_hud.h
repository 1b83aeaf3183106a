// The HUD of players 3 and 4. Its textures come with extended multiplayer;
// until then there is nothing to create.
#pragma once

namespace ExtendedMultiplayerHud {
// Creates the HUD textures. Called by ImGuiInitForVideo after the
// achievement inits.
void Init();
} // namespace ExtendedMultiplayerHud
