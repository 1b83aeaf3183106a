// The mixer behind the device's output, pulled by the tests themselves (the
// output paused) on a fake clock with fake media answers: a scene of many
// buffers against a reference mix the test computes in plain float
// arithmetic, and the edge cases one by one.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "audio/sound_3d_buffer.h"
#include "audio/sound_categories.h"
#include "audio/sound_mixer.h"
#include "audio/xbox_adpcm.h"
#include "base/process_state.h"
#include "sound_test_support.h"
#include "window/game_window.h"

namespace {

constexpr int kCallbackBytes = 4096; // what the device asks for: 512 frames of two floats
constexpr float kPi = 3.14159265f;

std::atomic<int64_t> FakeClockNs {0};
std::atomic<bool> FakeMediaSupported {true};
std::atomic<bool> FakeMediaPlaying {false};
int64_t FakeNow() {
    return FakeClockNs.load();
}
bool FakeSupported() {
    return FakeMediaSupported.load();
}
bool FakePlaying() {
    return FakeMediaPlaying.load();
}

// Source samples of a format as bytes.
std::vector<uint8_t> U8Samples(size_t count, float frequency, float rate, float amplitude = 120.0f) {
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(128.0f + amplitude * std::sin(2 * kPi * frequency * float(i) / rate));
    return out;
}
template <typename T>
std::vector<uint8_t> IntSamples(size_t count, float frequency, float rate, double amplitude) {
    std::vector<uint8_t> out(count * sizeof(T));
    for (size_t i = 0; i < count; ++i) {
        const T s = static_cast<T>(amplitude * std::sin(2 * kPi * frequency * float(i) / rate));
        std::memcpy(out.data() + i * sizeof(T), &s, sizeof s);
    }
    return out;
}
std::vector<uint8_t> S16Samples(size_t count, float frequency, float rate, double amplitude = 30000.0) {
    return IntSamples<int16_t>(count, frequency, rate, amplitude);
}
std::vector<uint8_t> S32Samples(size_t count, float frequency, float rate, double amplitude = 2.0e9) {
    return IntSamples<int32_t>(count, frequency, rate, amplitude);
}
// 16-bit samples 0, 1, 2, ...: the source position of every output sample shows.
std::vector<uint8_t> S16Ramp(size_t count) {
    std::vector<uint8_t> out(count * 2);
    for (size_t i = 0; i < count; ++i) {
        const int16_t s = static_cast<int16_t>(i);
        std::memcpy(out.data() + 2 * i, &s, 2);
    }
    return out;
}
std::vector<uint8_t> S16Constant(size_t count, int16_t value) {
    std::vector<uint8_t> out(count * 2);
    for (size_t i = 0; i < count; ++i) std::memcpy(out.data() + 2 * i, &value, 2);
    return out;
}

// ---------------------------------------------------------------- reference

int32_t SampleBytes(SDL_AudioFormat format) {
    return SDL_AUDIO_BITSIZE(format) / 8;
}

// One source sample as the output float. SDL2 converts 8- and 16-bit samples
// exactly (x / 128 - 1, x / 32768); 32-bit ones it converts as its top 24
// bits times 1 / 8388607 (2^-23 (1 + 2^-23) in single precision), not x / 2^31.
float ReferenceSample(const uint8_t* at, SDL_AudioFormat format) {
    switch (format) {
    case AUDIO_U8: return static_cast<float>(*at) / 128.0f - 1.0f;
    case AUDIO_S16LSB: {
        int16_t s;
        std::memcpy(&s, at, 2);
        return static_cast<float>(s) / 32768.0f;
    }
    case AUDIO_S32LSB: {
        int32_t s;
        std::memcpy(&s, at, 4);
        return static_cast<float>(s >> 8) * 0.00000011920930376163766f;
    }
    default: ADD_FAILURE() << "no reference conversion for format " << format; return 0.0f;
    }
}

// One buffer as the reference sees it: its data, settings and cursors,
// copied from the real buffer once it is set up, then advanced by the
// reference alone.
struct ReferenceVoice {
    std::vector<uint8_t> data;
    SDL_AudioFormat format = AUDIO_S16LSB;
    int32_t channels = 1, rate = 48000;
    bool looping = false, streamed = false, playing = false;
    int32_t loopStart = 0, loopLength = 0, cursor = 0, available = 0;
    float gain = 1.0f, pan = 0.0f;
    int32_t category = 0;
    bool spatial = false;
    float position[3] = {}, minimum = 1.0f, maximum = 1e9f;
    // At 48 kHz the conversion is the formula above (samples wait here until
    // taken); at any other rate the test's own SDL stream converts.
    std::deque<float> pending;
    SDL_AudioStream* stream = nullptr;

