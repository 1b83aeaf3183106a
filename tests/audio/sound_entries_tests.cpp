// The sound-library entries through the program's own GuestFunctionTable,
// called as translated code calls them (arguments on a guest stack): what
// each removes from the stack, what it answers, which out pointers it writes
// (and never for a null pointer or a failure), unknown, zero and released
// handles; the operation tables called by position as translated code does;
// releases racing other entries on the same handle.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/sound_3d_buffer.h"
#include "audio/sound_entries.h"
#include "runtime/guest_call.h"
#include "sound_test_support.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

namespace {

// Drives the sound entries as translated code would: arguments go onto a guest stack, the table's
// function runs, and eax, the stack pointer and guest memory are checked afterwards. The fixture's
// Call holds that sequence, and NewHandle builds on it to make the buffer most tests start from.
// Handles resolve through the current device, so tests that hide or replace the device must put
// one back before they release anything. Out words are filled with kPreset before a call, so a
// word the entry left alone can be told from one it set to 0. The last test repeats the calls from
// several threads, each with its own context, stack and out words.
constexpr uint32_t kPreset = 0xEEEEEEEE;
// A nonzero handle that belongs to no buffer. Buffer entries must refuse it, while the device
// entries accept it because they ignore the handle they are given.
constexpr uint32_t kNoHandle = 0x12345678;

// Entry addresses.
constexpr uint32_t kCreate = 0x003E5A27, kCreateSoundBuffer = 0x003E5756, kSetBufferData = 0x003E4EE9,
                   kGetStatus = 0x003E421C, kLock = 0x003E4274, kUnlock = 0x003E34B8, kGetCurrentPosition = 0x003E4238,
                   kSetCurrentPosition = 0x003E4258, kPlay = 0x003E419C, kStop = 0x003E41C0, kStopEx = 0x003E41D8,
                   kRelease = 0x003E34BD, kSetVolume = 0x003E412C, kSetLoopRegion = 0x003E41FC,
                   kSetFrequency = 0x003E48FA, kSetMinDistance = 0x003E497A, kSetMaxDistance = 0x003E4956,
                   kSetPosition = 0x003E499E, kIgnoredCall = 0x003E4932, kSetAllParameters = 0x003E577A,
                   kSetDopplerFactor = 0x003E579A, kSetRolloffFactor = 0x003E583D, kSetListenerPosition = 0x003E5808;

// Guest arguments are 32-bit words, so a float travels as its bit pattern: 2.5f becomes
// 0x40200000. A plain conversion to uint32_t would pass 2 instead.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Walks the table until the row whose address is 0, which marks its end, and answers nullptr for
// an address without a row. With duplicate rows the first would win.
GuestFunction* Entry(uint32_t address) {
    for (const GuestFunctionRow* row = GuestFunctionTable; row->address != 0; ++row)
        if (row->address == address) return row->function;
    return nullptr;
}

// Sets the current device for one scope (translated code writes the pointer
// directly too).
class ScopedCurrentDevice {
public:
    // The initializer saves the current pointer before the body overwrites it, so the destructor
    // can put it back.
    explicit ScopedCurrentDevice(TRNWK_SOUNDDEVICE_Impl* device) : old_(LoadCurrentSoundDevice()) {
        std::atomic_ref(CurrentSoundDevice).store(device);
    }
    ~ScopedCurrentDevice() { std::atomic_ref(CurrentSoundDevice).store(old_); }

private:
    // Not owned. The saved device has to outlive this object, because the destructor makes it
    // current again without looking at it.
    TRNWK_SOUNDDEVICE_Impl* old_;
};

// Adds guest-style calls to the sound fixture. The helpers use the fixture's context, stack and
// out words by default, which suits one thread; a test with more threads must pass Call a separate
// context and stack top for each.
class SoundEntryTest : public SoundTest {
protected:
    // Calls the table's entry at `address` with `args` on the test stack,
    // checks it removed 4 + 4 per argument, and returns eax.
    uint32_t Call(uint32_t address, std::initializer_list<uint32_t> args, X86Context* context = nullptr,
                  uint32_t stackTop = kStackTop) {
        X86Context& c = context ? *context : ctx;
        GuestFunction* entry = Entry(address);
        // ASSERT_NE cannot be used in a function that returns a value, so a missing row is
        // recorded as a failure and the next line leaves before the null pointer is called.
        EXPECT_NE(entry, nullptr) << std::hex << address;
        if (!entry) return 0;
        PushGuestCall(c, base, stackTop, args);
        // Taken after the arguments are pushed, so the difference below is only what the entry
        // itself removed.
        const uint32_t entryEsp = c.esp;
        // An entry that forgot to set its result would hand this value back, and the caller's
        // comparison would fail.
        c.eax = kPreset;
        entry(c, base);
        // The extra 4 bytes are the return slot. An entry with three arguments must therefore move
        // esp up by 16.
        EXPECT_EQ(c.esp - entryEsp, 4 + 4 * args.size()) << std::hex << address;
        return c.eax;
    }
    uint32_t Word(uint32_t address) const { return GuestLoad<uint32_t>(base, address); }
    void Preset(uint32_t address, uint32_t words) {
        for (uint32_t i = 0; i < words; ++i) GuestStore<uint32_t>(base, address + 4 * i, kPreset);
    }

