// The front-end audio: the host's own music and interface sounds, played
// while the game's sound system is not running (the installer wizard).
#pragma once

#include <atomic>
#include <string_view>

// Set while the front-end music is loaded, cleared when the front-end audio
// shuts down. While it is set, interface cues play through PlayFrontendSound.
// Never set in this build: there is no front-end player yet.
extern std::atomic<bool> FrontendAudioActive;

// Plays the interface sound `name` ("cursor", "decide", "cancel",
// "cannot_decide") through the front-end mixer. Any thread. Without a
// front-end player it plays nothing.
void PlayFrontendSound(std::string_view name);