    explicit ReferenceVoice(TRNWK_SOUNDBUFFER_Impl& b) {
        std::lock_guard lock(b.mutex);
        data.assign(b.data, b.data + b.size);
        format = b.sourceFormat;
        channels = b.channels;
        rate = b.rate;
        looping = b.looping;
        streamed = b.streamed;
        playing = b.playing;
        loopStart = b.loopStart;
        loopLength = b.loopLength;
        cursor = b.playCursor;
        available = b.available;
        gain = b.gain;
        pan = b.pan;
        category = b.category;
        if (b.descriptionFlags & kSoundDescription3D) {
            spatial = true;
            position[0] = b.part3d->positionX;
            position[1] = b.part3d->positionY;
            position[2] = b.part3d->positionZ;
            minimum = b.part3d->minDistance;
            maximum = b.part3d->maxDistance;
        }
        if (rate != 48000) stream = SDL_NewAudioStream(format, uint8_t(channels), rate, AUDIO_F32LSB, 2, 48000);
    }
    ~ReferenceVoice() {
        if (stream) SDL_FreeAudioStream(stream);
    }
    ReferenceVoice(const ReferenceVoice&) = delete;
    ReferenceVoice& operator=(const ReferenceVoice&) = delete;

    void Stop() {
        playing = false;
        pending.clear();
        if (stream) SDL_AudioStreamClear(stream);
    }

    // The source bytes of one pull, byte by byte.
    std::vector<uint8_t> Take(int32_t take) {
        std::vector<uint8_t> bytes(static_cast<size_t>(take));
        const int32_t size = static_cast<int32_t>(data.size());
        if (looping && !streamed && loopLength > 0) {
            const int32_t end = loopStart + loopLength;
            int32_t pos = cursor < end ? cursor : loopStart;
            for (uint8_t& byte : bytes) {
                if (pos >= end) pos = loopStart;
                byte = data[static_cast<size_t>(pos++)];
            }
            cursor = pos;
            available = loopLength;
        } else {
            for (int32_t k = 0; k < take; ++k)
                bytes[static_cast<size_t>(k)] = data[size_t((int64_t(cursor) + k) % size)];
            cursor = static_cast<int32_t>((int64_t(cursor) + take) % size);
            available = available > take ? available - take : 0;
        }
        return bytes;
    }

    // What this voice gives to a callback of `n` bytes: output samples.
    std::vector<float> Pull(int32_t n) {
        if (!playing || data.empty() || (!looping && available <= 0)) {
            if (!looping && available <= 0) Stop();
            return {};
        }
        const int32_t sourceFrame = SampleBytes(format) * channels;
        const float perSourceByte = 48000.0f / float(rate) * 8.0f / float(sourceFrame);
        int32_t need = static_cast<int32_t>(float(n) / perSourceByte);
        need -= need % sourceFrame;
        const int32_t take = looping ? need : std::min(available, need);
        if (take <= 0) return {};
        const std::vector<uint8_t> bytes = Take(take);
        if (!looping && available <= 0) Stop();
        std::vector<float> out;
        if (stream) {
            SDL_AudioStreamPut(stream, bytes.data(), take);
            const int32_t got = SDL_AudioStreamAvailable(stream);
            if (got <= 0) return {};
            out.resize(size_t(std::min(got, n)) / 4);
            SDL_AudioStreamGet(stream, out.data(), int(out.size() * 4));
            return out;
        }
        const int32_t sampleBytes = SampleBytes(format);
        for (int32_t at = 0; at + sourceFrame <= take; at += sourceFrame) {
            const float left = ReferenceSample(&bytes[size_t(at)], format);
            const float right = channels == 1 ? left : ReferenceSample(&bytes[size_t(at + sampleBytes)], format);
            pending.push_back(left);
            pending.push_back(right);
        }
        const size_t count = std::min(pending.size(), size_t(n) / 4);
        out.assign(pending.begin(), pending.begin() + std::ptrdiff_t(count));
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(count));
        return out;
    }
};

// The mix of one callback of `bytes` bytes over `voices` in order, as the
// bytes the output would get.
struct ReferenceMixer {
    float listener[3] = {};
    float rolloff = 1.0f;
    size_t clipped = 0; // samples above the knee, so a scene shows it reaches the clip

    float DistanceGain(const ReferenceVoice& v) const {
        if (!v.spatial) return 1.0f;
        const float dx = v.position[0] - listener[0], dy = v.position[1] - listener[1],
                    dz = v.position[2] - listener[2];
        const float d = std::max(std::min(v.maximum, std::sqrt(dx * dx + dy * dy + dz * dz)), v.minimum);
        return std::min(1.0f, v.minimum / (v.minimum + (d - v.minimum) * rolloff));
    }
    static float Volume(const ReferenceVoice& v, float attenuation) {
        if (!v.streamed) return Config::EffectsVolume.Value;
        if (v.category == 3 || v.category == 4) return Config::CutsceneVolume.Value;
        if (v.category == 1) return Config::MusicVolume.Value * attenuation;
        return Config::VoicesVolume.Value;
    }

