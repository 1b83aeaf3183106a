// The sound device on SDL2: its output (opened on the driver SDL_AUDIODRIVER
// names, playing the mix, heard through SDL's disk driver), the
// listener values, the buffer set, replacing the device, and the failures:
// no audio driver, no handle block.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "runtime/segregated_heap.h"
#include "sound_test_support.h"
#include "support/file_text.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

const SoundFormat kPcm16 {kWaveFormatPcm, 1, 22050, 16};

class SoundDeviceTest : public SoundTest {
protected:
    // Replaces the current device (destroying the old one) and returns the new one.
    TRNWK_SOUNDDEVICE_Impl* ReplaceDevice() {
        EXPECT_GT(CreateSoundDevice(&CurrentSoundDevice), 0);
        device = LoadCurrentSoundDevice();
        return device;
    }
};

} // namespace

TEST_F(SoundDeviceTest, OpensFloatStereoAt48kHzOnTheDriverTheEnvironmentNames) {
    ReplaceDevice(); // a new device, not yet paused by the fixture
    EXPECT_NE(device->outputDevice, 0u);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(device->outputDevice), SDL_AUDIO_PLAYING);
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), getenv("SDL_AUDIODRIVER"));
    EXPECT_EQ(device->deviceFormat.freq, 48000);
    EXPECT_EQ(device->deviceFormat.format, AUDIO_F32LSB);
    EXPECT_EQ(device->deviceFormat.channels, 2);
    EXPECT_EQ(device->deviceFormat.samples, 512);
    EXPECT_EQ(device->deviceFormat.callback, &TRNWK_SOUNDDEVICE_Impl::AudioCallback);
    EXPECT_EQ(device->deviceFormat.userdata, device);
    EXPECT_EQ(device->output.format, AUDIO_F32LSB);
    EXPECT_EQ(device->output.channels, 2);
    EXPECT_EQ(device->output.rate, 48000);
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_APP_NAME), "Tarnwick");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_AUDIO_CATEGORY), "playback");
}

namespace {

// Samples of a disk output at the level of a buffer of constant samples
// 0x4040 (16448 / 32768) mixed with its gain and every volume 1. The
// resampler rings where the data starts and ends; the constant level lies
// between.
size_t SamplesAtLevel(const std::string& written) {
    std::vector<float> samples(written.size() / 4);
    if (!samples.empty()) std::memcpy(samples.data(), written.data(), samples.size() * 4);
    const float level = 16448.0f / 32768.0f;
    size_t atLevel = 0;
    for (float x : samples) atLevel += std::fabs(x - level) < 1e-3f;
    return atLevel;
}

} // namespace

TEST_F(SoundDeviceTest, TheDiskOutputHoldsTheMix) {
    TempDir dir("tw-sound");
    const std::filesystem::path file = dir.path() / "output.raw";
    ScopedSetting mute(Config::MuteOnFocusLost, false);
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv out("SDL_DISKAUDIOFILE", file.c_str());
        ReplaceDevice(); // SDL's own thread pulls the mixer
        ASSERT_NE(device->outputDevice, 0u);
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
        // A buffer of constant samples 0x4040 (16448 / 32768), mixed with its
        // gain and every volume 1.
        TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 4096);
        std::memset(b->data, 0x40, 4096);
        b->Play(0, 0, kPlayLooping);
        // Until four callbacks' worth (512 frames of two floats each) is at
        // the buffer's level: a loaded machine may write silence first.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (SamplesAtLevel(ReadFileText(file)) < 4u * 512 * 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Release(b);
    }
    ReplaceDevice(); // back to the environment's driver; the disk output ends
    const std::string written = ReadFileText(file);
    EXPECT_EQ(written.size() % 8, 0u);
    std::vector<float> samples(written.size() / 4);
    if (!samples.empty()) std::memcpy(samples.data(), written.data(), samples.size() * 4);
    for (float x : samples) {
        ASSERT_TRUE(std::isfinite(x));
        ASSERT_LT(std::fabs(x), 1.0f);
    }
    EXPECT_GE(SamplesAtLevel(written), 4u * 512 * 2) << "of " << samples.size();
}

