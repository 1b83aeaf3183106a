// Sound buffers on a real device (SDL's dummy driver): creation from the
// game's description, the ring of Lock and Unlock, playing, volume, rate,
// buffer data (PCM in place, Xbox ADPCM decoded), loop regions, the 3D part,
// and the cases where the game's values would break the host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "audio/sound_3d_buffer.h"
#include "audio/xbox_adpcm.h"
#include "runtime/segregated_heap.h"
#include "sound_test_support.h"
#include "support/log_capture.h"

namespace {

// The fields run tag, channels, rate, bits.
const SoundFormat kPcm16 {kWaveFormatPcm, 1, 22050, 16};
const SoundFormat kAdpcmMono {kXboxAdpcmFormatTag, 1, 44100, 4};

// Lock's out values, preset so a write shows.
struct Regions {
    // A successful Lock writes null and 0 for an unused second region, so the presets are neither:
    // an untouched value can be told from a written one.
    void* first = reinterpret_cast<void*>(1);
    uint32_t firstSize = 0xEEEE;
    void* second = reinterpret_cast<void*>(1);
    uint32_t secondSize = 0xEEEE;
};

class SoundBufferTest : public SoundTest {};

} // namespace

TEST_F(SoundBufferTest, CreationReadsTheDescriptionAndWaveFormat) {
    // `sdl` is the format the conversion stream reads. ADPCM rows expect 16-bit because that is
    // what decoding produces, while an unusual PCM depth falls back to a neighbour: 12 bits to 16,
    // 24 bits to 32.
    const struct {
        SoundFormat format;
        uint32_t kind;
        int32_t decode;
        SDL_AudioFormat sdl;
    } cases[] = {
        {{kWaveFormatPcm, 1, 22050, 8}, kSoundSourcePcm, 0, AUDIO_U8},
        {{kWaveFormatPcm, 2, 44100, 16}, kSoundSourcePcm, 0, AUDIO_S16LSB},
        {{kWaveFormatPcm, 2, 48000, 24}, kSoundSourcePcm, 0, AUDIO_S32LSB}, // read as 32-bit samples
        {{kWaveFormatPcm, 1, 48000, 32}, kSoundSourcePcm, 0, AUDIO_S32LSB},
        {{kWaveFormatPcm, 1, 48000, 12}, kSoundSourcePcm, 0, AUDIO_S16LSB},
        {{kXboxAdpcmFormatTag, 2, 44100, 4}, kSoundSourceXboxAdpcm, 1, AUDIO_S16LSB},
        {{0x0002, 1, 22050, 4}, kSoundSourceOther, 0, AUDIO_S16LSB}, // played as 16-bit PCM
    };
    for (const auto& c : cases) {
        TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(c.format, 4096, 0x20);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->sourceKind, c.kind) << c.format.tag << "/" << c.format.bits;
        EXPECT_EQ(b->decode, c.decode);
        EXPECT_EQ(b->sourceFormat, c.sdl) << c.format.bits;
        EXPECT_EQ(b->channels, c.format.channels);
        EXPECT_EQ(b->rate, int32_t(c.format.rate));
        // Kept apart from rate, because SetFrequency changes rate and needs the original to go
        // back to.
        EXPECT_EQ(b->creationRate, int32_t(c.format.rate));
        EXPECT_EQ(b->size, 4096);
        EXPECT_EQ(b->descriptionFlags, 0x20u);
        EXPECT_EQ(b->part3d, nullptr);
        EXPECT_NE(b->conversionStream, nullptr);
        EXPECT_EQ(b->output.format, AUDIO_F32LSB);
        EXPECT_EQ(b->output.channels, 2);
        EXPECT_EQ(b->output.rate, 48000);
        // The table's first values.
        EXPECT_FALSE(b->playing || b->looping || b->streamed || b->dataBorrowed || b->unlockDone);
        EXPECT_EQ(b->volume, 0);
        EXPECT_EQ(b->gain, 1.0f);
        EXPECT_EQ(b->pan, 0.0f);
        EXPECT_EQ(b->available, 0);
        EXPECT_EQ(b->category, 0);
        // Zeroed data in the regular heap; the handle block too.
        ASSERT_NE(b->data, nullptr);
        EXPECT_TRUE(GuestHeap::IsRegular(b->data));
        EXPECT_EQ(std::count(b->data, b->data + 4096, 0), 4096);
        // The handle is a 32-bit value inside the regular heap's address range, and
        // LookupSoundBuffer turns it back into the host object.
        EXPECT_GE(b->handle, kGuestRegularHeapBegin);
        EXPECT_LT(b->handle, kGuestRegularHeapEnd);
        EXPECT_EQ(LookupSoundBuffer(b->handle), b);
        Release(b);
    }
}