    // A buffer made through DSound_CreateSoundBuffer.
    uint32_t NewHandle(const SoundFormat& format, uint32_t bytes, uint32_t flags = 0) {
        // Only the side effect matters here: the description is laid out at kDescription, which
        // the call below passes on.
        Description(format, bytes, flags);
        // Cleared first, so a creation that fails without writing yields handle 0 and not the
        // handle of an earlier buffer.
        GuestStore<uint32_t>(base, kOut, 0);
        EXPECT_EQ(Call(kCreateSoundBuffer, {0xDE71CE, kDescription, kOut, 0}), kSoundOk);
        return Word(kOut);
    }

    static constexpr uint32_t kOut = 0x00400200; // out words of a call
    static constexpr SoundFormat kPcm {kWaveFormatPcm, 2, 44100, 16};
};

} // namespace

TEST_F(SoundEntryTest, EveryEntryRemovesItsArgumentsAndRefusesUnknownHandles) {
    // A handle that was valid once. It must be refused just like one that never existed, which is
    // why the release is asserted before the loop relies on it.
    const uint32_t released = NewHandle(kPcm, 64);
    ASSERT_EQ(Call(kRelease, {released}), kSoundOk);
    const struct {
        uint32_t address;
        uint32_t words;
    } bufferEntries[] = {
        {kSetBufferData, 3},
        {kGetStatus, 2},
        {kLock, 8},
        {kUnlock, 5},
        {kGetCurrentPosition, 3},
        {kSetCurrentPosition, 2},
        {kPlay, 4},
        {kStop, 1},
        {kStopEx, 4},
        {kRelease, 1},
        {kSetVolume, 2},
        {kSetLoopRegion, 3},
        {kSetFrequency, 2},
        {kSetMinDistance, 3},
        {kSetMaxDistance, 3},
        {kSetPosition, 5},
    };
    for (uint32_t handle : {0u, kNoHandle, released}) {
        for (const auto& e : bufferEntries) {
            // Every argument except the handle is kOut, so an entry that wrongly wrote through any
            // of its pointers would disturb the preset word checked below.
            std::vector<uint32_t> args(e.words, kOut);
            args[0] = handle;
            Preset(kOut, 4);
            // Call takes an initializer_list, whose length is fixed where it is written. Here the
            // argument count comes from the table above, so the same steps are done by hand.
            PushGuestCall(ctx, base, kStackTop, std::span<const uint32_t>(args));
            const uint32_t entryEsp = ctx.esp;
            Entry(e.address)(ctx, base);
            EXPECT_EQ(ctx.eax, kSoundFail) << std::hex << e.address << " handle " << handle;
            // For kLock, with eight words, this expects 4 + 32 = 36 bytes.
            EXPECT_EQ(ctx.esp - entryEsp, 4 + 4 * e.words) << std::hex << e.address;
            // Only GetStatus writes for an unknown handle: a 0 status.
            EXPECT_EQ(Word(kOut), e.address == kGetStatus ? 0u : kPreset) << std::hex << e.address;
        }
    }
    EXPECT_EQ(Call(kIgnoredCall, {1, 2, 3, 4}), kSoundOk);
    // The entries are the host's, not translated code: 0x25CBB0's row too.
    for (const auto& e : bufferEntries) EXPECT_NE(Entry(e.address), nullptr);
    EXPECT_NE(Entry(0x0025CBB0), nullptr);
}

