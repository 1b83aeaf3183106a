/*
 * Opens one SDL output and keeps the list of buffers that its callback mixes. The constructor
 * starts audio, asks for a fixed format and unpauses the output, after which SDL's audio thread
 * enters AudioCallback and hands the device to MixSoundDevice. CreateSoundBuffer and RemoveBuffer
 * edit the list under the device mutex, which the position and factor setters share.
 */
#include "audio/sound_device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "audio/sound_handles.h"
#include "audio/sound_mixer.h"
#include "base/log.h"
#include "base/program_title.h"

// Entries are matched to the table's members by position, so their order must follow the Table
// declaration.
const TRNWK_SOUNDDEVICE::Table TRNWK_SOUNDDEVICE_Impl::kTable = {
    &Interface::Free,
    &SoundSlot<&TRNWK_SOUNDDEVICE_Impl::DeletingDestructor>::Call,
    &SoundSlot<&TRNWK_SOUNDDEVICE_Impl::CreateSoundBuffer>::Call,
    &SoundSlot<&TRNWK_SOUNDDEVICE_Impl::RemoveBuffer>::Call,
    &SoundSlot<&TRNWK_SOUNDDEVICE_Impl::SetAllParameters>::Call,
    &SoundSlot<&TRNWK_SOUNDDEVICE_Impl::SetDopplerFactor>::Call,
    &SoundSlot<&TRNWK_SOUNDDEVICE_Impl::SetRolloffFactor>::Call,
    &SoundSlot<&TRNWK_SOUNDDEVICE_Impl::SetPosition>::Call,
};

TRNWK_SOUNDDEVICE_Impl::TRNWK_SOUNDDEVICE_Impl() {
    // Hints go in before the subsystem starts, so SDL can see them while it brings audio up.
    SDL_SetHint(SDL_HINT_AUDIO_CATEGORY, "playback");
    SDL_SetHint(SDL_HINT_APP_NAME, ProgramTitle(false));
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogError("*", "Failed to init audio subsystem: {}", SDL_GetError());
        return;
    }
    // Set only after a successful start, so the destructor's SDL_QuitSubSystem pairs with exactly
    // one SDL_InitSubSystem.
    audioStarted = true;
    output = SoundOutputFormat {AUDIO_F32LSB, kSoundOutputChannels, kSoundOutputRate};
    deviceFormat.freq = output.rate;
    deviceFormat.format = output.format;
    deviceFormat.channels = static_cast<uint8_t>(output.channels);
    deviceFormat.samples = kSoundOutputFrames;
    deviceFormat.callback = &TRNWK_SOUNDDEVICE_Impl::AudioCallback;
    deviceFormat.userdata = this;
    // No changes allowed: SDL converts to the device's own format itself.
    outputDevice = SDL_OpenAudioDevice(nullptr, 0, &deviceFormat, nullptr, 0);
    if (outputDevice == 0) {
        // The game plays no sound from here on; the player is told why.
        LogError("*", "Failed to open the audio device: {}; the game plays without sound", SDL_GetError());
        return;
    }
    // SDL opens a device paused. The callback first runs after this call, when every field it may
    // need is set.
    SDL_PauseAudioDevice(outputDevice, 0);
}

TRNWK_SOUNDDEVICE_Impl::~TRNWK_SOUNDDEVICE_Impl() {
    // Closing comes first and without the mutex: SDL waits for a running callback, and that
    // callback needs the mutex to finish.
    if (outputDevice != 0) SDL_CloseAudioDevice(outputDevice);
    outputDevice = 0;
    {
        std::lock_guard lock(mutex);
        buffers.clear();
    }
    if (audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TRNWK_SOUNDDEVICE_Impl::AudioCallback(void* userdata, uint8_t* stream, int bytes) {
    MixSoundDevice(*static_cast<TRNWK_SOUNDDEVICE_Impl*>(userdata), stream, bytes);
}

uint32_t TRNWK_SOUNDDEVICE_Impl::CreateSoundBuffer(const uint8_t* description, uint64_t* reserved) {
    if (outputDevice == 0 || !description || !reserved) return 0;
    // Built before the lock is taken, so allocation does not hold up the callback; the mixer
    // cannot see the buffer until push_back.
    TRNWK_SOUNDBUFFER_Impl* buffer = TRNWK_SOUNDBUFFER_Impl::Create(description, output);
    if (!buffer) return 0;
    std::lock_guard lock(mutex);
    buffers.push_back(buffer);
    return buffer->handle;
}

bool TRNWK_SOUNDDEVICE_Impl::RemoveBuffer(TRNWK_SOUNDBUFFER_Impl* buffer) {
    std::lock_guard lock(mutex);
    auto it = std::find(buffers.begin(), buffers.end(), buffer);
    // Erasing shifts the later entries down and keeps their order, so the remaining buffers are
    // still summed in creation order.
    if (it != buffers.end()) buffers.erase(it);
    return true;
}

uint32_t TRNWK_SOUNDDEVICE_Impl::SetAllParameters(const uint8_t* listener) {
    if (!listener) return kSoundInvalidArg;
    std::memcpy(listenerRecord, listener, sizeof listenerRecord);
    return kSoundOk;
}

uint32_t TRNWK_SOUNDDEVICE_Impl::SetDopplerFactor(float factor, uint32_t) {
    std::lock_guard lock(mutex);
    dopplerFactor = ClampSoundValue(factor, 0.0f, kSoundFactorMax, 0.0f);
    return kSoundOk;
}

uint32_t TRNWK_SOUNDDEVICE_Impl::SetRolloffFactor(float factor, uint32_t) {
    std::lock_guard lock(mutex);
    rolloffFactor = ClampSoundValue(factor, 0.0f, kSoundFactorMax, 0.0f);
    return kSoundOk;
}

uint32_t TRNWK_SOUNDDEVICE_Impl::SetPosition(float x, float y, float z, uint32_t) {
    // One lock covers all three coordinates, so a mixing pass cannot combine an old x with a new
    // z.
    std::lock_guard lock(mutex);
    listenerX = x;
    listenerY = y;
    listenerZ = z;
    return kSoundOk;
}

void TRNWK_SOUNDDEVICE_Impl::DeletingDestructor(uint32_t flags) {
    if (flags & kSoundDeleteStorage) delete this;
    else this->~TRNWK_SOUNDDEVICE_Impl();
}