TEST_F(SoundBufferTest, TheThreeDPartComesWithFlag0x10) {
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 1024, kSoundDescription3D);
    ASSERT_NE(b->part3d, nullptr);
    TRNWK_SOUND3DBUFFER_Impl* p = b->part3d;
    float value = 0;
    // Preset to 9, so the zeros read back show that GetPosition wrote them.
    float position[3] = {9, 9, 9};
    EXPECT_EQ(p->GetMaxDistance(&value), kSoundOk);
    EXPECT_EQ(value, 1e9f);
    EXPECT_EQ(p->GetMinDistance(&value), kSoundOk);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(p->GetPosition(&position), kSoundOk);
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_EQ(position[2], 0.0f);
    EXPECT_EQ(p->GetMaxDistance(nullptr), kSoundInvalidArg);
    EXPECT_EQ(p->GetMinDistance(nullptr), kSoundInvalidArg);
    EXPECT_EQ(p->GetPosition(nullptr), kSoundInvalidArg);
    // Stored as given, unclamped.
    EXPECT_EQ(p->SetMaxDistance(-5.0f, 1), kSoundOk);
    // The last argument is 1 in the call above and 0 here; both values are expected to read back
    // at once.
    EXPECT_EQ(p->SetMinDistance(7.5f, 0), kSoundOk);
    EXPECT_EQ(p->SetPosition(1, -2, 3, 0), kSoundOk);
    p->GetMaxDistance(&value);
    EXPECT_EQ(value, -5.0f);
    p->GetMinDistance(&value);
    EXPECT_EQ(value, 7.5f);
    p->GetPosition(&position);
    EXPECT_EQ(position[1], -2.0f);
    Release(b);
}

TEST_F(SoundBufferTest, NoWaveFormatGivesSilentSixteenBitMonoLoggedOnce) {
    std::string log = CaptureLog([&] {
        for (int i = 0; i < 2; ++i) {
            uint64_t reserved = 0;
            // The 22050 Hz of kPcm16 must not show up: the checks below expect the 48000 Hz mono
            // default used when there is no wave format.
            uint32_t handle = device->CreateSoundBuffer(Description(kPcm16, 512, 0, 0), &reserved);
            TRNWK_SOUNDBUFFER_Impl* b = LookupSoundBuffer(handle);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->sourceFormat, AUDIO_S16LSB);
            EXPECT_EQ(b->channels, 1);
            EXPECT_EQ(b->rate, 48000);
            EXPECT_EQ(b->sourceKind, kSoundSourcePcm);
            EXPECT_NE(b->conversionStream, nullptr);
            EXPECT_EQ(std::count(b->data, b->data + 512, 0), 512);
            Release(b);
        }
    });
    // Once per process: only this test makes such buffers, so its first run
    // in a process logs the line and any repetition does not.
    static bool firstRun = true;
    const std::string line =
        "[*] A sound buffer was created without a wave format; it plays as silent 16-bit mono at 48000 Hz\n";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    // The exchange hands back the old value and leaves false behind. The first run therefore
    // expects one line for its two buffers, and a repeated run in the same process expects none.
    EXPECT_EQ(count, std::exchange(firstRun, false) ? 1u : 0u) << log;
}

TEST_F(SoundBufferTest, NoChannelsOrNoRateGivesNoStream) {
    // One format has zero channels and the other a zero rate; either alone is enough to leave the
    // buffer without a stream.
    for (SoundFormat format : {SoundFormat {kWaveFormatPcm, 0, 22050, 16}, SoundFormat {kWaveFormatPcm, 2, 0, 16}}) {
        TRNWK_SOUNDBUFFER_Impl* b = nullptr;
        std::string log = CaptureLog([&] { b = NewBuffer(format, 1024); });
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->conversionStream, nullptr);
        EXPECT_NE(log.find("[*] Failed to create audio stream: "), std::string::npos) << log;
        // Still a working buffer for the game, which the mixer skips.
        EXPECT_EQ(b->Play(0, 0, kPlayLooping), kSoundOk);
        EXPECT_EQ(b->Stop(), kSoundOk);
        // A frequency of 0 goes back to the creation rate, which brings no missing channel or rate
        // with it, so there is still no stream afterwards.
        EXPECT_EQ(b->SetFrequency(0), kSoundOk);
        EXPECT_EQ(b->conversionStream, nullptr);
        Release(b);
    }
}