TEST_F(SoundEntryTest, DSoundCreateWritesOnlyAPositiveHandle) {
    Preset(kOut, 1);
    EXPECT_EQ(Call(kCreate, {7, kOut, 9}), kSoundOk);
    EXPECT_GE(Word(kOut), kGuestRegularHeapBegin);
    // The game reads the handle as a signed number, so an address of 0x80000000 or above would
    // look like a failure.
    EXPECT_LT(Word(kOut), 0x80000000u);
    // A null out pointer does not stop the creation: this call replaces the device too, and only
    // the handle goes unreported.
    EXPECT_EQ(Call(kCreate, {7, 0, 9}), kSoundOk);
    // The two creations above destroyed the device the fixture was holding. The pointer is
    // refreshed so that the last check compares against the live one.
    device = LoadCurrentSoundDevice();
    Preset(kOut, 1);
    {
        FullRegularHeap full;
        EXPECT_EQ(Call(kCreate, {0, kOut, 0}), kSoundFail);
    }
    EXPECT_EQ(Word(kOut), kPreset);
    // A creation that fails must leave the current device in place, since the game carries on
    // using it.
    EXPECT_EQ(LoadCurrentSoundDevice(), device);
}

TEST_F(SoundEntryTest, CreateSoundBuffer) {
    // The device handle is ignored; the reserved word too.
    const uint32_t handle = NewHandle(kPcm, 256);
    ASSERT_NE(LookupSoundBuffer(handle), nullptr);
    Description(kPcm, 256);
    EXPECT_EQ(Call(kCreateSoundBuffer, {0, kDescription, 0, 0}), kSoundOk); // no out pointer
    // One preset serves all the refusals that follow, because none of them may write the word.
    Preset(kOut, 1);
    EXPECT_EQ(Call(kCreateSoundBuffer, {0, 0, kOut, 0}), kSoundFail); // no description
    EXPECT_EQ(Word(kOut), kPreset);
    {
        // The inner scope restores the device before the next block, so the failure there comes
        // from the full heap and not from a missing device.
        ScopedCurrentDevice none(nullptr);
        EXPECT_EQ(Call(kCreateSoundBuffer, {0, kDescription, kOut, 0}), kSoundFail);
        EXPECT_EQ(Word(kOut), kPreset);
    }
    {
        FullRegularHeap full; // no handle block
        EXPECT_EQ(Call(kCreateSoundBuffer, {0, kDescription, kOut, 0}), kSoundFail);
        EXPECT_EQ(Word(kOut), kPreset);
    }
    EXPECT_EQ(Call(kRelease, {handle}), kSoundOk);
}

TEST_F(SoundEntryTest, AnAudioDriverSdlLacksMeansNoBuffers) {
    std::string log;
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        // Creating the device still succeeds without an output: the driver failure is only logged,
        // and it shows later, when a buffer is asked for.
        log = CaptureLog([&] { EXPECT_EQ(Call(kCreate, {0, kOut, 0}), kSoundOk); });
    }
    EXPECT_NE(log.find("[*] Failed to init audio subsystem: "), std::string::npos) << log;
    Description(kPcm, 256);
    Preset(kOut, 1);
    EXPECT_EQ(Call(kCreateSoundBuffer, {0, kDescription, kOut, 0}), kSoundFail);
    EXPECT_EQ(Word(kOut), kPreset);
    // The listener entries still work on the silent device.
    EXPECT_EQ(Call(kSetRolloffFactor, {0, Bits(3), 0}), kSoundOk);
    // The driver setting ended with the scope above, so this creation opens an output again and
    // replaces the silent device.
    EXPECT_EQ(Call(kCreate, {0, kOut, 0}), kSoundOk);
    EXPECT_NE(LoadCurrentSoundDevice()->outputDevice, 0u);
}

