/*
 * Plays the embedded music and cues through one shared Mixer state. The output opens lazily: both
 * LoadFrontendMusic and PlayFrontendSound go through InitFrontendMixer, which returns at once when
 * it is open, so callers need no set-up call. A cue name runs through FrontendSoundTable to an
 * index, which picks the embedded file and the slot of its decoded chunk. Music has to be loaded
 * before PlayFrontendMusic has any effect. ShutdownFrontendAudio returns the state to closed,
 * after which the same path can open it again.
 */
#include "audio/frontend_audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "config/config.h"
#include "res/frontend_sounds.h"
#include "window/game_window.h"

std::atomic<bool> FrontendAudioActive {false};

namespace {

// The output: 32-bit float stereo at 48 kHz, mixed by SDL2_mixer in blocks of
// this many frames.
constexpr int kFrontendRate = 48000;
constexpr int kFrontendChannels = 2;
constexpr int kFrontendChunkFrames = 1024;

constexpr float kCueGainScale = 0.7f; // cues sit a little below the game's effects
constexpr int kMusicLoopsForever = -1;
constexpr int kMusicFadeOutMs = 1000;

// The embedded cues by cue index.
const EmbeddedFile* const kCueFiles[kFrontendCueCount] = {&kCursorCueOgg, &kDecideCueOgg, &kCannotDecideCueOgg,
                                                          &kCancelCueOgg};

// The pointers are owned here and are valid while the output is open; null means not loaded.
struct FrontendMixer {
    bool open = false;
    Mix_Music* music = nullptr;
    Mix_Chunk* cues[kFrontendCueCount] = {};
    uint64_t counter = 0; // effect channel of the next cue, mod 8
};
FrontendMixer Mixer;

// The stream reads the embedded bytes in place, without a copy. Both loaders get 1 as their last
// argument, which hands the stream to SDL2_mixer to close.
SDL_RWops* OpenEmbedded(const EmbeddedFile& file) {
    return SDL_RWFromConstMem(file.data, static_cast<int>(file.size));
}

void FreeMusic() {
    if (!Mixer.music) return;
    // Halting first: freeing a music that fades out would wait for the fade.
    Mix_HaltMusic();
    Mix_FreeMusic(Mixer.music);
    Mixer.music = nullptr;
}

// The cue gain of the current settings and focus.
float CueGain() {
    const bool muted =
        Config::MuteOnFocusLost.ReadValue() && !GameWindow::WindowFocused.load(std::memory_order_relaxed);
    // Muting zeroes the master factor. With master 0.5 and effects 0.8 the gain is 0.5 x 0.8 x 0.7
    // = 0.28, which FrontendMixerVolume turns into 36.
    const float master = muted ? 0.0f : Config::MasterVolume.ReadValue();
    return std::max(0.0f, master * Config::EffectsVolume.ReadValue() * kCueGainScale);
}

} // namespace

const absl::flat_hash_map<std::string_view, int>& FrontendSoundTable() {
    // The values index both kCueFiles and Mixer.cues, so they must follow the order of kCueFiles:
    // "cancel" is 3 because its file comes last there.
    static const absl::flat_hash_map<std::string_view, int> table {
        {"cursor", 0},
        {"decide", 1},
        {"cancel", 3},
        {"cannot_decide", 2},
    };
    return table;
}

int FrontendMixerVolume(float gain) {
    const float scaled = gain * static_cast<float>(MIX_MAX_VOLUME);
    // Written as a negated comparison so that NaN, which compares false, also ends here and never
    // reaches lroundf.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= static_cast<float>(MIX_MAX_VOLUME)) return MIX_MAX_VOLUME;
    return static_cast<int>(std::lroundf(scaled));
}

bool InitFrontendMixer() {
    if (Mixer.open) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudioDevice(kFrontendRate, AUDIO_F32SYS, kFrontendChannels, kFrontendChunkFrames, nullptr, 0) != 0) {
        // Undoes the two steps before it, so a failed attempt leaves no audio subsystem reference
        // behind and a later call can try again.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(kFrontendEffectChannels);
    Mixer.open = true;
    return true;
}

void LoadFrontendMusic() {
    if (InitFrontendMixer()) {
        FreeMusic();
        Mixer.music = Mix_LoadMUS_RW(OpenEmbedded(kFrontendMusicOgg), 1);
    }
    FrontendAudioActive = true;
}

void PlayFrontendSound(std::string_view name) {
    if (!InitFrontendMixer()) return;
    const auto& table = FrontendSoundTable();
    auto it = table.find(name);
    if (it == table.end()) return;
    // A reference to the slot, so the chunk loaded below stays cached for the next play.
    Mix_Chunk*& cue = Mixer.cues[it->second];
    if (!cue) cue = Mix_LoadWAV_RW(OpenEmbedded(*kCueFiles[it->second]), 1);
    if (!cue) return;
    const int channel = static_cast<int>(Mixer.counter % kFrontendEffectChannels);
    Mix_Volume(channel, FrontendMixerVolume(CueGain()));
    Mix_PlayChannel(channel, cue, 0);
    // Advances after a play request; an unknown name or a failed load returns earlier and uses up
    // no channel.
    Mixer.counter += 1;
}

void PlayFrontendMusic() {
    if (!Mixer.open || !Mixer.music) return;
    if (!Mix_PlayingMusic()) Mix_PlayMusic(Mixer.music, kMusicLoopsForever);
    Mix_VolumeMusic(MIX_MAX_VOLUME);
}

void FadeOutFrontendMusic() {
    if (Mixer.open && Mix_PlayingMusic()) Mix_FadeOutMusic(kMusicFadeOutMs);
}

bool IsFrontendMusicPlaying() {
    return Mixer.open && Mix_PlayingMusic();
}

bool FrontendEffectTracksPlaying() {
    // Mix_Playing(-1) counts every channel that plays, paused ones included.
    return Mixer.open && Mix_Playing(-1) > 0;
}

void ShutdownFrontendAudio() {
    if (Mixer.open) {
        // Channels stop before their chunks are freed, and music and chunks are freed while the
        // mixer is still open. The cleared pointers make the next use load again.
        Mix_HaltChannel(-1);
        FreeMusic();
        for (Mix_Chunk*& cue : Mixer.cues) {
            if (cue) Mix_FreeChunk(cue);
            cue = nullptr;
        }
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        Mixer.open = false;
    }
    FrontendAudioActive = false;
}
