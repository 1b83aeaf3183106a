// The host object behind one of the game's sound buffers: the sample data
// (owned in the regular guest heap, or borrowed from the game), the cursors
// of a static or streamed (ring) buffer, loop region, volume, pan and rate,
// and an SDL audio stream that converts the samples to the output format.
//
// A buffer is static until the game first locks it and streamed (a ring the
// game refills through Lock and Unlock) from then on until the next
// SetBufferData. The mixer reads and advances the playback fields on SDL's
// audio thread under the same mutex the operations take.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

#include <SDL2/SDL_audio.h>

#include "audio/sound_interfaces.h"

// The format every buffer converts to: the device's output, copied by value
// at creation (a buffer never points back at its device).
struct SoundOutputFormat {
    SDL_AudioFormat format = AUDIO_F32LSB;
    int32_t channels = 2;
    int32_t rate = 48000;
};

// The buffer description and wave format the game passes at creation.
constexpr uint32_t kSoundDescriptionFlagsOffset = 4;   // u32
constexpr uint32_t kSoundDescriptionBytesOffset = 8;   // u32 buffer size in bytes
constexpr uint32_t kSoundDescriptionFormatOffset = 12; // u32 guest address of the wave format
constexpr uint32_t kSoundDescription3D = 0x10;         // flag: the buffer has a 3D part
constexpr uint32_t kWaveFormatTagOffset = 0;           // u16
constexpr uint32_t kWaveFormatChannelsOffset = 2;      // u16
constexpr uint32_t kWaveFormatRateOffset = 4;          // u32
constexpr uint32_t kWaveFormatBitsOffset = 14;         // u16
constexpr uint16_t kWaveFormatPcm = 0x0001;

// Source kinds (a bit set, as the game's library keeps it).
constexpr uint32_t kSoundSourcePcm = 1;
constexpr uint32_t kSoundSourceXboxAdpcm = 2;
constexpr uint32_t kSoundSourceOther = 4;

// Operation flags.
constexpr uint32_t kLockFromWriteCursor = 1;
constexpr uint32_t kLockEntireBuffer = 2;
constexpr uint32_t kPlayLooping = 1;
constexpr uint32_t kPlayFromStart = 2;
constexpr uint32_t kStopExHighestFlag = 3; // StopEx answers -1 for flags above this

// Volume range in hundredths of a decibel, and the accepted rates.
constexpr int32_t kSoundVolumeMin = -10000;
constexpr int32_t kSoundVolumeMax = 0;
constexpr uint32_t kSoundRateMin = 100;
constexpr uint32_t kSoundRateMax = 200000;

struct TRNWK_SOUND3DBUFFER_Impl;

struct TRNWK_SOUNDBUFFER_Impl : TRNWK_SOUNDBUFFER {
    // The operation table every buffer points at.
    static const Table kTable;

    // Makes a buffer for the description at `description` (host pointer into
    // guest memory) converting to `output`: reads the wave format, allocates
    // the data, the conversion stream, the 3D part and the handle, and
    // registers the handle in SoundHandleMap. Null (nothing left behind) when
    // the handle block cannot be had or the size is beyond a buffer's range.
    // The caller adds the buffer to its device. Game threads.
    static TRNWK_SOUNDBUFFER_Impl* Create(const uint8_t* description, const SoundOutputFormat& output);

    // Words 0 and 1 are read by translated code; everything after them is
    // the host's own.
    const Table* table = &kTable;
    TRNWK_SOUND3DBUFFER_Impl* part3d = nullptr; // owned; null without description flag 0x10

    // Guards every field below (the mixer takes it too). Taken after the
    // device mutex, before the cutscene-name mutex and the guest heap's lock.
    std::mutex mutex;
    SDL_AudioStream* conversionStream = nullptr; // owned; null when it could not be made
    std::vector<uint8_t> sourceStaging;          // mixer scratch: source bytes of one callback
    SoundOutputFormat output;                    // what the conversion stream produces
    int32_t lockOffset = 0;                      // of the latest successful Lock
    int32_t lockSize = 0;
    bool unlockDone = false;   // the Unlock after that Lock has happened
    uint8_t* data = nullptr;   // the samples (guest memory); null when none
    bool dataBorrowed = false; // data is the game's memory, never freed here
    bool streamed = false;     // set by every Lock, cleared by SetBufferData
    int32_t writeCursor = 0;   // bytes: where the game's next ring write starts
    int32_t playCursor = 0;    // bytes: next byte the mixer takes
    int32_t size = 0;          // bytes of source data held at `data`
    int32_t available = 0;     // bytes the mixer may still take
    uint32_t descriptionFlags = 0;
    bool playing = false;
    int32_t channels = 0;
    int32_t rate = 0;         // current source rate, Hz
    int32_t creationRate = 0; // restored by SetFrequency(0)
    SDL_AudioFormat sourceFormat = AUDIO_S16LSB;
    int32_t volume = 0;      // hundredths of a decibel, -10000..0
    float gain = 1.0f;       // linear, from the volume
    float pan = 0.0f;        // -1 left .. 1 right
    uint32_t sourceKind = 0; // kSoundSource*
    bool looping = false;
    int32_t loopStart = 0; // bytes; loop length 0 means no loop region
    int32_t loopLength = 0;
    uint32_t handle = 0;  // guest address of the handle block
    int32_t decode = 0;   // 1: SetBufferData decodes Xbox ADPCM
    int32_t category = 0; // volume category (sound_categories.h)