TEST_F(SoundEntryTest, StatusLockAndCursorsWriteOnlyGivenPointersOnSuccess) {
    const uint32_t handle = NewHandle(kPcm, 4096);
    TRNWK_SOUNDBUFFER_Impl* b = LookupSoundBuffer(handle);
    // Lock reports guest addresses, so the host pointer is converted once for the comparisons
    // below.
    const uint32_t data = HostToGuest(b->data);
    EXPECT_EQ(Call(kPlay, {handle, 0, 0, kPlayLooping}), kSoundOk);
    Preset(kOut, 1);
    EXPECT_EQ(Call(kGetStatus, {handle, kOut}), kSoundOk);
    // Playing contributes 1 and looping 4.
    EXPECT_EQ(Word(kOut), 5u);
    EXPECT_EQ(Call(kGetStatus, {handle, 0}), kSoundOk);

    // Wrapping: both regions, as guest addresses.
    Preset(kOut, 4);
    // 3072 + 2048 runs 1024 bytes past the 4096-byte end, so the first region holds 1024 bytes and
    // the remaining 1024 start again at the beginning of the data.
    EXPECT_EQ(Call(kLock, {handle, 3072, 2048, kOut, kOut + 4, kOut + 8, kOut + 12, 0}), kSoundOk);
    EXPECT_EQ(Word(kOut), data + 3072);
    EXPECT_EQ(Word(kOut + 4), 1024u);
    EXPECT_EQ(Word(kOut + 8), data);
    EXPECT_EQ(Word(kOut + 12), 1024u);
    // Unlocking both regions moves the write cursor to the end of the second one, 1024. The next
    // lock starts from there.
    EXPECT_EQ(Call(kUnlock, {handle, Word(kOut), 1024, Word(kOut + 8), 1024}), kSoundOk);
    // Fitting: the second region is null (0) and its size 0.
    Preset(kOut, 4);
    // With this flag the offset argument, 0 here, is ignored and the region begins at the write
    // cursor, hence data + 1024.
    EXPECT_EQ(Call(kLock, {handle, 0, 16, kOut, kOut + 4, kOut + 8, kOut + 12, kLockFromWriteCursor}), kSoundOk);
    EXPECT_EQ(Word(kOut), data + 1024);
    EXPECT_EQ(Word(kOut + 8), 0u);
    EXPECT_EQ(Word(kOut + 12), 0u);
    // No second pointers: still fine, nothing written there.
    Preset(kOut, 4);
    EXPECT_EQ(Call(kLock, {handle, 0, 16, kOut, kOut + 4, 0, 0, 0}), kSoundOk);
    EXPECT_EQ(Word(kOut), data);
    EXPECT_EQ(Word(kOut + 8), kPreset);
    // Failure: nothing written.
    Preset(kOut, 4);
    EXPECT_EQ(Call(kLock, {handle, 0, 5000, kOut, kOut + 4, kOut + 8, kOut + 12, 0}), kSoundInvalidArg);
    // 4000 + 200 passes the end at 4096, so the region would wrap, and there are no second
    // pointers to report the rest through. Leaving them null is accepted only when the region
    // fits, as in the earlier call.
    EXPECT_EQ(Call(kLock, {handle, 4000, 200, kOut, kOut + 4, 0, 0, 0}), kSoundInvalidArg);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Word(kOut + 4 * i), kPreset);
    // Translated code also calls the Lock entry itself.
    PushGuestCall(ctx, base, kStackTop, {handle, 0, 0, kOut, kOut + 4, 0, 0, kLockEntireBuffer});
    // Called by name and not through the table, so Call's checks are repeated here. esp returns to
    // kStackTop because the return slot and all eight arguments are removed.
    DSoundBuffer_Lock(ctx, base);
    EXPECT_EQ(ctx.eax, kSoundOk);
    EXPECT_EQ(ctx.esp, kStackTop);
    // The size passed was 0; the flag makes the lock cover all 4096 bytes.
    EXPECT_EQ(Word(kOut + 4), 4096u);

    // Cursors.
    EXPECT_EQ(Call(kSetCurrentPosition, {handle, 100}), kSoundOk);
    // Positions run from 0 to 4095, so the size itself is refused, and the cursor stays at the 100
    // set just before.
    EXPECT_EQ(Call(kSetCurrentPosition, {handle, 4096}), kSoundError);
    Preset(kOut, 2);
    EXPECT_EQ(Call(kGetCurrentPosition, {handle, kOut, kOut + 4}), kSoundOk);
    // The buffer is playing, yet the cursor has not moved: the fixture keeps the output paused, so
    // nothing is mixed. With a running output this exact comparison would not hold.
    EXPECT_EQ(Word(kOut), 100u);
    EXPECT_EQ(Word(kOut + 4), 1024u); // the later locks were never unlocked
    Preset(kOut, 2);
    EXPECT_EQ(Call(kGetCurrentPosition, {handle, 0, kOut + 4}), kSoundOk);
    EXPECT_EQ(Word(kOut), kPreset);
    EXPECT_EQ(Word(kOut + 4), 1024u); // the later locks were never unlocked
    EXPECT_EQ(Call(kRelease, {handle}), kSoundOk);
}