    std::vector<uint8_t> Mix(std::vector<ReferenceVoice*>& voices, int bytes, float attenuation) {
        const int32_t n = bytes - bytes % 8;
        std::vector<float> mix(size_t(n) / 4, 0.0f);
        const float master = Config::MasterVolume.Value;
        for (ReferenceVoice* v : voices) {
            std::vector<float> s = v->Pull(n);
            if (s.empty()) continue;
            if (v->pan != 0.0f)
                for (size_t i = v->pan > 0 ? 0 : 1; i < s.size(); i += 2) s[i] *= 1.0f - std::fabs(v->pan);
            const float weight = DistanceGain(*v) * v->gain * Volume(*v, attenuation) * master;
            for (size_t i = 0; i < s.size(); ++i) mix[i] += s[i] * weight;
        }
        for (float& x : mix) {
            const float a = std::fabs(x);
            if (a <= 0.8f) continue;
            ++clipped;
            const float bent = 0.8f + 0.2f * std::tanh((a - 0.8f) / 0.2f);
            x = x < 0 ? -bent : bent;
        }
        std::vector<uint8_t> out(size_t(bytes), 0);
        std::memcpy(out.data(), mix.data(), mix.size() * 4);
        return out;
    }
};

// -------------------------------------------------------------------- fixture

class SoundMixerTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        SetSoundMixerHooks({&FakeNow, &FakeSupported, &FakePlaying});
        FakeClockNs = 1'000'000'000;
        PreviousMixTimeNs = FakeClockNs.load();
        FakeMediaSupported = true;
        FakeMediaPlaying = false;
        MusicAttenuationFactor = 1.0f;
        device->SetPosition(0, 0, 0, 0);
        device->SetRolloffFactor(1.0f, 0);
    }
    void TearDown() override {
        for (TRNWK_SOUNDBUFFER_Impl* b : made_) Release(b);
        SetSoundMixerHooks({});
        SoundTest::TearDown();
    }

    // A buffer of the current device holding `bytes` (its own copy in guest
    // memory, static until locked).
    TRNWK_SOUNDBUFFER_Impl* Make(const SoundFormat& format, const std::vector<uint8_t>& bytes, uint32_t flags = 0) {
        TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(format, uint32_t(bytes.size()), flags);
        if (!b) return nullptr;
        std::memcpy(b->data, bytes.data(), bytes.size());
        made_.push_back(b);
        return b;
    }
    // Marks `b` streamed with `bytes` of it available (a Lock and Unlock from
    // byte 0, as the game refills a ring).
    static void Stream(TRNWK_SOUNDBUFFER_Impl* b, uint32_t bytes) {
        void* first = nullptr;
        uint32_t firstSize = 0;
        ASSERT_EQ(b->Lock(0, bytes, &first, &firstSize, nullptr, nullptr, 0), kSoundOk);
        ASSERT_EQ(b->Unlock(first, firstSize, nullptr, 0), kSoundOk);
    }
    static void SetCategory(TRNWK_SOUNDBUFFER_Impl* b, int32_t category) {
        std::lock_guard lock(b->mutex);
        b->category = category;
    }

    // One callback of `bytes` bytes, pulled as SDL's audio thread would.
    std::vector<uint8_t> PullBytes(int bytes) {
        std::vector<uint8_t> stream(size_t(bytes), 0xCD); // SDL2 does not clear it
        TRNWK_SOUNDDEVICE_Impl::AudioCallback(device, stream.data(), bytes);
        return stream;
    }
    std::vector<float> Pull(int bytes = kCallbackBytes) {
        std::vector<uint8_t> raw = PullBytes(bytes);
        std::vector<float> out(raw.size() / 4);
        std::memcpy(out.data(), raw.data(), out.size() * 4);
        return out;
    }
    void Advance(int64_t ns) { FakeClockNs += ns; }

    // Every volume 1, no focus muting, no attenuation, unless a test says otherwise.
    ScopedSetting<decltype(Config::MasterVolume)> master_ {Config::MasterVolume, 1.0f};
    ScopedSetting<decltype(Config::MusicVolume)> music_ {Config::MusicVolume, 1.0f};
    ScopedSetting<decltype(Config::EffectsVolume)> effects_ {Config::EffectsVolume, 1.0f};
    ScopedSetting<decltype(Config::VoicesVolume)> voices_ {Config::VoicesVolume, 1.0f};
    ScopedSetting<decltype(Config::CutsceneVolume)> cutscene_ {Config::CutsceneVolume, 1.0f};
    ScopedSetting<decltype(Config::MuteOnFocusLost)> mute_ {Config::MuteOnFocusLost, false};
    ScopedSetting<decltype(Config::MusicAttenuation)> attenuation_ {Config::MusicAttenuation, false};
    std::vector<TRNWK_SOUNDBUFFER_Impl*> made_;
};