TEST_F(SoundBufferTest, AStreamSdlRefusesIsLogged) {
    TRNWK_SOUNDBUFFER_Impl* b = nullptr;
    // Neither channels nor rate is zero here, so the refusal comes from SDL, which has no
    // 200-channel layout.
    std::string log = CaptureLog([&] { b = NewBuffer({kWaveFormatPcm, 200, 22050, 16}, 1024); });
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->conversionStream, nullptr);
    EXPECT_NE(log.find("[*] Failed to create audio stream: "), std::string::npos) << log;
    Release(b);
}

TEST_F(SoundBufferTest, LockAndUnlockTable) {
    enum Pointers { kAll, kNoSecond, kNoFirst, kNoSecondSize };
    // Offsets are into a 4096-byte buffer. In the wrapping row 4096 - 3072 = 1024 bytes fit before
    // the end, and the other 1024 continue at the start of the data. In the 32-bit row 0xFFFFF000
    // + 0x2000 comes out as 0x1000, which would look as if it fitted, so the sum alone cannot be
    // the test.
    const struct {
        const char* what;
        uint32_t offset, bytes, flags;
        Pointers pointers;
        uint32_t result;
        uint32_t firstOffset, firstSize; // first region relative to the data
        bool secondAtData;
        uint32_t secondSize;
    } cases[] = {
        {"in the middle", 1024, 512, 0, kAll, kSoundOk, 1024, 512, false, 0},
        {"wrapping", 3072, 2048, 0, kAll, kSoundOk, 3072, 1024, true, 1024},
        {"to the end exactly", 3072, 1024, 0, kAll, kSoundOk, 3072, 1024, false, 0},
        {"whole buffer ignores offset and bytes", 999, 77777, kLockEntireBuffer, kAll, kSoundOk, 0, 4096, false, 0},
        {"whole buffer without second pointers", 5, 5, kLockEntireBuffer, kNoSecond, kSoundOk, 0, 4096, false, 0},
        {"more than the size", 0, 4097, 0, kAll, kSoundInvalidArg, 0, 0, false, 0},
        {"offset beyond the size", 4097, 16, 0, kAll, kSoundInvalidArg, 0, 0, false, 0},
        {"offset + bytes wraps 32 bits", 0xFFFFF000, 0x2000, 0, kAll, kSoundInvalidArg, 0, 0, false, 0},
        {"no second pointers when it fits", 0, 4096, 0, kNoSecond, kSoundOk, 0, 4096, false, 0},
        {"no second pointers when it wraps", 4000, 200, 0, kNoSecond, kSoundInvalidArg, 0, 0, false, 0},
        {"half the second pair when it wraps", 4000, 200, 0, kNoSecondSize, kSoundInvalidArg, 0, 0, false, 0},
        {"no first pointer", 0, 16, 0, kNoFirst, kSoundInvalidArg, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        // A new buffer for each row, so streamed starts out false and the check after Lock shows
        // what this one call did.
        TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 4096);
        Regions r;
        const uint32_t result =
            b->Lock(c.offset, c.bytes, c.pointers == kNoFirst ? nullptr : &r.first, &r.firstSize,
                    c.pointers == kNoSecond ? nullptr : &r.second,
                    (c.pointers == kNoSecond || c.pointers == kNoSecondSize) ? nullptr : &r.secondSize, c.flags);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_TRUE(b->streamed) << c.what << ": every Lock marks the buffer streamed";
        if (result == kSoundOk) {
            EXPECT_EQ(r.first, b->data + c.firstOffset) << c.what;
            EXPECT_EQ(r.firstSize, c.firstSize) << c.what;
            // With both second pointers given, a range that does not wrap must still overwrite the
            // presets with null and 0.
            if (c.pointers == kAll) {
                EXPECT_EQ(r.second, c.secondAtData ? static_cast<void*>(b->data) : nullptr) << c.what;
                EXPECT_EQ(r.secondSize, c.secondSize) << c.what;
            }
            // A successful Lock opens a new lock for Unlock to complete; Unlock sets this flag.
            EXPECT_FALSE(b->unlockDone);
        }
        Release(b);
    }
}