TEST_F(SoundEntryTest, BufferSettersForwardTheirValues) {
    const uint32_t handle = NewHandle(kPcm, 4096);
    TRNWK_SOUNDBUFFER_Impl* b = LookupSoundBuffer(handle);
    // The signed volume crosses the stack as its two's complement word, 0xFFFFF830, and must come
    // out as -2000 again.
    EXPECT_EQ(Call(kSetVolume, {handle, static_cast<uint32_t>(-2000)}), kSoundOk);
    EXPECT_EQ(b->volume, -2000);
    EXPECT_EQ(Call(kSetFrequency, {handle, 22050}), kSoundOk);
    EXPECT_EQ(b->rate, 22050);
    EXPECT_EQ(Call(kSetFrequency, {handle, 50}), kSoundError);
    EXPECT_EQ(Call(kSetLoopRegion, {handle, 16, 32}), kSoundOk);
    EXPECT_EQ(b->loopStart, 16);
    std::memset(base + kScratch, 0x33, 64);
    EXPECT_EQ(Call(kSetBufferData, {handle, kScratch, 64}), kSoundOk);
    // The buffer now plays straight from the guest memory it was given, without a copy, so that
    // memory has to stay valid for as long as the buffer uses it.
    EXPECT_EQ(b->data, base + kScratch);
    EXPECT_EQ(b->size, 64);
    EXPECT_EQ(Call(kPlay, {handle, 0, 0, 0}), kSoundOk);
    EXPECT_EQ(Call(kStop, {handle}), kSoundOk);
    EXPECT_FALSE(b->playing);
    // StopEx takes a 64-bit time in two words before its flags: a large high
    // word is not mistaken for the flags.
    EXPECT_EQ(Call(kStopEx, {handle, 0, 7, 0}), kSoundOk);
    // Here the 7 is the low word of the time and the 4 is the flags word, which is refused. The
    // call above had its 7 in the high word and passed.
    EXPECT_EQ(Call(kStopEx, {handle, 7, 0, 4}), kSoundError);
    // The 3D setters need a 3D part.
    EXPECT_EQ(Call(kSetMinDistance, {handle, Bits(2), 0}), kSoundFail);
    EXPECT_EQ(Call(kSetMaxDistance, {handle, Bits(2), 0}), kSoundFail);
    EXPECT_EQ(Call(kSetPosition, {handle, Bits(1), Bits(2), Bits(3), 0}), kSoundFail);
    EXPECT_EQ(Call(kRelease, {handle}), kSoundOk);

    const uint32_t spatial = NewHandle(kPcm, 4096, kSoundDescription3D);
    // The 3D part goes away with its buffer, so this pointer must not be used after the release at
    // the end.
    TRNWK_SOUND3DBUFFER_Impl* p = LookupSoundBuffer(spatial)->part3d;
    EXPECT_EQ(Call(kSetMinDistance, {spatial, Bits(2.5f), 1}), kSoundOk);
    EXPECT_EQ(Call(kSetMaxDistance, {spatial, Bits(80), 1}), kSoundOk);
    EXPECT_EQ(Call(kSetPosition, {spatial, Bits(1), Bits(-2), Bits(3), 0}), kSoundOk);
    EXPECT_EQ(p->minDistance.load(), 2.5f);
    EXPECT_EQ(p->maxDistance.load(), 80.0f);
    EXPECT_EQ(p->positionY.load(), -2.0f);
    EXPECT_EQ(Call(kRelease, {spatial}), kSoundOk);
}

