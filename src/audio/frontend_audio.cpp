#include "audio/frontend_audio.h"

std::atomic<bool> FrontendAudioActive {false};

void PlayFrontendSound(std::string_view) {
    // No front-end player yet: FrontendAudioActive stays false, so the cues
    // take the game's sound system and nothing reaches here.
}
