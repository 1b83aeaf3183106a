// The HUD of players 3 and 4. Its textures and drawing come with extended
// multiplayer; until then there is nothing to create or draw.
#pragma once

namespace ExtendedMultiplayerHud {
// Creates the HUD textures. Called by ImGuiInitForVideo after the
// achievement inits.
void Init();
// Draws the HUD of players 3 and 4 into the current UI frame while extended
// multiplayer is active; the first component of every UI frame. The UI-frame
// thread.
void Draw();
// Whether the last Draw took a boss gauge the game's scene draw had skipped
// (MpBossGaugeVisible, which Draw reads and clears).
extern bool BossGaugeTaken;
} // namespace ExtendedMultiplayerHud

namespace ExtendedMultiplayerHud {
// Installs the HUD in its UI-frame slot (ui/ui_frame.h). Main thread, at
// start-up before the device is made.
void Install();
} // namespace ExtendedMultiplayerHud