TEST_F(SoundEntryTest, DeviceEntriesUseTheCurrentDeviceWhateverHandleTheyAreGiven) {
    // Out-of-range factors are clamped, not refused: 25 is stored as 10, and the -1 below as 0.
    EXPECT_EQ(Call(kSetRolloffFactor, {kNoHandle, Bits(25), 0}), kSoundOk);
    EXPECT_EQ(device->rolloffFactor, 10.0f);
    EXPECT_EQ(Call(kSetDopplerFactor, {0, Bits(-1), 0}), kSoundOk);
    EXPECT_EQ(device->dopplerFactor, 0.0f);
    EXPECT_EQ(Call(kSetListenerPosition, {0, Bits(4), Bits(5), Bits(6), 1}), kSoundOk);
    EXPECT_EQ(device->listenerZ, 6.0f);
    for (uint32_t i = 0; i < 64; ++i) base[kScratch + i] = static_cast<uint8_t>(0xC0 + i);
    EXPECT_EQ(Call(kSetAllParameters, {kNoHandle, kScratch, 0}), kSoundOk);
    EXPECT_EQ(device->listenerRecord[63], 0xC0 + 63);
    // A null record is an invalid argument, which differs from the plain failure given below when
    // there is no device.
    EXPECT_EQ(Call(kSetAllParameters, {0, 0, 0}), kSoundInvalidArg);

    // Made before the device is hidden, because creating a buffer needs a current device.
    const uint32_t handle = NewHandle(kPcm, 64);
    ScopedCurrentDevice none(nullptr);
    EXPECT_EQ(Call(kSetAllParameters, {0, kScratch, 0}), kSoundFail);
    EXPECT_EQ(Call(kSetDopplerFactor, {0, Bits(1), 0}), kSoundFail);
    EXPECT_EQ(Call(kSetRolloffFactor, {0, Bits(1), 0}), kSoundFail);
    EXPECT_EQ(Call(kSetListenerPosition, {0, 0, 0, 0, 0}), kSoundFail);
    // Without a device nothing can be released; the buffer stays.
    EXPECT_EQ(Call(kRelease, {handle}), kSoundFail);
    EXPECT_NE(LookupSoundBuffer(handle), nullptr);
    // Put back by hand, since the releases below need it while the scoped object is still alive.
    // Its destructor later stores the same pointer again.
    std::atomic_ref(CurrentSoundDevice).store(device);
    EXPECT_EQ(Call(kRelease, {handle}), kSoundOk);
    EXPECT_EQ(Call(kRelease, {handle}), kSoundFail);
    EXPECT_EQ(LookupSoundBuffer(handle), nullptr);
}