const SoundFormat kU8Mono48 {kWaveFormatPcm, 1, 48000, 8};
const SoundFormat kS16Mono48 {kWaveFormatPcm, 1, 48000, 16};
const SoundFormat kS16Stereo48 {kWaveFormatPcm, 2, 48000, 16};
const SoundFormat kS32Mono48 {kWaveFormatPcm, 1, 48000, 32};
const SoundFormat kAdpcmMono48 {kXboxAdpcmFormatTag, 1, 48000, 4};
const SoundFormat kS16Mono22 {kWaveFormatPcm, 1, 22050, 16};
const SoundFormat kU8Stereo22 {kWaveFormatPcm, 2, 22050, 8};

// Random Xbox ADPCM blocks (valid step indices).
std::vector<uint8_t> AdpcmBlocks(uint32_t blocks, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> data(blocks * kXboxAdpcmBlockBytes);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
    for (uint32_t b = 0; b < blocks; ++b) {
        data[b * kXboxAdpcmBlockBytes + 2] = static_cast<uint8_t>(random() % 89);
        data[b * kXboxAdpcmBlockBytes + 3] = 0;
    }
    return data;
}

} // namespace

// ------------------------------------------------------------------- the scene

TEST_F(SoundMixerTest, ManyBuffersMixBitForBitAsTheReference) {
    ScopedSetting master(Config::MasterVolume, 0.9f);
    ScopedSetting music(Config::MusicVolume, 0.8f);
    ScopedSetting effects(Config::EffectsVolume, 0.7f);
    ScopedSetting voices(Config::VoicesVolume, 0.6f);
    ScopedSetting cutscene(Config::CutsceneVolume, 0.5f);
    ScopedSetting attenuation(Config::MusicAttenuation, true);
    FakeMediaPlaying = true; // the music sinks while the scene plays
    device->SetPosition(1.0f, 0.0f, 0.0f, 0);
    device->SetRolloffFactor(1.5f, 0);

    // 1: 8-bit mono, static, looping around its whole data, panned right.
    TRNWK_SOUNDBUFFER_Impl* u8 = Make(kU8Mono48, U8Samples(3000, 310, 48000));
    u8->SetVolume(-300);
    u8->SetPan(0.5f);
    u8->Play(0, 0, kPlayLooping);
    // 2: 16-bit stereo, static, looping a region, panned left.
    TRNWK_SOUNDBUFFER_Impl* region = Make(kS16Stereo48, S16Samples(4000, 520, 48000 * 2));
    ASSERT_EQ(region->SetLoopRegion(1000, 4000), kSoundOk);
    region->SetPan(-0.25f);
    region->Play(0, 0, kPlayLooping);
    // 3: 32-bit mono, streamed music, looping its ring.
    TRNWK_SOUNDBUFFER_Impl* s32 = Make(kS32Mono48, S32Samples(1500, 700, 48000));
    Stream(s32, 6000);
    s32->SetVolume(-200);
    s32->Play(0, 0, kPlayLooping);
    SetCategory(s32, kSoundCategoryMusic);
    // 4: Xbox ADPCM decoded to 16-bit, static, looping, placed in the world.
    TRNWK_SOUNDBUFFER_Impl* adpcm = NewBuffer(kAdpcmMono48, 20 * 130, kSoundDescription3D);
    made_.push_back(adpcm);
    std::vector<uint8_t> blocks = AdpcmBlocks(20, 7);
    ASSERT_EQ(adpcm->SetBufferData(blocks.data(), uint32_t(blocks.size())), kSoundOk);
    ASSERT_EQ(adpcm->size, 20 * 130);
    adpcm->part3d->SetPosition(4.0f, 4.0f, 0.0f, 0);
    adpcm->part3d->SetMaxDistance(100.0f, 0);
    adpcm->Play(0, 0, kPlayLooping);
    // 5: 16-bit mono one-shot that runs out after a few callbacks.
    TRNWK_SOUNDBUFFER_Impl* once = Make(kS16Mono48, S16Samples(1400, 1100, 48000, 20000));
    once->Play(0, 0, 0);
    // 6: 16-bit stereo cutscene stream with part of its ring filled, not looping.
    TRNWK_SOUNDBUFFER_Impl* scene = Make(kS16Stereo48, S16Samples(6000, 260, 48000 * 2));
    Stream(scene, 7000);
    scene->Play(0, 0, 0);
    SetCategory(scene, kSoundCategoryCutsceneMusic);
    // 7: 16-bit mono at 22,050 Hz, static, looping, near the listener.
    TRNWK_SOUNDBUFFER_Impl* slow = Make(kS16Mono22, S16Samples(2205, 441, 22050), kSoundDescription3D);
    slow->part3d->SetPosition(1.5f, 0.0f, 0.0f, 0);
    slow->Play(0, 0, kPlayLooping);
    // 8: 8-bit stereo at 22,050 Hz, a streamed voice, looping, hard right.
    TRNWK_SOUNDBUFFER_Impl* voice = Make(kU8Stereo22, U8Samples(9000, 150, 44100));
    Stream(voice, 9000);
    voice->SetPan(1.0f);
    voice->Play(0, 0, kPlayLooping);
    SetCategory(voice, kSoundCategoryVoice);
    // 9: a tiny streamed ring of another category, wrapping many times per callback.
    TRNWK_SOUNDBUFFER_Impl* tiny = Make(kS16Mono48, S16Samples(50, 960, 48000));
    Stream(tiny, 100);
    tiny->Play(0, 0, kPlayLooping);
    SetCategory(tiny, kSoundCategoryOtherStream);

    std::vector<TRNWK_SOUNDBUFFER_Impl*> buffers = {u8, region, s32, adpcm, once, scene, slow, voice, tiny};
    std::vector<std::unique_ptr<ReferenceVoice>> owned;
    std::vector<ReferenceVoice*> refs;
    for (TRNWK_SOUNDBUFFER_Impl* b : buffers) {
        ASSERT_NE(b, nullptr);
        owned.push_back(std::make_unique<ReferenceVoice>(*b));
        refs.push_back(owned.back().get());
    }
    ReferenceMixer reference;
    reference.listener[0] = 1.0f;
    reference.rolloff = 1.5f;

    // Uneven callbacks, some not whole frames, on an uneven clock.
    const int sizes[] = {4096, 4096, 1000, 4100, 2048, 12,   4096, 3003, 4096, 4096, 4096, 8,
                         4096, 4096, 4096, 4096, 4096, 2000, 4096, 4096, 4096, 4096, 4096, 4096};
    int64_t step = 3'000'000;
    for (size_t c = 0; c < std::size(sizes); ++c) {
        Advance(step);
        step = step * 7 % 29'000'000 + 1'000'000;
        const std::vector<uint8_t> got = PullBytes(sizes[c]);
        const std::vector<uint8_t> want = reference.Mix(refs, sizes[c], MusicAttenuationFactor.load());
        ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size()), 0) << "callback " << c;
        for (size_t i = 0; i < buffers.size(); ++i) {
            std::lock_guard lock(buffers[i]->mutex);
            EXPECT_EQ(buffers[i]->playCursor, refs[i]->cursor) << "buffer " << i << ", callback " << c;
            EXPECT_EQ(buffers[i]->available, refs[i]->available) << "buffer " << i << ", callback " << c;
            EXPECT_EQ(buffers[i]->playing, refs[i]->playing) << "buffer " << i << ", callback " << c;
        }
    }
    // The scene reached what it was built for.
    EXPECT_GT(reference.clipped, 0u);
    EXPECT_LT(MusicAttenuationFactor.load(), 0.9f);
    EXPECT_FALSE(once->playing);
    EXPECT_FALSE(scene->playing);
    EXPECT_GE(region->playCursor, 1000);
    EXPECT_LE(region->playCursor, 5000);
}