TEST_F(SoundBufferTest, UnlockMakesTheLockedBytesAvailableOncePerLock) {
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 4096);
    Regions r;
    ASSERT_EQ(b->Lock(3072, 2048, &r.first, &r.firstSize, &r.second, &r.secondSize, 0), kSoundOk);
    EXPECT_EQ(b->Unlock(r.first, r.firstSize, r.second, r.secondSize), kSoundOk);
    // 3072 + 2048 = 5120, which wraps at 4096 to 1024.
    EXPECT_EQ(b->writeCursor, 1024);
    EXPECT_EQ(b->available, 2048);
    EXPECT_TRUE(b->unlockDone);
    // A second Unlock after the same Lock changes nothing.
    EXPECT_EQ(b->Unlock(nullptr, 0, nullptr, 0), kSoundOk);
    EXPECT_EQ(b->writeCursor, 1024);
    EXPECT_EQ(b->available, 2048);
    // From the write cursor; available stops at the size.
    ASSERT_EQ(b->Lock(0, 3000, &r.first, &r.firstSize, &r.second, &r.secondSize, kLockFromWriteCursor), kSoundOk);
    EXPECT_EQ(r.first, b->data + 1024);
    EXPECT_EQ(r.firstSize, 3000u);
    b->Unlock(nullptr, 0, nullptr, 0);
    EXPECT_EQ(b->writeCursor, 4024);
    EXPECT_EQ(b->available, 4096);
    // A failed Lock leaves the last lock's values alone.
    EXPECT_EQ(b->Lock(0, 5000, &r.first, &r.firstSize, &r.second, &r.secondSize, 0), kSoundInvalidArg);
    EXPECT_EQ(b->Unlock(nullptr, 0, nullptr, 0), kSoundOk);
    EXPECT_EQ(b->writeCursor, 4024);
    Release(b);
}

// Cursors wrap by the buffer's size, so a size of 0 needs its own path through Lock, Unlock and
// the position and loop calls.
TEST_F(SoundBufferTest, AnEmptyBufferNeverDivides) {
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 0);
    ASSERT_NE(b->data, nullptr); // one byte, so a lock has somewhere to point
    Regions r;
    EXPECT_EQ(b->Lock(0, 0, &r.first, &r.firstSize, &r.second, &r.secondSize, 0), kSoundOk);
    EXPECT_EQ(r.firstSize, 0u);
    EXPECT_EQ(b->Unlock(nullptr, 0, nullptr, 0), kSoundOk);
    EXPECT_EQ(b->writeCursor, 0);
    EXPECT_EQ(b->available, 0);
    EXPECT_EQ(b->Lock(0, 0, &r.first, &r.firstSize, &r.second, &r.secondSize, kLockEntireBuffer), kSoundOk);
    EXPECT_EQ(b->Unlock(nullptr, 0, nullptr, 0), kSoundOk);
    // A position must lie below the size, and with a size of 0 not even 0 does. The loop start
    // follows the same rule.
    EXPECT_EQ(b->SetCurrentPosition(0), kSoundError);
    EXPECT_EQ(b->SetLoopRegion(0, 0), kSoundError);
    Release(b);
}

TEST_F(SoundBufferTest, LockWithoutDataFailsAndStillMarksStreamed) {
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kAdpcmMono, 4096);
    // Too little Xbox ADPCM to decode: the buffer is left without data.
    std::vector<uint8_t> partial(20, 0);
    // A mono block takes 36 bytes, so 20 bytes hold no whole block. The old data is already given
    // up by then, which leaves a null pointer and a size of 0.
    EXPECT_EQ(b->SetBufferData(partial.data(), 20), kSoundError);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->size, 0);
    Regions r;
    // Missing data gives kSoundFail, a different result from the kSoundInvalidArg of a bad range.
    EXPECT_EQ(b->Lock(0, 0, &r.first, &r.firstSize, &r.second, &r.secondSize, kLockEntireBuffer), kSoundFail);
    EXPECT_EQ(r.first, reinterpret_cast<void*>(1)) << "nothing handed out";
    EXPECT_TRUE(b->streamed);
    Release(b);
}

