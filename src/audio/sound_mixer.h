// The mixer behind the sound device's output: each callback pulls the due
// bytes of every playing buffer through its conversion stream, weighs them by
// pan, 3D distance, buffer gain, the volume setting of the buffer's category
// and the master volume, sums them in creation order into one 48 kHz stereo
// float mix, soft-clips it and hands it to SDL. It also moves the music
// attenuation that lowers the game's music while another application plays
// media.
#pragma once

#include <atomic>
#include <cstdint>

struct TRNWK_SOUNDDEVICE_Impl;

// What the mixer asks of the world outside the sound library: a steady clock
// in nanoseconds and the two media questions. The defaults are os::MonotonicNs,
// IsMediaQuerySupported and IsExternalMediaPlaying; tests put in their own
// (a null member puts the default back). Any thread; a callback running at
// that moment may still use the old ones.
struct SoundMixerHooks {
    int64_t (*nowNs)() = nullptr;
    bool (*mediaQuerySupported)() = nullptr;
    bool (*externalMediaPlaying)() = nullptr;
};
void SetSoundMixerHooks(const SoundMixerHooks& hooks);

// The music attenuation factor (1: music at its volume, towards 0 while other
// media play). Written only by the mixer; read anywhere.
extern std::atomic<float> MusicAttenuationFactor;

// Steady-clock time of the latest callback (set to the time of static
// initialisation before the first). Written by the mixer; tests set it to
// start their clock.
extern std::atomic<int64_t> PreviousMixTimeNs;

// One callback: writes `bytes` bytes of 48 kHz stereo float mix of every
// playing buffer of `device` to `stream` (silence while the process is
// exiting, and for a trailing part frame). Advances the buffers' cursors and
// stops the non-looping ones that ran out. Takes the device mutex for the
// whole pass and each buffer's mutex while that buffer is read. SDL's audio
// thread (tests call it themselves with the output paused); allocates
// nothing once the device's and buffers' arrays have grown to the callback
// size.
void MixSoundDevice(TRNWK_SOUNDDEVICE_Impl& device, uint8_t* stream, int bytes);

// The soft clip applied to every mix sample: unchanged up to 0.8 in
// magnitude, then bent towards 1.
float SoftClipSample(float x);