TEST_F(SoundDeviceTest, FactorsAreClampedAndTheListenerStored) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (auto [set, stored] : {std::pair {-1.0f, 0.0f},
                               {25.0f, 10.0f},
                               {0.5f, 0.5f},
                               {10.0f, 10.0f},
                               {0.0f, 0.0f},
                               {inf, 10.0f},
                               {-inf, 0.0f},
                               {nan, 0.0f}}) {
        EXPECT_EQ(device->SetRolloffFactor(set, 1), kSoundOk);
        EXPECT_EQ(device->rolloffFactor, stored) << set;
        EXPECT_EQ(device->SetDopplerFactor(set, 0), kSoundOk);
        EXPECT_EQ(device->dopplerFactor, stored) << set;
    }
    EXPECT_EQ(device->SetPosition(1.5f, -2, 1e6f, 0), kSoundOk);
    EXPECT_EQ(device->listenerX, 1.5f);
    EXPECT_EQ(device->listenerY, -2.0f);
    EXPECT_EQ(device->listenerZ, 1e6f);
    // The listener record: 64 bytes copied as they are.
    for (uint32_t i = 0; i < 80; ++i) base[kScratch + i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(device->SetAllParameters(base + kScratch), kSoundOk);
    for (uint32_t i = 0; i < kSoundListenerRecordSize; ++i) ASSERT_EQ(device->listenerRecord[i], i + 1) << i;
    EXPECT_EQ(device->SetAllParameters(nullptr), kSoundInvalidArg);
    EXPECT_EQ(device->listenerRecord[0], 1);
}

TEST_F(SoundDeviceTest, TheBufferSetKeepsCreationOrder) {
    TRNWK_SOUNDBUFFER_Impl* a = NewBuffer(kPcm16, 64);
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 64);
    TRNWK_SOUNDBUFFER_Impl* c = NewBuffer(kPcm16, 64);
    auto set = [&] {
        std::lock_guard lock(device->mutex);
        return device->buffers;
    };
    std::vector<TRNWK_SOUNDBUFFER_Impl*> before = set();
    ASSERT_GE(before.size(), 3u);
    EXPECT_EQ(std::vector(before.end() - 3, before.end()), (std::vector {a, b, c}));
    // Removing one that is not there changes nothing and still says true.
    TRNWK_SOUNDBUFFER_Impl stranger;
    EXPECT_TRUE(device->RemoveBuffer(&stranger));
    EXPECT_EQ(set(), before);
    EXPECT_TRUE(device->RemoveBuffer(b));
    std::vector<TRNWK_SOUNDBUFFER_Impl*> after = set();
    EXPECT_EQ(std::vector(after.end() - 2, after.end()), (std::vector {a, c}));
    EXPECT_TRUE(device->RemoveBuffer(b));
    EXPECT_EQ(set(), after);
    Release(a);
    Release(b);
    Release(c);
}

TEST_F(SoundDeviceTest, ReplacingTheDeviceLeavesItsBuffersAliveMappedAndSilent) {
    TRNWK_SOUNDBUFFER_Impl* orphan = NewBuffer(kPcm16, 4096);
    const uint32_t handle = orphan->handle;
    device->listenerX = 99; // marks the old device (the new one may reuse its storage)
    ReplaceDevice();
    ASSERT_EQ(device->listenerX, 0.0f);
    ASSERT_NE(device->outputDevice, 0u) << "the old output closes before the new one opens";
    EXPECT_EQ(LookupSoundBuffer(handle), orphan);
    {
        std::lock_guard lock(device->mutex);
        EXPECT_TRUE(device->buffers.empty());
    }
    // Still usable: it keeps its own copy of the output format.
    EXPECT_EQ(orphan->output.rate, 48000);
    EXPECT_EQ(orphan->SetFrequency(44100), kSoundOk);
    EXPECT_NE(orphan->conversionStream, nullptr);
    void* first = nullptr;
    uint32_t firstSize = 0;
    EXPECT_EQ(orphan->Lock(0, 128, &first, &firstSize, nullptr, nullptr, 0), kSoundOk);
    EXPECT_EQ(orphan->Unlock(first, firstSize, nullptr, 0), kSoundOk);
    EXPECT_EQ(orphan->Play(0, 0, 0), kSoundOk);
    EXPECT_EQ(orphan->GetStatus(), 1u);
    Release(orphan);
    EXPECT_EQ(LookupSoundBuffer(handle), nullptr);
}