TEST_F(SoundBufferTest, PlayFlagsStopAndStatus) {
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 4096);
    EXPECT_EQ(b->GetStatus(), 0u);
    // Without the looping flag a static buffer restarts from byte 0 with its
    // whole size available.
    b->playCursor = 1000;
    // The first two arguments are nonzero here and zero below, and neither is expected to affect
    // the outcome.
    EXPECT_EQ(b->Play(7, 8, 0), kSoundOk);
    EXPECT_TRUE(b->playing);
    EXPECT_FALSE(b->looping);
    EXPECT_EQ(b->playCursor, 0);
    EXPECT_EQ(b->available, 4096);
    EXPECT_EQ(b->GetStatus(), 1u);
    // Looping keeps the cursor.
    b->playCursor = 1000;
    EXPECT_EQ(b->Play(0, 0, kPlayLooping), kSoundOk);
    EXPECT_EQ(b->playCursor, 1000);
    // Bit 1 stands for playing and bit 4 for looping, so both together read 5, and after Stop the
    // looping bit alone reads 4.
    EXPECT_EQ(b->GetStatus(), 5u);
    // From the start: cursor 0 and whatever the stream held is dropped.
    std::vector<int16_t> samples(4096, 100);
    const int sampleBytes = static_cast<int>(samples.size() * 2);
    ASSERT_EQ(SDL_AudioStreamPut(b->conversionStream, samples.data(), sampleBytes), 0);
    // Without this the later check for an empty stream would also pass if nothing had ever been in
    // it.
    ASSERT_GT(SDL_AudioStreamAvailable(b->conversionStream), 0);
    EXPECT_EQ(b->Play(0, 0, kPlayLooping | kPlayFromStart), kSoundOk);
    EXPECT_EQ(b->playCursor, 0);
    EXPECT_EQ(SDL_AudioStreamAvailable(b->conversionStream), 0);
    EXPECT_TRUE(b->looping);
    // Stop clears the stream and playing, keeps looping.
    ASSERT_EQ(SDL_AudioStreamPut(b->conversionStream, samples.data(), sampleBytes), 0);
    EXPECT_EQ(b->Stop(), kSoundOk);
    EXPECT_FALSE(b->playing);
    EXPECT_EQ(SDL_AudioStreamAvailable(b->conversionStream), 0);
    EXPECT_EQ(b->GetStatus(), 4u);
    // A streamed buffer played once keeps what the game made available.
    b->available = 0;
    Regions r;
    // This Lock marks the buffer streamed. Play then keeps the 100 bytes unlocked here, where a
    // static buffer would be given its full 4096.
    b->Lock(0, 100, &r.first, &r.firstSize, &r.second, &r.secondSize, 0);
    b->Unlock(nullptr, 0, nullptr, 0);
    EXPECT_EQ(b->Play(0, 0, 0), kSoundOk);
    EXPECT_EQ(b->available, 100);
    // Flags 0 to 3 are accepted and 4 to 7 return an error, yet playback ends in both cases. The
    // Play in each round sets playing again, so that every StopEx has something to stop.
    for (uint32_t flags = 0; flags < 8; ++flags) {
        b->Play(0, 0, 0);
        EXPECT_EQ(b->StopEx(0x123456789ull, flags), flags < 4 ? kSoundOk : kSoundError) << flags;
        EXPECT_FALSE(b->playing) << flags;
    }
    Release(b);
}

TEST_F(SoundBufferTest, SetCurrentPosition) {
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 4096);
    EXPECT_EQ(b->SetCurrentPosition(4095), kSoundOk);
    EXPECT_EQ(b->playCursor, 4095);
    EXPECT_EQ(b->SetCurrentPosition(4096), kSoundError);
    // As a signed 32-bit cursor this value would be -1 and pass a plain "less than size" test, so
    // the range check has to be unsigned.
    EXPECT_EQ(b->SetCurrentPosition(0xFFFFFFFF), kSoundError);
    EXPECT_EQ(b->playCursor, 4095);
    uint32_t play = 1, write = 1;
    // Differs from the play cursor, so swapped outputs would show.
    b->writeCursor = 12;
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), kSoundOk);
    EXPECT_EQ(play, 4095u);
    EXPECT_EQ(write, 12u);
    EXPECT_EQ(b->GetCurrentPosition(nullptr, nullptr), kSoundOk);
    Release(b);
}