TEST_F(SoundEntryTest, TranslatedCodeCallsEveryOperationByItsPosition) {
    const uint32_t handle = NewHandle({kWaveFormatPcm, 1, 22050, 16}, 4096, kSoundDescription3D);
    TRNWK_SOUNDBUFFER_Impl* b = LookupSoundBuffer(handle);
    using B = TRNWK_SOUNDBUFFER_Impl*;
    // The template argument gives the slot's function type and the object is passed explicitly.
    // The compiler cannot check either against the table, so adding or reordering operations means
    // revisiting every position used here.
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(B, int32_t)>(b, 10)(b, -2000), kSoundOk);
    // -2000 hundredths of a decibel is -20 dB, a factor of 0.1. A buffer that is not streamed gets
    // half of that, 0.05.
    EXPECT_NEAR(b->gain, 0.05f, 1e-7f);
    SoundTableSlot<void (*)(B, float)>(b, 11)(b, 0.75f);
    EXPECT_EQ(b->pan, 0.75f);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(B, uint32_t)>(b, 13)(b, 11025), kSoundOk);
    EXPECT_EQ(b->rate, 11025);
    // A null data pointer changes only the size; the buffer keeps storage of its own, which the
    // lock below reports.
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(B, void*, uint32_t)>(b, 14)(b, nullptr, 2048), kSoundOk);
    EXPECT_EQ(b->size, 2048);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(B, uint32_t, uint32_t)>(b, 15)(b, 512, 1024), kSoundOk);
    EXPECT_EQ(b->loopLength, 1024);
    void* first = nullptr;
    uint32_t firstSize = 0;
    EXPECT_EQ((SoundTableSlot<uint32_t (*)(B, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*, uint32_t)>(
                  b, 5)(b, 0, 256, &first, &firstSize, nullptr, nullptr, 0)),
              kSoundOk);
    EXPECT_EQ(first, b->data);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(B, void*, uint32_t, void*, uint32_t)>(b, 6)(b, first, 256, nullptr, 0),
              kSoundOk);
    // The lock made the buffer a stream and the unlock advanced the write cursor by 256 bytes. The
    // stored gain still has its old value until position 12 recomputes it.
    EXPECT_EQ(b->writeCursor, 256);
    SoundTableSlot<void (*)(B)>(b, 12)(b); // streamed now: the gain doubles
    EXPECT_NEAR(b->gain, 0.1f, 1e-7f);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(B, uint32_t, uint32_t, uint32_t)>(b, 7)(b, 0, 0, kPlayLooping), kSoundOk);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(B)>(b, 2)(b), 5u);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(B, uint32_t)>(b, 4)(b, 100), kSoundOk);
    uint32_t play = 0, write = 0;
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(B, uint32_t*, uint32_t*)>(b, 3)(b, &play, &write), kSoundOk);
    EXPECT_EQ(play, 100u);
    EXPECT_EQ(write, 256u);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(B)>(b, 8)(b), kSoundOk);
    // Called directly, the time is a single 64-bit argument; only the guest entry splits it into
    // two words.
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(B, uint64_t, uint32_t)>(b, 9)(b, 1, 9), kSoundError);

    // Word 1 is the 3D part; translated code calls its setters by position.
    TRNWK_SOUND3DBUFFER_Impl* p;
    // The table pointer takes the first word of the object, so the 3D part's pointer must follow
    // it directly. Reading the raw bytes checks that layout, which using the member's name would
    // not.
    std::memcpy(&p, reinterpret_cast<uint8_t*>(b) + sizeof(void*), sizeof p);
    ASSERT_EQ(p, b->part3d);
    using P = TRNWK_SOUND3DBUFFER_Impl*;
    // Position 5 is read back through position 2, and position 6 through position 3. The different
    // values, 50 and 2, would expose swapped slots.
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(P, float, uint32_t)>(p, 5)(p, 50.0f, 0), kSoundOk);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(P, float, uint32_t)>(p, 6)(p, 2.0f, 0), kSoundOk);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(P, float, float, float, uint32_t)>(p, 7)(p, 1, 2, 3, 0), kSoundOk);
    float value = 0, position[3] = {};
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(P, float*)>(p, 2)(p, &value), kSoundOk);
    EXPECT_EQ(value, 50.0f);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(P, float*)>(p, 3)(p, &value), kSoundOk);
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(P, float(*)[3])>(p, 4)(p, &position), kSoundOk);
    EXPECT_EQ(position[2], 3.0f);

    // The device's operations.
    using D = TRNWK_SOUNDDEVICE_Impl*;
    // The device's table has its own numbering: 5 sets the Doppler factor and 6 the rolloff
    // factor.
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(D, float, uint32_t)>(device, 5)(device, 3.0f, 0), kSoundOk);
    EXPECT_EQ(device->dopplerFactor, 3.0f);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(D, float, uint32_t)>(device, 6)(device, 0.25f, 0), kSoundOk);
    EXPECT_EQ(device->rolloffFactor, 0.25f);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(D, float, float, float, uint32_t)>(device, 7)(device, 7, 8, 9, 0), kSoundOk);
    EXPECT_EQ(device->listenerX, 7.0f);
    EXPECT_EQ(SoundTableSlot<uint32_t (*)(D, const uint8_t*)>(device, 4)(device, base + kScratch), kSoundOk);
    uint64_t reserved = 0;
    // Position 2 answers the handle itself, or 0 on failure, whereas the guest entry answers a
    // status and writes the handle through a pointer.
    const uint32_t second = SoundTableSlot<uint32_t (*)(D, const uint8_t*, uint64_t*)>(device, 2)(
        device, Description({kWaveFormatPcm, 1, 8000, 8}, 100), &reserved);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(reserved, 0u) << "never written";
    EXPECT_EQ(LookupSoundBuffer(second)->rate, 8000);

    // Releasing as translated code does: Stop, RemoveBuffer, deleting destructor.
    for (uint32_t h : {handle, second}) {
        TRNWK_SOUNDBUFFER_Impl* victim = LookupSoundBuffer(h);
        SoundTableSlot<uint32_t (*)(B)>(victim, 8)(victim);
        // The buffer leaves the device's set while it still exists; the set holds plain pointers,
        // so the storage is given up only afterwards.
        EXPECT_TRUE((SoundTableSlot<bool (*)(D, B)>(device, 3)(device, victim)));
        SoundTableSlot<void (*)(B, uint32_t)>(victim, 1)(victim, kSoundDeleteStorage);
        EXPECT_EQ(LookupSoundBuffer(h), nullptr);
    }

    // Flag 0 runs the destructor only; position 0 then frees the storage.
    auto* bare = new TRNWK_SOUND3DBUFFER_Impl();
    SoundTableSlot<void (*)(P, uint32_t)>(bare, 1)(bare, 0);
    SoundTableSlot<void (*)(Interface*)>(bare, 0)(bare);
    auto* bareBuffer = new TRNWK_SOUNDBUFFER_Impl();
    SoundTableSlot<void (*)(B, uint32_t)>(bareBuffer, 1)(bareBuffer, 0);
    SoundTableSlot<void (*)(Interface*)>(bareBuffer, 0)(bareBuffer);
    // A second device while one is open gets no output (SDL's dummy driver
    // holds one); it still goes away through its position 1.
    auto* extra = new TRNWK_SOUNDDEVICE_Impl();
    // This device was never made current, and destroying it must not close the current device's
    // output, which the last check confirms.
    SoundTableSlot<void (*)(D, uint32_t)>(extra, 1)(extra, kSoundDeleteStorage);
    // The current device's output is still open (paused, as the fixture left it).
    EXPECT_EQ(SDL_GetAudioDeviceStatus(device->outputDevice), SDL_AUDIO_PAUSED);
}

