// The switch of the running game's voice language, which the options menu
// asks for when the player confirms a changed VoiceLanguage.
#pragma once

#include "runtime/x86_context.h"

class IConfigDef;

// Switches the running game to the VoiceLanguage value: returns at once
// unless `definition` is VoiceLanguage. The game's own voice-language
// routines and its voice-archive reload come with the game's sound and music
// patches; until then a confirmed change is only kept in the setting (the
// game takes it at its next start). `context` is the calling guest thread's
// register record. Game thread, inside the UI frame.
void ApplyVoiceLanguage(X86Context& context, const IConfigDef* definition);