TEST_F(SoundBufferTest, VolumeGainAndPan) {
    // The gain is 10 to the power volume / 2000, halved for a static buffer: -2000 gives 0.1
    // streamed and 0.05 static, -600 streamed gives 0.501187. Volumes are clamped to -10000..0
    // first, and the lowest one is true silence, not the 0.00001 the formula would give.
    const struct {
        int32_t set;
        bool streamed;
        int32_t volume;
        float gain;
    } cases[] = {
        {-10000, false, -10000, 0.0f},
        {-20000, true, -10000, 0.0f},
        {-9999, true, -9999, 0.00001f},
        {-2000, false, -2000, 0.05f},
        {-2000, true, -2000, 0.1f},
        {500, false, 0, 0.5f},
        {0, true, 0, 1.0f},
        {-600, true, -600, 0.501187f},
    };
    for (const auto& c : cases) {
        TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 4096);
        b->streamed = c.streamed;
        EXPECT_EQ(b->SetVolume(c.set), kSoundOk);
        EXPECT_EQ(b->volume, c.volume) << c.set;
        // The tolerance is a tenth of the gain expected at -9999, so that row cannot pass with a
        // gain of 0.
        EXPECT_NEAR(b->gain, c.gain, 1e-6f) << c.set << (c.streamed ? " streamed" : " static");
        Release(b);
    }
    // The halving is decided when the gain is computed: a buffer first
    // locked after its SetVolume keeps the static gain.
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 4096);
    b->SetVolume(-2000);
    Regions r;
    // Lock sets streamed but leaves the gain as it was; only the UpdateGain below drops the
    // halving and moves it from 0.05 to 0.1.
    b->Lock(0, 16, &r.first, &r.firstSize, &r.second, &r.secondSize, 0);
    EXPECT_NEAR(b->gain, 0.05f, 1e-7f);
    b->UpdateGain();
    EXPECT_NEAR(b->gain, 0.1f, 1e-7f);
    // NaN is neither below -1 nor above 1, so clamping by comparison would let it through; it has
    // to become 0, the centre.
    for (auto [set, stored] :
         {std::pair {0.5f, 0.5f}, {2.0f, 1.0f}, {-3.0f, -1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        b->SetPan(set);
        EXPECT_EQ(b->pan, stored) << set;
    }
    Release(b);
}

TEST_F(SoundBufferTest, SetFrequency) {
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 4096);
    b->Play(0, 0, 0);
    b->playCursor = 100;
    SDL_AudioStream* first = b->conversionStream;
    // Accepted rates run from 100 to 200000, and 99 and 200001 lie just outside. A refusal must
    // leave everything alone, down to the same stream object and play cursor.
    for (uint32_t refused : {50u, 99u, 200001u, 250000u}) {
        EXPECT_EQ(b->SetFrequency(refused), kSoundError) << refused;
        EXPECT_EQ(b->rate, 22050);
        EXPECT_EQ(b->conversionStream, first);
        EXPECT_EQ(b->playCursor, 100);
    }
    EXPECT_EQ(b->SetFrequency(44100), kSoundOk);
    EXPECT_EQ(b->rate, 44100);
    EXPECT_EQ(b->creationRate, 22050);
    EXPECT_NE(b->conversionStream, nullptr);
    EXPECT_EQ(b->playCursor, 0);
    EXPECT_EQ(b->available, 0); // a one-shot static buffer ends unless played again
    EXPECT_EQ(b->SetFrequency(100), kSoundOk);
    EXPECT_EQ(b->SetFrequency(200000), kSoundOk);
    // 0 is exempt from the range check and means the creation rate, which is why creationRate must
    // survive the changes above.
    EXPECT_EQ(b->SetFrequency(0), kSoundOk);
    EXPECT_EQ(b->rate, 22050);
    Release(b);
}

TEST_F(SoundBufferTest, XboxAdpcmDataIsDecodedAndItsLoopRegionConverted) {
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kAdpcmMono, 4096);
    // 720 bytes are 20 mono blocks of 36. Each decodes to 65 samples of 2 bytes, or 130 bytes, so
    // the result is 20 * 130 = 2600 bytes.
    std::vector<uint8_t> adpcm(720, 0);
    // A block opens with its first sample in little-endian order, so writing the low byte gives
    // block 19 the sample 19.
    for (uint32_t block = 0; block < 20; ++block) adpcm[block * 36] = static_cast<uint8_t>(block); // first samples
    // Refused for its null pointers, but it still marks the buffer streamed. Together with the
    // loop region set next, that gives SetBufferData something to reset.
    b->Lock(0, 16, nullptr, nullptr, nullptr, nullptr, kLockEntireBuffer);
    b->SetLoopRegion(0, 36);
    EXPECT_EQ(b->SetBufferData(adpcm.data(), 720), kSoundOk);
    EXPECT_EQ(b->size, 2600);
    EXPECT_EQ(b->available, 2600);
    EXPECT_FALSE(b->dataBorrowed);
    EXPECT_FALSE(b->streamed);
    EXPECT_EQ(b->loopLength, 0);
    EXPECT_NE(b->data, adpcm.data());
    int16_t sample;
    std::memcpy(&sample, b->data + 130 * 19, 2);
    EXPECT_EQ(sample, 19); // block 19's header sample opens its 65 frames
    // Loop offsets arrive in ADPCM bytes and are stored in decoded bytes: 36 is one block, so 130,
    // and 72 is two, so 260.
    EXPECT_EQ(b->SetLoopRegion(36, 72), kSoundOk);
    EXPECT_EQ(b->loopStart, 130);
    EXPECT_EQ(b->loopLength, 260);
    EXPECT_EQ(b->SetLoopRegion(720, 0), kSoundError); // 2600: not below the size
    EXPECT_EQ(b->loopStart, 130);
    // Partial blocks: the data held is what decodes, not the game's size.
    std::vector<uint8_t> hundred(100, 0);
    // 100 bytes hold two whole blocks, 72 bytes, and the remaining 28 are dropped: 2 * 130 = 260.
    EXPECT_EQ(b->SetBufferData(hundred.data(), 100), kSoundOk);
    EXPECT_EQ(b->size, 260);
    EXPECT_EQ(b->available, 260);
    Release(b);
}