// ----------------------------------------------------------------- edge cases

TEST_F(SoundMixerTest, NeedIsWorkedOutInSinglePrecisionThenWholeSourceFrames) {
    const struct {
        SoundFormat format;
        int bytes;
        int32_t need;
    } cases[] = {
        {{kWaveFormatPcm, 1, 21000, 8}, 4096, 223}, // 224 in exact arithmetic
        {{kWaveFormatPcm, 1, 22050, 16}, 4096, 470},
        {{kWaveFormatPcm, 2, 44100, 16}, 4096, 1880}, // 1881 cut to whole frames
        {{kWaveFormatPcm, 1, 11025, 16}, 4096, 234},  // 235 cut
        {{kWaveFormatPcm, 1, 22050, 16}, 1004, 114},  // the callback cut to 1000 bytes first
        {{kWaveFormatPcm, 2, 48000, 32}, 4096, 4096},
        {{kWaveFormatPcm, 1, 100, 16}, 4096, 2},
        {{kWaveFormatPcm, 1, 200000, 8}, 4096, 2133},
    };
    for (const auto& c : cases) {
        TRNWK_SOUNDBUFFER_Impl* b = Make(c.format, std::vector<uint8_t>(20000, 0x11));
        b->Play(0, 0, kPlayLooping);
        Pull(c.bytes);
        EXPECT_EQ(b->playCursor, c.need) << c.format.rate << " Hz, " << c.format.channels << " x " << c.format.bits;
        Release(b);
        made_.pop_back();
    }
}