TEST_F(SoundEntryTest, ReleaseWaitsForEntriesInProgressOnTheSameHandle) {
    constexpr int kRounds = 60;
    constexpr int kWorkers = 3;
    std::atomic<int> unexpected {0};
    for (int round = 0; round < kRounds; ++round) {
        // The 3D flag is essential: without a 3D part kSetPosition would answer kSoundFail, and
        // the workers would take that for a released handle and stop too early.
        const uint32_t handle = NewHandle(kPcm, 4096, kSoundDescription3D);
        std::atomic<int> started {0};
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            // The worker number is captured by value because the loop goes on changing it. The
            // rest is captured by reference, which holds because the threads are joined before the
            // round ends.
            workers.emplace_back([&, w] {
                X86Context own = MakeFreshContext();
                // Stacks lie 0x10000 apart, so worker 2 starts at 0x00DE0000. The out words get
                // 0x100 bytes per worker, of which a lock writes 16.
                const uint32_t stack = 0x00E00000 - 0x10000 * w;
                const uint32_t out = kScratch + 0x100 * (w + 1);
                bool counted = false;
                // Until the handle is gone: every answer is a success or E_FAIL.
                for (;;) {
                    // Braced initializers are evaluated in order, so the release may fall between
                    // any two of these calls: the earlier ones succeed and the later ones fail.
                    uint32_t results[] = {
                        Call(kGetStatus, {handle, out}, &own, stack),
                        Call(kLock, {handle, 0, 64, out, out + 4, out + 8, out + 12, kLockFromWriteCursor}, &own,
                             stack),
                        Call(kUnlock, {handle, 0, 0, 0, 0}, &own, stack),
                        Call(kSetVolume, {handle, static_cast<uint32_t>(-100 * w)}, &own, stack),
                        Call(kPlay, {handle, 0, 0, kPlayLooping}, &own, stack),
                        Call(kSetPosition, {handle, Bits(1), Bits(2), Bits(3), 0}, &own, stack),
                        Call(kSetFrequency, {handle, 22050}, &own, stack),
                    };
                    bool gone = false;
                    for (uint32_t r : results) {
                        if (r == kSoundFail) gone = true;
                        else if (r != kSoundOk) ++unexpected;
                    }
                    // Counted after one full pass and before the exit check, so the main thread's
                    // wait ends even if a worker's first pass already failed.
                    if (!counted) {
                        counted = true;
                        ++started;
                    }
                    if (gone) break;
                }
            });
        }
        while (started.load() < kWorkers) std::this_thread::yield();
        X86Context own = MakeFreshContext();
        // Every worker is in its loop by now, so the release competes with calls in progress. None
        // of them releases the handle, so this call must succeed.
        EXPECT_EQ(Call(kRelease, {handle}, &own, 0x00C00000), kSoundOk);
        for (std::thread& t : workers) t.join();
        EXPECT_EQ(LookupSoundBuffer(handle), nullptr);
    }
    EXPECT_EQ(unexpected.load(), 0);

    // Two releases of one handle at once: exactly one succeeds.
    for (int round = 0; round < kRounds; ++round) {
        const uint32_t handle = NewHandle(kPcm, 64);
        std::atomic<int> ok {0};
        std::vector<std::thread> releasers;
        for (int r = 0; r < 2; ++r)
            releasers.emplace_back([&, r] {
                X86Context own = MakeFreshContext();
                // The loser finds the handle already gone and gets a failure. Two successes would
                // mean that the same buffer had been destroyed twice.
                if (Call(kRelease, {handle}, &own, 0x00E00000 - 0x10000 * r) == kSoundOk) ++ok;
            });
        for (std::thread& t : releasers) t.join();
        EXPECT_EQ(ok.load(), 1);
    }
}