TEST_F(SoundBufferTest, XboxAdpcmDecodesIntoExactlyItsSize) {
    // 9,292,068 bytes of mono decode to 33,554,690: the single-precision
    // size is 2 bytes short.
    const uint32_t bytes = 9'292'068;
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kAdpcmMono, 36);
    uint8_t* source = static_cast<uint8_t*>(GuestHeap::Alloc(bytes));
    ASSERT_NE(source, nullptr);
    std::memset(source, 0, bytes);
    const int16_t last = 1234;
    // The rest of the block is zero, and zero codes at the lowest step add nothing, so the header
    // sample carries through to the last decoded one.
    std::memcpy(source + bytes - 36, &last, 2); // the last block's header sample
    EXPECT_EQ(b->SetBufferData(source, bytes), kSoundOk);
    EXPECT_EQ(b->size, 33'554'690);
    // Checks the block itself, since the stored size could be right while the allocation behind it
    // was too small.
    EXPECT_GE(SegregatedHeapUsableSize(b->data), 33'554'690u);
    int16_t tail;
    std::memcpy(&tail, b->data + 33'554'690 - 2, 2);
    EXPECT_EQ(tail, last);
    GuestHeap::Free(source);
    Release(b);
}

TEST_F(SoundBufferTest, SetBufferDataKeepsTheSizeEqualToTheDataHeld) {
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 4096);
    EXPECT_EQ(b->SetBufferData(nullptr, 0), kSoundOk); // nothing changes
    EXPECT_EQ(b->size, 4096);
    // The game's own memory, smaller than the old size: played in place,
    // and a whole-buffer lock hands out only that much.
    uint8_t* game = base + kScratch;
    std::memset(game, 0x11, 256);
    EXPECT_EQ(b->SetBufferData(game, 256), kSoundOk);
    EXPECT_EQ(b->data, game);
    EXPECT_TRUE(b->dataBorrowed);
    EXPECT_EQ(b->size, 256);
    EXPECT_EQ(b->available, 256);
    Regions r;
    b->Lock(0, 0, &r.first, &r.firstSize, &r.second, &r.secondSize, kLockEntireBuffer);
    EXPECT_EQ(r.firstSize, 256u);
    // Null data: a zeroed block of the size asked, replacing (not freeing)
    // the borrowed memory.
    EXPECT_EQ(b->SetBufferData(nullptr, 100), kSoundOk);
    EXPECT_NE(b->data, game);
    EXPECT_FALSE(b->dataBorrowed);
    EXPECT_EQ(b->size, 100);
    EXPECT_EQ(std::count(b->data, b->data + 100, 0), 100);
    EXPECT_EQ(game[0], 0x11);
    // Cursors and the loop region start over; streamed is cleared.
    b->SetLoopRegion(10, 20);
    b->Lock(0, 50, &r.first, &r.firstSize, &r.second, &r.secondSize, 0);
    b->Unlock(nullptr, 0, nullptr, 0);
    b->playCursor = 7;
    EXPECT_EQ(b->SetBufferData(nullptr, 2000), kSoundOk);
    EXPECT_EQ(b->writeCursor, 0);
    EXPECT_EQ(b->playCursor, 0);
    EXPECT_EQ(b->loopStart, 0);
    EXPECT_EQ(b->loopLength, 0);
    EXPECT_FALSE(b->streamed);
    EXPECT_EQ(b->available, 2000);
    Release(b);

    // Xbox ADPCM without data: silence of the converted size, all of it zero.
    b = NewBuffer(kAdpcmMono, 36);
    // The size is still taken as ADPCM bytes: 20 blocks become 2600 bytes of silence.
    EXPECT_EQ(b->SetBufferData(nullptr, 720), kSoundOk);
    EXPECT_EQ(b->size, 2600);
    EXPECT_EQ(std::count(b->data, b->data + 2600, 0), 2600);
    Release(b);
}

