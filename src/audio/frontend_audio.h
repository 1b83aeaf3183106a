// The front-end audio: the host's own music loop and interface cues
// ("cursor", "decide", "cancel", "cannot_decide"), embedded Ogg Vorbis files
// played through SDL2_mixer on an output of their own, independent of the
// game's sound device: one music stream and eight effect channels used in
// turn.
//
// Called on the main thread (installer wizard) and on the game thread that
// builds the host UI frame; the state has no lock of its own and relies on
// these callers not overlapping. SDL2_mixer mixes on its own audio thread.
// Every failure is silent: no output, a file that does not load or an
// unknown cue name only means that nothing plays.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include <absl/container/flat_hash_map.h>

// Number of effect channels the cues rotate through.
constexpr int kFrontendEffectChannels = 8;
// Cue indices (FrontendSoundTable's values).
constexpr int kFrontendCueCount = 4;

// Cue name -> cue index: "cursor" 0, "decide" 1, "cancel" 3,
// "cannot_decide" 2. Names match exactly (case-sensitive).
const absl::flat_hash_map<std::string_view, int>& FrontendSoundTable();

// Set by LoadFrontendMusic (also when no output could be opened, so later
// cues stay silent rather than reach the game's sound routine), cleared by
// ShutdownFrontendAudio. While it is set, interface cues play through
// PlayFrontendSound.
extern std::atomic<bool> FrontendAudioActive;

// Opens the front-end output when it is not open: SDL2_mixer on the default
// playback device as 32-bit float, stereo, 48,000 Hz, with eight effect
// channels. True when it is (or was already) open; false (nothing kept) when
// it cannot be opened, for instance while SDL's dummy driver has the game's
// output open.
bool InitFrontendMixer();

// Opens the output (its result ignored) and loads the embedded music, to be
// decoded while it plays; a music loaded before is stopped and freed. Sets
// FrontendAudioActive.
void LoadFrontendMusic();

// Plays cue `name` once on the next effect channel (a counter mod 8; the
// ninth cue replaces what the first channel was playing) at gain
// max(0, master x EffectsVolume x 0.7), master being 0 while MuteOnFocusLost
// is on and the window lacks the focus, else MasterVolume. The cue is decoded
// on its first use and kept while the output stays open (a failed load is
// tried again next time). Nothing plays when the output cannot be opened or
// the name is unknown.
void PlayFrontendSound(std::string_view name);

// Starts the music looping without end when it is not playing; in every case
// sets its volume to full (the volume settings do not apply to it).
void PlayFrontendMusic();

// Fades the music out over 1000 ms when it is playing.
void FadeOutFrontendMusic();

// Whether the music is playing (also while it fades out).
bool IsFrontendMusicPlaying();

// Whether any of the eight effect channels is playing a cue; false while the
// output is closed.
bool FrontendEffectTracksPlaying();

// Closes the output and frees the music and the cached cues (when the output
// is open), and clears FrontendAudioActive. A later cue opens the output
// again.
void ShutdownFrontendAudio();

// The SDL2_mixer volume (0..128) of a gain: lroundf(gain x 128) clamped to
// 0..128 (SDL2_mixer cannot amplify). NaN gives 0.
int FrontendMixerVolume(float gain);