TEST_F(SoundMixerTest, CopiesFollowTheLoopRegionOrTheRing) {
    // Source sample i has the value i, so each output sample tells which
    // source sample it came from.
    auto sources = [](const std::vector<float>& out) {
        std::vector<int> at;
        for (size_t i = 0; i < out.size(); i += 2) at.push_back(int(std::lround(out[i] * 32768.0f)));
        return at;
    };
    auto expect = [](std::initializer_list<std::pair<int, int>> runs) {
        std::vector<int> at;
        for (auto [from, to] : runs)
            for (int i = from; i < to; ++i) at.push_back(i);
        return at;
    };
    const struct {
        const char* what;
        int32_t size, loopStart, loopLength, cursor;
        std::vector<int> samples; // one callback of 512 frames = 1024 source bytes
        int32_t cursorAfter, availableAfter;
    } cases[] = {
        // The region's end, then the whole region, then its start again.
        {"cursor inside the region", 2000, 400, 600, 900, expect({{450, 500}, {200, 500}, {200, 362}}), 724, 600},
        {"cursor past the region's end", 2000, 400, 600, 1500, expect({{200, 500}, {200, 412}}), 824, 600},
        {"cursor before the region", 2000, 400, 600, 100, expect({{50, 500}, {200, 262}}), 524, 600},
        {"region ending at the data's end", 2000, 1000, 1000, 1800, expect({{900, 1000}, {500, 912}}), 1824, 1000},
        // No region: around the whole data, as often as needed.
        {"ring of 100 bytes", 100, 0, 0, 30,
         [] {
             std::vector<int> at;
             for (int k = 0; k < 512; ++k) at.push_back((15 + k) % 50);
             return at;
         }(),
         (30 + 1024) % 100, 0},
    };
    for (const auto& c : cases) {
        TRNWK_SOUNDBUFFER_Impl* b = Make(kS16Mono48, S16Ramp(size_t(c.size) / 2));
        if (c.loopLength) {
            ASSERT_EQ(b->SetLoopRegion(uint32_t(c.loopStart), uint32_t(c.loopLength)), kSoundOk);
        }
        b->Play(0, 0, kPlayLooping);
        ASSERT_EQ(b->SetCurrentPosition(uint32_t(c.cursor)), kSoundOk);
        EXPECT_EQ(sources(Pull()), c.samples) << c.what;
        EXPECT_EQ(b->playCursor, c.cursorAfter) << c.what;
        EXPECT_EQ(b->available, c.availableAfter) << c.what;
        Release(b);
        made_.pop_back();
    }
}

TEST_F(SoundMixerTest, ARunOutBufferStopsButItsLastChunkIsHeard) {
    // A static one-shot with 100 bytes left and a need of 1024.
    TRNWK_SOUNDBUFFER_Impl* b = Make(kS16Mono48, S16Constant(562, 16384));
    b->Play(0, 0, 0);
    Pull();
    ASSERT_EQ(b->available, 100);
    ASSERT_TRUE(b->playing);
    const std::vector<float> out = Pull();
    EXPECT_FALSE(b->playing);
    EXPECT_EQ(b->available, 0);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i < 100 ? 0.5f : 0.0f) << i;
    // Once it has stopped it adds nothing and stays stopped.
    for (float x : Pull()) ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(b->GetStatus(), 0u);
}

TEST_F(SoundMixerTest, StreamedRingWithoutDataStopsUnlessLooping) {
    TRNWK_SOUNDBUFFER_Impl* once = Make(kS16Mono48, S16Constant(2000, 8192));
    TRNWK_SOUNDBUFFER_Impl* looped = Make(kS16Mono48, S16Constant(2000, 8192));
    Stream(once, 300);
    Stream(looped, 300);
    once->Play(0, 0, 0);
    looped->Play(0, 0, kPlayLooping);
    const std::vector<float> out = Pull();
    // once: its 300 bytes (150 frames) at gain 1; looped: a full callback.
    EXPECT_EQ(out[0], 2 * 0.25f);
    EXPECT_EQ(out[299], 2 * 0.25f);
    EXPECT_EQ(out[300], 0.25f);
    EXPECT_FALSE(once->playing);
    EXPECT_TRUE(looped->playing);
    EXPECT_EQ(looped->available, 0);
    Pull();
    EXPECT_TRUE(looped->playing) << "a looping ring keeps playing what it holds";
    EXPECT_EQ(looped->playCursor, (2 * 1024) % 4000);
}

