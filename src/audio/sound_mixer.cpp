#include "audio/sound_mixer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "audio/media_playback.h"
#include "audio/sound_3d_buffer.h"
#include "audio/sound_buffer.h"
#include "audio/sound_categories.h"
#include "audio/sound_device.h"
#include "base/process_state.h"
#include "config/config.h"
#include "os/os.h"
#include "window/game_window.h"

std::atomic<float> MusicAttenuationFactor {1.0f};
std::atomic<int64_t> PreviousMixTimeNs {os::MonotonicNs()};

namespace {

// Music attenuation: the factor approaches its target as e^(-rate x seconds).
constexpr float kAttenuationRate = 2.5f;
constexpr double kSecondsPerNs = 1e-9;

// Soft clip: samples up to the knee stay, above it they bend towards knee +
// range.
constexpr float kSoftClipKnee = 0.8f;
constexpr float kSoftClipRange = 0.2f;

// The 3D part's values when a getter cannot give them.
constexpr float kPresetMinDistance = 1.0f;
constexpr float kPresetMaxDistance = 1e9f;

int64_t SteadyNowNs() {
    return os::MonotonicNs();
}

std::atomic<int64_t (*)()> NowHook {&SteadyNowNs};
std::atomic<bool (*)()> MediaSupportedHook {&IsMediaQuerySupported};
std::atomic<bool (*)()> MediaPlayingHook {&IsExternalMediaPlaying};

int32_t BytesPerSample(SDL_AudioFormat format) {
    return SDL_AUDIO_BITSIZE(format) / 8;
}

// min(limit, x) and max(limit, x) that keep a NaN x, so that a NaN position
// or distance range reaches the weight and is caught there.
float MinKeepNaN(float limit, float x) {
    return x > limit ? limit : x;
}
float MaxKeepNaN(float limit, float x) {
    return x < limit ? limit : x;
}

void AdvanceMusicAttenuation(int64_t dtNs) {
    if (!Config::MusicAttenuation.ReadValue() || !MediaSupportedHook.load()()) {
        MusicAttenuationFactor.store(1.0f, std::memory_order_relaxed);
        return;
    }
    const float target = MediaPlayingHook.load()() ? 0.0f : 1.0f;
    const float seconds = static_cast<float>(static_cast<double>(dtNs) * kSecondsPerNs);
    const float t = 1.0f - std::exp(-kAttenuationRate * seconds);
    // std::lerp is exact at t = 1 and stays between its ends for t in 0..1.
    const float factor = std::lerp(MusicAttenuationFactor.load(std::memory_order_relaxed), target, t);
    MusicAttenuationFactor.store(factor, std::memory_order_relaxed);
}

// Takes `take` bytes of the buffer's data from its play cursor and advances
// the cursor: through the loop region when the buffer loops one (afterwards
// the whole region is available), else around the whole data as a ring.
// Returns the bytes: in place when they lie in one piece, else gathered into
// the buffer's source staging (at least `take` bytes). Under the buffer mutex;
// data is non-null and size > 0.
const uint8_t* TakeSourceBytes(TRNWK_SOUNDBUFFER_Impl& b, int32_t take) {
    const bool region = b.looping && !b.streamed && b.loopLength > 0;
    const int32_t start = region ? b.loopStart : 0;
    const int32_t end = region ? b.loopStart + b.loopLength : b.size;
    int32_t pos = end - b.playCursor <= 0 ? start : b.playCursor;
    const uint8_t* bytes = b.data + pos;
    if (end - pos >= take) {
        pos += take;
    } else {
        uint8_t* out = b.sourceStaging.data();
        bytes = out;
        for (int32_t left = take; left > 0;) {
            if (end - pos <= 0) pos = start;
            const int32_t piece = std::min(end - pos, left);
            std::memcpy(out, b.data + pos, static_cast<size_t>(piece));
            out += piece;
            left -= piece;
            pos += piece;
        }
    }
    if (region) {
        b.playCursor = pos;
        b.available = b.loopLength;
    } else {
        b.playCursor = static_cast<int32_t>((int64_t(b.playCursor) + take) % b.size);
        b.available = std::max(b.available - take, 0);
    }
    return bytes;
}

// The distance gain of a buffer with a 3D part against the device's listener
// and rolloff. Under the device mutex.
float DistanceGain(const TRNWK_SOUNDDEVICE_Impl& device, TRNWK_SOUNDBUFFER_Impl& b) {
    if (!(b.descriptionFlags & kSoundDescription3D) || !b.part3d) return 1.0f;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float minimum = kPresetMinDistance;
    float maximum = kPresetMaxDistance;
    b.part3d->GetPosition(&position);
    b.part3d->GetMinDistance(&minimum);
    b.part3d->GetMaxDistance(&maximum);
    const float dx = position[0] - device.listenerX;
    const float dy = position[1] - device.listenerY;
    const float dz = position[2] - device.listenerZ;
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    d = MaxKeepNaN(minimum, MinKeepNaN(maximum, d));
    return MinKeepNaN(1.0f, minimum / (minimum + (d - minimum) * device.rolloffFactor));
}

// The volume setting of the buffer's category.
float CategoryVolume(const TRNWK_SOUNDBUFFER_Impl& b) {
    if (!b.streamed) return Config::FiniteValue(Config::EffectsVolume);
    switch (b.category) {
    case kSoundCategoryCutsceneMusic:
    case kSoundCategoryOtherStream: return Config::FiniteValue(Config::CutsceneVolume);
    case kSoundCategoryMusic:
        return Config::FiniteValue(Config::MusicVolume) * MusicAttenuationFactor.load(std::memory_order_relaxed);
    default: return Config::FiniteValue(Config::VoicesVolume);
    }
}

// Stops a buffer that ran out.
void StopDrained(TRNWK_SOUNDBUFFER_Impl& b) {
    b.playing = false;
    if (b.conversionStream) SDL_AudioStreamClear(b.conversionStream);
}

// What one buffer gives to a callback: `floats` converted samples (left,
// right, ...) in the device's conversion scratch, the pan's factor of each
// side (1 for the side it leaves alone) and their weight before the master
// volume.
struct BufferShare {
    int32_t floats = 0;
    float leftScale = 1.0f;
    float rightScale = 1.0f;
    float weight = 0.0f;
};

// Pulls up to `n` output bytes of buffer `b` into the device's conversion
// scratch, advancing and possibly stopping it. Under the device mutex; takes
// the buffer's own.
BufferShare PullBuffer(TRNWK_SOUNDDEVICE_Impl& device, TRNWK_SOUNDBUFFER_Impl& b, int32_t n) {
    std::lock_guard lock(b.mutex);
    if (!b.playing || !b.data || b.size <= 0 || !b.conversionStream || (!b.looping && b.available <= 0)) {
        if (!b.looping && b.available <= 0) StopDrained(b);
        return {};
    }
    const int32_t outputFrame = BytesPerSample(device.output.format) * device.output.channels;
    const int32_t sourceFrame = BytesPerSample(b.sourceFormat) * b.channels;
    // In single precision and in this order, so every callback asks for the
    // same number of bytes the same way.
    float bytesPerSourceByte = static_cast<float>(device.output.rate) / static_cast<float>(b.rate);
    bytesPerSourceByte = bytesPerSourceByte * static_cast<float>(outputFrame);
    bytesPerSourceByte = bytesPerSourceByte / static_cast<float>(sourceFrame);
    int32_t need = static_cast<int32_t>(static_cast<float>(n) / bytesPerSourceByte);
    need -= need % sourceFrame;
    const int32_t take = b.looping ? need : std::min(b.available, need);
    if (take <= 0) return {};

    // Grown on the first pull, whether or not the bytes wrap this time, so a
    // later wrap never allocates.
    if (b.sourceStaging.size() < static_cast<size_t>(take)) b.sourceStaging.resize(static_cast<size_t>(take));
    const uint8_t* bytes = TakeSourceBytes(b, take);
    // A buffer that ran out stops now; the chunk just taken is still heard.
    if (!b.looping && b.available <= 0) StopDrained(b);

    SDL_AudioStreamPut(b.conversionStream, bytes, take);
    const int32_t got = SDL_AudioStreamAvailable(b.conversionStream);
    if (got <= 0) return {};
    // Straight into the device's scratch, which the summing reads after the
    // buffer mutex is released.
    const int32_t read = SDL_AudioStreamGet(b.conversionStream, device.conversionScratch.data(), std::min(got, n));
    if (read <= 0) return {};

    BufferShare share;
    share.floats = read / static_cast<int32_t>(sizeof(float));
    // Pan scales one side by 1 - |pan|; scaling the other by 1 changes nothing.
    if (b.pan > 0.0f) share.leftScale = 1.0f - std::fabs(b.pan);
    if (b.pan < 0.0f) share.rightScale = 1.0f - std::fabs(b.pan);
    share.weight = DistanceGain(device, b) * b.gain * CategoryVolume(b);
    return share;
}

// mix[i] += (samples[i] x the side's pan factor) x weight, for interleaved
// left and right samples. Four at a time: every lane does the same single
// precision operations as the one-sample loop, so the sums are the same.
using Float4 = float __attribute__((vector_size(16)));
void AddWeighted(float* mix, const float* samples, int32_t count, float leftScale, float rightScale, float weight) {
    const Float4 scale = {leftScale, rightScale, leftScale, rightScale};
    const Float4 weights = {weight, weight, weight, weight};
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Float4 s, m;
        std::memcpy(&s, samples + i, sizeof s);
        std::memcpy(&m, mix + i, sizeof m);
        m += (s * scale) * weights;
        std::memcpy(mix + i, &m, sizeof m);
    }
    for (; i < count; ++i) mix[i] += (samples[i] * ((i & 1) ? rightScale : leftScale)) * weight;
}

