// What the sound tests share: guest memory with the heaps, a current sound
// device on SDL's dummy driver (unless a test picks another) whose output is
// paused, so SDL never runs the mixer behind a test's back (tests pull the
// callback themselves), buffer descriptions and wave formats laid out in
// guest memory as the game lays them out.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound_buffer.h"
#include "audio/sound_device.h"
#include "audio/sound_handles.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_test_fixture.h"
#include "runtime/segregated_heap.h"
#include "support/scoped_setting.h"

// A wave format and a buffer description.
struct SoundFormat {
    uint16_t tag = kWaveFormatPcm;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
};

class SoundTest : public GuestMemoryTest {
protected:
    static void SetUpTestSuite() {
        GuestMemoryTest::SetUpTestSuite();
        GuestHeap::Init();
        // Real output without sound hardware; a test may choose otherwise.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    void SetUp() override {
        GuestMemoryTest::SetUp();
        if (!LoadCurrentSoundDevice()) {
            ASSERT_GT(CreateSoundDevice(&CurrentSoundDevice), 0);
        }
        device = LoadCurrentSoundDevice();
        ASSERT_NE(device->outputDevice, 0u) << "no audio output; is SDL_AUDIODRIVER usable?";
        // Returns once a callback in progress has ended.
        SDL_PauseAudioDevice(device->outputDevice, 1);
    }

    // Scratch guest memory: the wave format and the description (inside the
    // image window, clear of the test stack).
    static constexpr uint32_t kWaveFormat = 0x00400000;
    static constexpr uint32_t kDescription = 0x00400040;
    static constexpr uint32_t kScratch = 0x00400100;

    // Lays out a description of `bytes` bytes in `format` with `flags`
    // (`formatAddress` 0 for none); its host address.
    const uint8_t* Description(const SoundFormat& format, uint32_t bytes, uint32_t flags = 0,
                               uint32_t formatAddress = kWaveFormat) {
        std::memset(base + kWaveFormat, 0, 0x40);
        GuestStore<uint16_t>(base, kWaveFormat + kWaveFormatTagOffset, format.tag);
        GuestStore<uint16_t>(base, kWaveFormat + kWaveFormatChannelsOffset, format.channels);
        GuestStore<uint32_t>(base, kWaveFormat + kWaveFormatRateOffset, format.rate);
        GuestStore<uint16_t>(base, kWaveFormat + kWaveFormatBitsOffset, format.bits);
        std::memset(base + kDescription, 0, 0x20);
        GuestStore<uint32_t>(base, kDescription, 0x20);
        GuestStore<uint32_t>(base, kDescription + kSoundDescriptionFlagsOffset, flags);
        GuestStore<uint32_t>(base, kDescription + kSoundDescriptionBytesOffset, bytes);
        GuestStore<uint32_t>(base, kDescription + kSoundDescriptionFormatOffset, formatAddress);
        return base + kDescription;
    }

    // A buffer made by the current device, as the game makes one.
    TRNWK_SOUNDBUFFER_Impl* NewBuffer(const SoundFormat& format, uint32_t bytes, uint32_t flags = 0) {
        uint64_t reserved = 0;
        uint32_t handle = device->CreateSoundBuffer(Description(format, bytes, flags), &reserved);
        EXPECT_NE(handle, 0u);
        return LookupSoundBuffer(handle);
    }

    // Releases `buffer` the way DSoundBuffer_Release does.
    void Release(TRNWK_SOUNDBUFFER_Impl* buffer) {
        ASSERT_EQ(TakeSoundBuffer(buffer->handle), buffer);
        buffer->Stop();
        LoadCurrentSoundDevice()->RemoveBuffer(buffer);
        buffer->DeletingDestructor(kSoundDeleteStorage);
    }

    TRNWK_SOUNDDEVICE_Impl* device = nullptr;
};

// Makes the regular heap release the blocks it keeps parked for reuse: a
// request for the whole heap cannot be served while anything lives in it and
// flushes them first. Later small blocks then come from the lowest free
// space again, not from wherever a test's last small blocks were.
inline void FlushRegularHeapParking() {
    uint64_t whole;
    {
        std::lock_guard lock(GuestHeap::RegularLock);
        whole = SegregatedHeapGetDiagnostics(GuestHeap::RegularInstance).capacity - kHeapFragmentHeaderSize;
    }
    if (void* all = GuestHeap::Alloc(whole)) GuestHeap::Free(all);
}

// Takes every block the regular heap can give for as long as it lives, so
// the next allocation fails; gives them back at the end.
class FullRegularHeap {
public:
    FullRegularHeap() {
        for (uint64_t size = uint64_t(1) << 31; size >= 1; size /= 2)
            while (void* block = GuestHeap::Alloc(size)) blocks_.push_back(block);
    }
    ~FullRegularHeap() {
        for (void* block : blocks_) GuestHeap::Free(block);
        FlushRegularHeapParking();
    }
    // Gives back the blocks at guest `address` and above: the heap's only
    // free space is then there.
    void FreeFrom(uint32_t address) {
        std::erase_if(blocks_, [&](void* block) {
            if (HostToGuest(block) < address) return false;
            GuestHeap::Free(block);
            return true;
        });
    }
    FullRegularHeap(const FullRegularHeap&) = delete;
    FullRegularHeap& operator=(const FullRegularHeap&) = delete;

private:
    std::vector<void*> blocks_;
};