TEST_F(SoundMixerTest, PanSilencesOrHalvesOneSide) {
    const struct {
        float pan, left, right;
    } cases[] = {
        {0.5f, 0.25f, 0.5f}, {-1.0f, 0.5f, 0.0f}, {1.0f, 0.0f, 0.5f}, {-0.25f, 0.5f, 0.375f}, {0.0f, 0.5f, 0.5f}};
    for (const auto& c : cases) {
        TRNWK_SOUNDBUFFER_Impl* b = Make(kS16Mono48, S16Constant(1000, 16384));
        b->SetPan(c.pan);
        b->Play(0, 0, kPlayLooping);
        const std::vector<float> out = Pull();
        for (size_t i = 0; i < out.size(); i += 2) {
            ASSERT_EQ(out[i], c.left) << "pan " << c.pan << " at " << i;
            ASSERT_EQ(out[i + 1], c.right) << "pan " << c.pan << " at " << i;
        }
        Release(b);
        made_.pop_back();
    }
}

TEST_F(SoundMixerTest, DistanceAttenuation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float x, y, z, minimum, maximum, rolloff;
        float gain; // NaN: the buffer adds nothing
    } cases[] = {
        {"distance 10", 6, 8, 0, 1, 1e9f, 1, 0.1f},
        {"inside the minimum distance", 0.3f, 0.4f, 0, 1, 1e9f, 1, 1.0f},
        {"no rolloff", 60, 80, 0, 1, 1e9f, 0, 1.0f},
        {"beyond the maximum distance", 0, 0, 1000, 2, 10, 1, 2.0f / 10.0f},
        {"rolloff 1.5", 0, 5, 0, 1, 1e9f, 1.5f, 1.0f / 7.0f},
        {"NaN position", nan, 0, 0, 1, 1e9f, 1, nan},
        {"minimum distance 0 at the listener", 0, 0, 0, 0, 1e9f, 1, nan},
    };
    for (const auto& c : cases) {
        device->SetRolloffFactor(c.rolloff, 0);
        // The 3D buffer, and a plain one beside it that must still be heard.
        TRNWK_SOUNDBUFFER_Impl* placed = Make(kS16Mono48, S16Constant(1000, 16384), kSoundDescription3D);
        TRNWK_SOUNDBUFFER_Impl* plain = Make(kS16Mono48, S16Constant(1000, 2048));
        placed->part3d->SetPosition(c.x, c.y, c.z, 0);
        placed->part3d->SetMinDistance(c.minimum, 0);
        placed->part3d->SetMaxDistance(c.maximum, 0);
        placed->Play(0, 0, kPlayLooping);
        plain->Play(0, 0, kPlayLooping);
        const std::vector<float> out = Pull();
        const float expected = (std::isnan(c.gain) ? 0.0f : 0.5f * c.gain) + 0.0625f;
        for (float x : out) ASSERT_FLOAT_EQ(x, expected) << c.what;
        EXPECT_EQ(placed->playCursor, 1024) << c.what << ": a silent buffer still advances";
        Release(placed);
        Release(plain);
        made_.clear();
    }
}

TEST_F(SoundMixerTest, CategoriesPickTheirVolumeSetting) {
    ScopedSetting music(Config::MusicVolume, 0.5f);
    ScopedSetting effects(Config::EffectsVolume, 0.25f);
    ScopedSetting voices(Config::VoicesVolume, 0.125f);
    ScopedSetting cutscene(Config::CutsceneVolume, 0.0625f);
    const struct {
        bool streamed;
        int32_t category;
        float volume;
    } cases[] = {
        {true, 0, 0.125f}, {true, 1, 0.5f},   {true, 2, 0.125f}, {true, 3, 0.0625f}, {true, 4, 0.0625f},
        {false, 0, 0.25f}, {false, 1, 0.25f}, {false, 2, 0.25f}, {false, 3, 0.25f},  {false, 4, 0.25f},
    };
    for (const auto& c : cases) {
        TRNWK_SOUNDBUFFER_Impl* b = Make(kS16Mono48, S16Constant(1000, 16384));
        if (c.streamed) Stream(b, 2000);
        b->Play(0, 0, kPlayLooping);
        SetCategory(b, c.category);
        EXPECT_EQ(Pull()[0], 0.5f * c.volume) << (c.streamed ? "streamed" : "static") << " " << c.category;
        Release(b);
        made_.pop_back();
    }
}

TEST_F(SoundMixerTest, MasterVolumeIsNotClampedAndTheClipBendsWhatPassesTheKnee) {
    EXPECT_EQ(SoftClipSample(0.8f), 0.8f);
    EXPECT_EQ(SoftClipSample(-0.5f), -0.5f);
    EXPECT_NEAR(SoftClipSample(1.0f), 0.9523f, 1e-4f);
    EXPECT_NEAR(SoftClipSample(-2.0f), -0.999998f, 1e-6f);
    EXPECT_EQ(SoftClipSample(std::numeric_limits<float>::infinity()), 1.0f);
    // Through the mix: a 0.5 sample at master 2 is 1.0 before the clip.
    ScopedSetting master(Config::MasterVolume, 2.0f);
    TRNWK_SOUNDBUFFER_Impl* b = Make(kS16Mono48, S16Constant(1000, 16384));
    b->Play(0, 0, kPlayLooping);
    EXPECT_EQ(Pull()[0], SoftClipSample(1.0f));
}