    // Entries in progress on this buffer (PinSoundBuffer). Release waits for
    // 0 after taking the handle out of SoundHandleMap.
    std::atomic<uint32_t> pins {0};

    // The operations, in table order. Each takes the buffer mutex for its
    // whole duration except UpdateGain, which runs under its caller's. Game
    // threads (and translated code) call them.

    // Bit 0: playing; bit 2: looping.
    uint32_t GetStatus();
    // Play and write cursor to the non-null pointers; 0.
    uint32_t GetCurrentPosition(uint32_t* play, uint32_t* write);
    // A position below the size becomes the play cursor (0); otherwise -1.
    uint32_t SetCurrentPosition(uint32_t play);
    // Hands out the region(s) of the data to write: from `offset` (or the
    // write cursor with kLockFromWriteCursor) for `bytes`, split in two where
    // the ring wraps; the whole data with kLockEntireBuffer. Marks the buffer
    // streamed, also when it fails. 0; E_INVALIDARG for a range outside the
    // data or missing out pointers; E_FAIL when the buffer holds no data.
    uint32_t Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstSize, void** second,
                  uint32_t* secondSize, uint32_t flags);
    // The first Unlock after a Lock makes the locked bytes available and moves
    // the write cursor past them; any further one does nothing. 0.
    uint32_t Unlock(void* first, uint32_t firstSize, void* second, uint32_t secondSize);
    // Starts playing: classifies the volume category; kPlayFromStart rewinds
    // and clears the stream; kPlayLooping loops, else plays once from byte 0
    // (a static buffer with its whole size available). 0.
    uint32_t Play(uint32_t reserved1, uint32_t reserved2, uint32_t flags);
    // Stops and clears the conversion stream. 0.
    uint32_t Stop();
    // Stop, then 0 for flags 0..3 and -1 for larger ones.
    uint32_t StopEx(uint64_t time, uint32_t flags);
    // Stores the volume clamped to -10000..0 and recomputes the gain. 0.
    uint32_t SetVolume(int32_t volume);
    // Stores the pan clamped to -1..1.
    void SetPan(float pan);
    // The stored volume (hundredths of a decibel). Not in the table: the
    // host's sound patches compare it before they set one.
    int32_t Volume();
    // gain = 10^(volume / 2000), halved for a buffer that is not streamed at
    // this moment, clamped to 0..1; 0 at -10000. No lock of its own.
    void UpdateGain();
    // Changes the source rate (0: the creation rate; otherwise 100..200000 Hz,
    // else -1): a new conversion stream, play cursor and available 0. 0.
    uint32_t SetFrequency(uint32_t rate);
    // Replaces the data: `bytes` zeroed bytes for null `data`, a decoded copy
    // for Xbox ADPCM, else the game's memory itself (borrowed). Size is the
    // data held; cursors, loop region and streamed reset. 0, or -1 (no data
    // left) when memory or decoding fails; bytes 0 changes nothing.
    uint32_t SetBufferData(void* data, uint32_t bytes);
    // Stores the loop region (source bytes; converted for Xbox ADPCM) when it
    // lies inside the data: 0, else -1.
    uint32_t SetLoopRegion(uint32_t start, uint32_t length);
    // Runs the destructor; frees the storage when `flags` has
    // kSoundDeleteStorage. The buffer must be out of its device's set.
    void DeletingDestructor(uint32_t flags);

    // Not playing; frees owned data, the handle (out of SoundHandleMap when it
    // still maps to this buffer), the stream and the 3D part.
    ~TRNWK_SOUNDBUFFER_Impl();

    // Replaces the conversion stream by one from the source format to the
    // output; null (logged "Failed to create audio stream: ...") when SDL
    // refuses it or the source has no channels or no rate. Under the buffer
    // mutex, or before the buffer is published.
    void RecreateStream();
};

static_assert(std::is_standard_layout_v<TRNWK_SOUNDBUFFER_Impl>);
static_assert(offsetof(TRNWK_SOUNDBUFFER_Impl, table) == 0, "translated code reads the table at word 0");
static_assert(offsetof(TRNWK_SOUNDBUFFER_Impl, part3d) == sizeof(void*), "translated code reads the 3D part at word 1");
