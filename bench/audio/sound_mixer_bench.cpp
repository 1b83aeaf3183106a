// One 10 ms callback (480 frames) of 64 looping voices through the mixer,
// against the least any mixer does: a plain loop adding 64 ready float
// buffers of the callback's length, each times its weight, into one mix. In
// alternating chunks of one run. Reported: ns per callback of each and the
// ratio mixer / loop (48 kHz voices, which SDL only converts: target at most
// 3; 22,050 Hz voices, which SDL's resampler dominates: reported), and the
// allocations per callback once the arrays have grown (target 0: the
// callback runs on the real-time audio thread).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio/sound_device.h"
#include "audio/sound_handles.h"
#include "audio/sound_mixer.h"
#include "config/config.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"
#include "support/counted_allocations.h"

// Every allocation of the process, counted: the C++ heap through operator
// new (support/counted_allocations.h), SDL's through its memory functions.
namespace {

constexpr int kVoices = 64;
constexpr int kCallbackFrames = 480; // 10 ms at 48 kHz
constexpr int kCallbackBytes = kCallbackFrames * 8;
constexpr int kCallbacksPerChunk = 20;
constexpr uint32_t kDescription = 0x00400040;
constexpr uint32_t kWaveFormat = 0x00400000;

void* CountedMalloc(size_t size) {
    ++CountedAllocations;
    return std::malloc(size);
}
void* CountedCalloc(size_t count, size_t size) {
    ++CountedAllocations;
    return std::calloc(count, size);
}
void* CountedRealloc(void* p, size_t size) {
    ++CountedAllocations;
    return std::realloc(p, size);
}

// 64 looping voices of one second of 16-bit stereo at `rate`, as the game
// makes them, spread over the stereo field, every fourth one in the world.
std::vector<TRNWK_SOUNDBUFFER_Impl*> MakeVoices(TRNWK_SOUNDDEVICE_Impl& device, uint32_t rate) {
    std::vector<TRNWK_SOUNDBUFFER_Impl*> voices;
    uint8_t* base = GuestMemoryBase;
    for (int v = 0; v < kVoices; ++v) {
        const uint32_t bytes = rate * 4;
        std::memset(base + kWaveFormat, 0, 20);
        GuestStore<uint16_t>(base, kWaveFormat + kWaveFormatTagOffset, kWaveFormatPcm);
        GuestStore<uint16_t>(base, kWaveFormat + kWaveFormatChannelsOffset, 2);
        GuestStore<uint32_t>(base, kWaveFormat + kWaveFormatRateOffset, rate);
        GuestStore<uint16_t>(base, kWaveFormat + kWaveFormatBitsOffset, 16);
        std::memset(base + kDescription, 0, 20);
        GuestStore<uint32_t>(base, kDescription + kSoundDescriptionFlagsOffset, v % 4 == 0 ? kSoundDescription3D : 0);
        GuestStore<uint32_t>(base, kDescription + kSoundDescriptionBytesOffset, bytes);
        GuestStore<uint32_t>(base, kDescription + kSoundDescriptionFormatOffset, kWaveFormat);
        uint64_t reserved = 0;
        TRNWK_SOUNDBUFFER_Impl* b = LookupSoundBuffer(device.CreateSoundBuffer(base + kDescription, &reserved));
        if (!b) break;
        auto* samples = reinterpret_cast<int16_t*>(b->data);
        for (uint32_t i = 0; i < bytes / 2; ++i)
            samples[i] = static_cast<int16_t>(8000 * std::sin(0.01 * (v + 1) * double(i)));
        b->SetVolume(-100 * (v % 10));
        b->SetPan(float(v % 9 - 4) / 4.0f);
        b->Play(0, 0, kPlayLooping);
        voices.push_back(b);
    }
    return voices;
}

void ReleaseVoices(TRNWK_SOUNDDEVICE_Impl& device, std::vector<TRNWK_SOUNDBUFFER_Impl*>& voices) {
    for (TRNWK_SOUNDBUFFER_Impl* b : voices) {
        TakeSoundBuffer(b->handle);
        device.RemoveBuffer(b);
        b->DeletingDestructor(kSoundDeleteStorage);
    }
    voices.clear();
}

void MixerAgainstPlainSum(benchmark::State& state, uint32_t rate) {
    TRNWK_SOUNDDEVICE_Impl* device = LoadCurrentSoundDevice();
    if (!device || device->outputDevice == 0) return state.SkipWithError("no sound device");
    std::vector<TRNWK_SOUNDBUFFER_Impl*> voices = MakeVoices(*device, rate);
    if (voices.size() != kVoices) return state.SkipWithError("the voices could not be made");
    std::vector<uint8_t> stream(kCallbackBytes);

    // Steady state: the arrays have grown, SDL's streams are primed. The
    // count spans three seconds of callbacks, so every voice wraps around its
    // data in it.
    for (int i = 0; i < 50; ++i) TRNWK_SOUNDDEVICE_Impl::AudioCallback(device, stream.data(), kCallbackBytes);
    const uint64_t before = CountedAllocations.load();
    constexpr int kCounted = 300;
    for (int i = 0; i < kCounted; ++i) TRNWK_SOUNDDEVICE_Impl::AudioCallback(device, stream.data(), kCallbackBytes);
    const double allocationsPerCallback = double(CountedAllocations.load() - before) / kCounted;

    std::vector<std::vector<float>> ready(kVoices, std::vector<float>(kCallbackFrames * 2));
    std::vector<float> weights(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        for (size_t i = 0; i < ready[v].size(); ++i) ready[v][i] = float(std::sin(0.01 * (v + 1) * double(i))) * 0.25f;
        weights[v] = 0.5f + 0.01f * float(v);
    }
    std::vector<float> mix(kCallbackFrames * 2);

    CompareInChunks(
        state, kCallbacksPerChunk, "mixer",
        [&] {
            return Seconds([&] {
                for (int c = 0; c < kCallbacksPerChunk; ++c) {
                    TRNWK_SOUNDDEVICE_Impl::AudioCallback(device, stream.data(), kCallbackBytes);
                    benchmark::DoNotOptimize(stream.data());
                }
            });
        },
        "plain_sum",
        [&] {
            return Seconds([&] {
                for (int c = 0; c < kCallbacksPerChunk; ++c) {
                    std::fill(mix.begin(), mix.end(), 0.0f);
                    for (int v = 0; v < kVoices; ++v) {
                        const float* in = ready[v].data();
                        const float w = weights[v];
                        for (size_t i = 0; i < mix.size(); ++i) mix[i] += in[i] * w;
                    }
                    benchmark::DoNotOptimize(mix.data());
                    benchmark::ClobberMemory();
                }
            });
        });
    state.counters["allocations_per_callback"] = allocationsPerCallback;
    ReleaseVoices(*device, voices);
    if (allocationsPerCallback != 0) state.SkipWithError("the callback allocates in steady state");
}

void Voices48kHz(benchmark::State& state) {
    MixerAgainstPlainSum(state, 48000);
}
void Voices22050Hz(benchmark::State& state) {
    MixerAgainstPlainSum(state, 22050);
}

} // namespace

BENCHMARK(Voices48kHz)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(Voices22050Hz)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv) {
    // Before SDL allocates anything.
    SDL_SetMemoryFunctions(&CountedMalloc, &CountedCalloc, &CountedRealloc, &std::free);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!ReserveGuestMemory()) return 1;
    GuestHeap::Init();
    if (CreateSoundDevice(&CurrentSoundDevice) <= 0) return 1;
    // The benchmark pulls the callback itself, as the tests do.
    SDL_PauseAudioDevice(LoadCurrentSoundDevice()->outputDevice, 1);
    Config::MuteOnFocusLost.SetValue(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
