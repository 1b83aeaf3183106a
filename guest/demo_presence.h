// The demo game's part for the chat presence (written with --presence):
// after its frames it lays out the game's words the presence reads, as the
// game keeps them: game mode 1, a menu record in state 0, stage
// kPresenceStage with its timer at kPresenceStageSeconds, no cutscene and no
// pause, a mission record of kind kPresenceMissionKind and the stage's row
// of the stage table with a mission of that kind. It then holds them for a
// little more than one presence pass (5 s), so the presence sends them.
#pragma once

#include <cstdint>

namespace demo {

// Lays the words out, logs "Presence words laid out" and waits. Game-loop
// thread, once after the frames.
void RunDemoPresence(uint8_t* base);

} // namespace demo
