#include "audio/voice_language.h"

#include "config/config.h"

void ApplyVoiceLanguage(X86Context&, const IConfigDef* definition) {
    if (definition != &Config::VoiceLanguage) return;
    // The game's reload of its voice archive is not run here yet: the
    // setting already holds the new value, which the game reads at its
    // start.
}