// The master volume: 0 while muted for lost focus.
float MasterVolume() {
    if (Config::MuteOnFocusLost.ReadValue() && !GameWindow::WindowFocused.load(std::memory_order_relaxed)) return 0.0f;
    return Config::FiniteValue(Config::MasterVolume);
}

} // namespace

void SetSoundMixerHooks(const SoundMixerHooks& hooks) {
    NowHook.store(hooks.nowNs ? hooks.nowNs : &SteadyNowNs);
    MediaSupportedHook.store(hooks.mediaQuerySupported ? hooks.mediaQuerySupported : &IsMediaQuerySupported);
    MediaPlayingHook.store(hooks.externalMediaPlaying ? hooks.externalMediaPlaying : &IsExternalMediaPlaying);
}

float SoftClipSample(float x) {
    const float a = std::fabs(x);
    if (!(a > kSoftClipKnee)) return x;
    const float bent = kSoftClipKnee + kSoftClipRange * std::tanh((a - kSoftClipKnee) / kSoftClipRange);
    return x < 0.0f ? -bent : bent;
}

void MixSoundDevice(TRNWK_SOUNDDEVICE_Impl& device, uint8_t* stream, int bytes) {
    const int32_t frame = BytesPerSample(device.output.format) * device.output.channels;
    const int32_t n = bytes > 0 && frame > 0 ? bytes - bytes % frame : 0;
    // SDL2 does not clear the stream: whatever is not mixed is silence.
    if (bytes > n) std::memset(stream + n, 0, static_cast<size_t>(bytes - n));
    if (n <= 0) return;
    if (ProcessExiting.load()) {
        std::memset(stream, 0, static_cast<size_t>(n));
        return;
    }

    const int64_t now = NowHook.load()();
    const int64_t dt = now - PreviousMixTimeNs.exchange(now);
    AdvanceMusicAttenuation(dt);

    const size_t floats = static_cast<size_t>(n) / sizeof(float);
    device.mixBuffer.assign(floats, 0.0f);
    if (device.conversionScratch.size() < floats) device.conversionScratch.resize(floats);
    {
        std::lock_guard lock(device.mutex);
        for (TRNWK_SOUNDBUFFER_Impl* buffer : device.buffers) {
            const BufferShare share = PullBuffer(device, *buffer, n);
            if (share.floats < 1) continue;
            const float weight = share.weight * MasterVolume();
            // A NaN or infinite weight (a NaN position, a zero minimum
            // distance at the listener) would make the whole mix NaN.
            if (!std::isfinite(weight)) continue;
            AddWeighted(device.mixBuffer.data(), device.conversionScratch.data(), share.floats, share.leftScale,
                        share.rightScale, weight);
        }
    }
    for (float& x : device.mixBuffer) x = SoftClipSample(x);
    std::memcpy(stream, device.mixBuffer.data(), static_cast<size_t>(n));
}