TEST_F(SoundBufferTest, FailedSetBufferDataLeavesNoData) {
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 4096);
    std::vector<uint8_t> adpcm(720, 0);
    uint8_t* game = base + kScratch;
    // Borrowed data first, so replacing it frees nothing the next block could use.
    ASSERT_EQ(b->SetBufferData(game, 64), kSoundOk);
    {
        // Regular heap allocations find no room while this object lives, so the block's scope
        // decides which calls must fail.
        FullRegularHeap full;
        EXPECT_EQ(b->SetBufferData(nullptr, 100), kSoundError);
        EXPECT_EQ(b->data, nullptr);
        EXPECT_EQ(b->size, 0);
        EXPECT_EQ(b->available, 0);
        // Turned into an ADPCM buffer by hand, because a new one could not be created with the
        // heap full. This reaches the allocation made for decoded data; both fields are put back
        // before the PCM calls below.
        b->decode = 1;
        b->sourceKind = kSoundSourceXboxAdpcm;
        EXPECT_EQ(b->SetBufferData(adpcm.data(), 720), kSoundError);
        EXPECT_EQ(b->data, nullptr);
        b->decode = 0;
        b->sourceKind = kSoundSourcePcm;
    }
    // Beyond a buffer's size range, borrowed or not.
    EXPECT_EQ(b->SetBufferData(game, 0x80000000u), kSoundError);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->SetBufferData(nullptr, 0x90000000u), kSoundError);
    // The buffer works again with data that fits.
    EXPECT_EQ(b->SetBufferData(game, 64), kSoundOk);
    EXPECT_EQ(b->size, 64);
    Release(b);
}

TEST_F(SoundBufferTest, ABufferWhoseDataCannotBeHadHoldsNothing) {
    TRNWK_SOUNDBUFFER_Impl* b = nullptr;
    // Taken before the heap is filled and freed afterwards, which leaves a gap of known size.
    void* room = GuestHeap::Alloc(4096);
    {
        FullRegularHeap full;
        GuestHeap::Free(room); // room for the handle block, not for a megabyte
        b = NewBuffer(kPcm16, 1 << 20);
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->size, 0);
    Regions r;
    EXPECT_EQ(b->Lock(0, 0, &r.first, &r.firstSize, &r.second, &r.secondSize, kLockEntireBuffer), kSoundFail);
    // Play succeeds without data, and since a static buffer makes its whole size available, that
    // is 0 here.
    EXPECT_EQ(b->Play(0, 0, 0), kSoundOk);
    EXPECT_EQ(b->available, 0);
    Release(b);
}

TEST_F(SoundBufferTest, LoopRegionLimits) {
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kPcm16, 4096);
    // The start must lie below 4096 and start + length may not pass it, so 10 + 4096 fails. The
    // large values guard the addition: 0xFFFFFFFF + 1 wraps to 0, and 0x7FFFFFFF twice is -2 as a
    // signed sum.
    const struct {
        uint32_t start, length, result;
    } cases[] = {
        {0, 4096, kSoundOk},          {4095, 1, kSoundOk},
        {100, 0, kSoundOk},           {4096, 0, kSoundError},
        {10, 4096, kSoundError},      {0xFFFFFFFF, 1, kSoundError},
        {0, 0xFFFFFFFF, kSoundError}, {0x7FFFFFFF, 0x7FFFFFFF, kSoundError},
    };
    for (const auto& c : cases) {
        // 17 is a marker: a refused call must leave both fields as they were, not half updated.
        b->loopStart = b->loopLength = 17;
        EXPECT_EQ(b->SetLoopRegion(c.start, c.length), c.result) << c.start << "+" << c.length;
        if (c.result == kSoundOk) {
            EXPECT_EQ(b->loopStart, int32_t(c.start));
            EXPECT_EQ(b->loopLength, int32_t(c.length));
        } else {
            EXPECT_EQ(b->loopStart, 17);
            EXPECT_EQ(b->loopLength, 17);
        }
    }
    Release(b);
}

TEST_F(SoundBufferTest, DestructionReturnsEverythingItTook) {
    // The byte count before anything is created. Release has to bring it back exactly, with the
    // data, the handle block and the 3D part all accounted for.
    const uint64_t before = GuestHeap::RegularAllocatedBytes();
    TRNWK_SOUNDBUFFER_Impl* b = NewBuffer(kAdpcmMono, 4096, kSoundDescription3D);
    std::vector<uint8_t> adpcm(720, 0);
    b->SetBufferData(adpcm.data(), 720);
    const uint32_t handle = b->handle;
    EXPECT_GT(GuestHeap::RegularAllocatedBytes(), before);
    Release(b);
    EXPECT_EQ(GuestHeap::RegularAllocatedBytes(), before);
    // A handle kept by the game after the release must no longer resolve to the destroyed buffer.
    EXPECT_EQ(LookupSoundBuffer(handle), nullptr);
    // Borrowed data stays the game's.
    b = NewBuffer(kPcm16, 16);
    uint8_t* game = base + kScratch;
    std::memset(game, 0x22, 16);
    // Swaps the 16 bytes allocated at creation for the game's memory. The final count shows that
    // the first block was given back, and the byte check that the borrowed one was left untouched.
    b->SetBufferData(game, 16);
    Release(b);
    EXPECT_EQ(game[15], 0x22);
    EXPECT_EQ(GuestHeap::RegularAllocatedBytes(), before);
}
