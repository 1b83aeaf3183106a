// The demo game's character effects: it sets up its jump-ball effects by
// name, as the game does, and says which colour each was given, so a mod's
// colors.ini shows in the log.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Sets up the effects "Jump_ball0" (the unsuffixed character) and
// "Jump_ball0_S" in the `scratch` block of the game's heap (at least 0x140
// bytes) through the game's effect routine and logs each one's colour
// words. Game-loop thread.
void ShowDemoEffectColours(X86Context& ctx, uint8_t* base, uint32_t scratch);
