// The host object behind the game's sound device: the one audio output (an
// SDL device at 48 kHz, 32-bit float, stereo, whose callback mixes every
// playing buffer), the listener parameters of the 3D attenuation and the set
// of buffers the callback visits. At most one exists at a time: the current
// device of sound_handles.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

#include <SDL2/SDL_audio.h>

#include "audio/sound_buffer.h"
#include "audio/sound_interfaces.h"

constexpr uint32_t kSoundListenerRecordSize = 64;
constexpr int32_t kSoundOutputRate = 48000;
constexpr int32_t kSoundOutputChannels = 2;
constexpr uint16_t kSoundOutputFrames = 512; // sample frames per callback
constexpr float kSoundFactorMax = 10.0f;     // Doppler and rolloff factors are clamped to 0..10

struct TRNWK_SOUNDDEVICE_Impl : TRNWK_SOUNDDEVICE {
    // The operation table every device points at.
    static const Table kTable;

    // Starts SDL's audio and opens the default output with AudioCallback
    // (logs "Failed to init audio subsystem: ..." and stays without output
    // when SDL's audio cannot start, and "Failed to open the audio device:
    // <SDL's reason>; ..." when no output can be opened).
    // The driver is the one SDL picks (SDL_AUDIODRIVER decides). Game thread.
    TRNWK_SOUNDDEVICE_Impl();
    // Closes the output (no callback runs afterwards), forgets its buffers
    // without destroying them, and stops SDL's audio again.
    ~TRNWK_SOUNDDEVICE_Impl();

    const Table* table = &kTable; // word 0

    std::vector<float> mixBuffer;         // mixer: one callback's mix, interleaved left, right
    std::vector<float> conversionScratch; // mixer: one buffer's converted output (SDL's bytes, read as floats)
    float listenerX = 0.0f;
    float listenerY = 0.0f;
    float listenerZ = 0.0f;
    float dopplerFactor = 1.0f; // stored only
    float rolloffFactor = 1.0f; // scales the distance attenuation
    // Guards the listener position, the factors and the buffer set. The
    // callback holds it for its whole pass; taken before any buffer's mutex.
    std::mutex mutex;
    SDL_AudioDeviceID outputDevice = 0; // 0: no output opened
    SDL_AudioSpec deviceFormat {};      // the output's format, as opened
    // Every live buffer created on this device, in creation order (so a mix
    // sums in the same order every run). Not owned.
    std::vector<TRNWK_SOUNDBUFFER_Impl*> buffers;
    uint8_t listenerRecord[kSoundListenerRecordSize] = {}; // the game's listener block, stored only
    SoundOutputFormat output;                              // what every buffer converts to
    bool audioStarted = false;                             // SDL's audio subsystem was started by this device

    // The operations, in table order. Game threads.

    // A new buffer for the guest description at `description`; its handle,
    // or 0 without an output, for a null argument or when the buffer cannot
    // be made. `reserved` is never written.
    uint32_t CreateSoundBuffer(const uint8_t* description, uint64_t* reserved);
    // Takes `buffer` out of the set (under the device mutex, so after the
    // callback's current pass); true whether or not it was there.
    bool RemoveBuffer(TRNWK_SOUNDBUFFER_Impl* buffer);
    // Copies the game's 64-byte listener block (nothing reads it): 0;
    // E_INVALIDARG for a null pointer.
    uint32_t SetAllParameters(const uint8_t* listener);
    // Store the factor clamped to 0..10 (the apply flag is ignored): 0.
    uint32_t SetDopplerFactor(float factor, uint32_t apply);
    uint32_t SetRolloffFactor(float factor, uint32_t apply);
    // Stores the listener position: 0.
    uint32_t SetPosition(float x, float y, float z, uint32_t apply);
    // Runs the destructor; frees the storage when `flags` has
    // kSoundDeleteStorage.
    void DeletingDestructor(uint32_t flags);

    // The output's callback (SDL's audio thread; `userdata` is the device):
    // fills `bytes` bytes of `stream` with the mix (MixSoundDevice).
    static void AudioCallback(void* userdata, uint8_t* stream, int bytes);
};

static_assert(std::is_standard_layout_v<TRNWK_SOUNDDEVICE_Impl>);
static_assert(offsetof(TRNWK_SOUNDDEVICE_Impl, table) == 0, "translated code reads the table at word 0");