TEST_F(SoundDeviceTest, AnAudioDriverSdlLacksIsLoggedAndNoBufferCanBeMade) {
    std::string log;
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        log = CaptureLog([&] { ReplaceDevice(); });
    }
    EXPECT_NE(log.find("[*] Failed to init audio subsystem: "), std::string::npos) << log;
    EXPECT_NE(log.find("no-such-driver"), std::string::npos) << log;
    EXPECT_EQ(device->outputDevice, 0u);
    EXPECT_FALSE(device->audioStarted);
    uint64_t reserved = 0;
    EXPECT_EQ(device->CreateSoundBuffer(Description(kPcm16, 64), &reserved), 0u);
    // The listener still takes its values.
    EXPECT_EQ(device->SetRolloffFactor(2, 0), kSoundOk);
    EXPECT_EQ(device->rolloffFactor, 2.0f);
    ReplaceDevice();
    EXPECT_NE(device->outputDevice, 0u);
}

TEST_F(SoundDeviceTest, CreateSoundDeviceWithoutAHandleBlockKeepsTheCurrentDevice) {
    EXPECT_EQ(CreateSoundDevice(nullptr), -1);
    TRNWK_SOUNDDEVICE_Impl* before = LoadCurrentSoundDevice();
    before->listenerX = 99;
    {
        FullRegularHeap full;
        EXPECT_EQ(CreateSoundDevice(&CurrentSoundDevice), -1);
    }
    EXPECT_EQ(LoadCurrentSoundDevice(), before);
    EXPECT_EQ(before->listenerX, 99.0f) << "the same device, not a new one";
    // Still open (paused, as the fixture left it).
    EXPECT_EQ(SDL_GetAudioDeviceStatus(before->outputDevice), SDL_AUDIO_PAUSED);
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 64);
    Release(b);
}

TEST_F(SoundDeviceTest, CreateSoundDeviceRefusesAHandleThatReadsAsNegative) {
    // Only space at 0x80000000 and above left, where the game would read the
    // handle as a failure.
    TRNWK_SOUNDDEVICE_Impl* before = LoadCurrentSoundDevice();
    before->listenerX = 99;
    {
        FullRegularHeap full;
        full.FreeFrom(0x80000000u);
        void* probe = GuestHeap::Alloc(4);
        ASSERT_GE(HostToGuest(probe), 0x80000000u);
        GuestHeap::Free(probe);
        EXPECT_EQ(CreateSoundDevice(&CurrentSoundDevice), -1);
    }
    EXPECT_EQ(LoadCurrentSoundDevice(), before);
    EXPECT_EQ(before->listenerX, 99.0f);
    EXPECT_GT(CreateSoundDevice(&CurrentSoundDevice), 0);
}

TEST_F(SoundDeviceTest, CreateSoundDeviceAnswersTheHandleBlocksAddress) {
    LoadCurrentSoundDevice()->listenerX = 99; // marks the old device
    const int32_t handle = CreateSoundDevice(&CurrentSoundDevice);
    ASSERT_GT(handle, 0);
    EXPECT_GE(uint32_t(handle), kGuestRegularHeapBegin);
    EXPECT_TRUE(GuestHeap::IsRegular(base + handle));
    EXPECT_GE(SegregatedHeapUsableSize(base + handle), 4u);
    EXPECT_EQ(LoadCurrentSoundDevice()->listenerX, 0.0f);
    EXPECT_NE(LoadCurrentSoundDevice()->outputDevice, 0u);
    // Each device gets a handle of its own.
    EXPECT_NE(CreateSoundDevice(&CurrentSoundDevice), handle);
}