TEST_F(SoundMixerTest, FocusMutingSilencesTheMixWhileBuffersAdvance) {
    ScopedSetting mute(Config::MuteOnFocusLost, true);
    GameWindow::WindowFocused = false;
    TRNWK_SOUNDBUFFER_Impl* b = Make(kS16Mono48, S16Constant(4000, 16384));
    b->Play(0, 0, kPlayLooping);
    for (float x : Pull()) ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(b->playCursor, 1024);
    GameWindow::WindowFocused = true;
    EXPECT_EQ(Pull()[0], 0.5f);
    EXPECT_EQ(b->playCursor, 2048);
    GameWindow::WindowFocused = false;
}

TEST_F(SoundMixerTest, ExitingGivesSilenceAndLeavesBuffersWhereTheyAre) {
    TRNWK_SOUNDBUFFER_Impl* b = Make(kS16Mono48, S16Constant(4000, 16384));
    b->Play(0, 0, kPlayLooping);
    ProcessExiting = true;
    const std::vector<uint8_t> out = PullBytes(4100);
    ProcessExiting = false;
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 4100);
    EXPECT_EQ(b->playCursor, 0);
    // The part of a frame at the end of a callback is silence too.
    const std::vector<uint8_t> next = PullBytes(4100);
    EXPECT_EQ(std::count(next.end() - 4, next.end(), 0), 4);
    EXPECT_EQ(b->playCursor, 1024);
}

TEST_F(SoundMixerTest, MusicAttenuationFollowsMediaWhateverTheCallbackSizes) {
    ScopedSetting attenuation(Config::MusicAttenuation, true);
    // One second in uneven steps, with callbacks of uneven sizes.
    const int64_t stepsMs[] = {1, 10, 250, 3, 96, 40, 100, 0, 200, 50, 150, 100};
    const int sizes[] = {4096, 16, 2048, 4096, 8, 1000, 4096, 4096, 512, 4096, 64, 4096};
    auto secondOfCallbacks = [&] {
        for (size_t i = 0; i < std::size(stepsMs); ++i) {
            Advance(stepsMs[i] * 1'000'000);
            PullBytes(sizes[i]);
        }
    };
    FakeMediaPlaying = true;
    secondOfCallbacks();
    EXPECT_NEAR(MusicAttenuationFactor.load(), std::exp(-2.5f), 1e-5f); // about 0.082
    // Media stops: back up the same way.
    FakeMediaPlaying = false;
    secondOfCallbacks();
    EXPECT_NEAR(MusicAttenuationFactor.load(), 1.0f - (1.0f - std::exp(-2.5f)) * std::exp(-2.5f), 1e-5f);
    // A long gap reaches the target exactly, never past it.
    FakeMediaPlaying = true;
    Advance(3'600'000'000'000);
    Pull();
    EXPECT_EQ(MusicAttenuationFactor.load(), 0.0f);
    // With the setting off, or without media support, it is 1 at once.
    {
        ScopedSetting off(Config::MusicAttenuation, false);
        Advance(1'000'000);
        Pull();
        EXPECT_EQ(MusicAttenuationFactor.load(), 1.0f);
    }
    Advance(1'000'000'000);
    Pull();
    ASSERT_LT(MusicAttenuationFactor.load(), 0.1f);
    FakeMediaSupported = false;
    Advance(1'000'000);
    Pull();
    EXPECT_EQ(MusicAttenuationFactor.load(), 1.0f);
}

TEST_F(SoundMixerTest, MusicIsAttenuatedAndNothingElse) {
    ScopedSetting attenuation(Config::MusicAttenuation, true);
    TRNWK_SOUNDBUFFER_Impl* music = Make(kS16Mono48, S16Constant(4000, 16384));
    TRNWK_SOUNDBUFFER_Impl* effect = Make(kS16Mono48, S16Constant(4000, 4096));
    Stream(music, 8000);
    music->Play(0, 0, kPlayLooping);
    SetCategory(music, kSoundCategoryMusic);
    effect->Play(0, 0, kPlayLooping);
    FakeMediaPlaying = true;
    Advance(1'000'000'000);
    // One second: the factor went from 1 to e^-2.5; the effect keeps its level.
    EXPECT_FLOAT_EQ(Pull()[0], 0.5f * std::exp(-2.5f) + 0.125f);
}
