/*
 * Keeps a sound's bytes, cursors and conversion stream for playback. Data arrives in one of two
 * ways: the game writes into the ring between Lock and Unlock, which marks the buffer streamed, or
 * SetBufferData replaces the whole contents, which marks it not streamed. The cursors and
 * available describe how far that data has been written and played. The public operations take the
 * buffer's mutex, while RecreateStream and UpdateGain take none and run under their caller's lock
 * when called from the setters here.
 */
#include "audio/sound_buffer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/sound_3d_buffer.h"
#include "audio/sound_categories.h"
#include "audio/sound_handles.h"
#include "audio/xbox_adpcm.h"
#include "base/log.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

// Entries are found by position, so a new operation must not shift the ones already here.
const TRNWK_SOUNDBUFFER::Table TRNWK_SOUNDBUFFER_Impl::kTable = {
    &Interface::Free,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::DeletingDestructor>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::GetStatus>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::GetCurrentPosition>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::SetCurrentPosition>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::Lock>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::Unlock>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::Play>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::Stop>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::StopEx>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::SetVolume>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::SetPan>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::UpdateGain>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::SetFrequency>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::SetBufferData>::Call,
    &SoundSlot<&TRNWK_SOUNDBUFFER_Impl::SetLoopRegion>::Call,
};

namespace {

// Status bits of GetStatus.
constexpr uint32_t kStatusPlaying = 1;
constexpr uint32_t kStatusLooping = 4;

// What a buffer without a wave format plays as.
constexpr int32_t kNoFormatChannels = 1;
constexpr int32_t kNoFormatRate = 48000;

// A buffer that is not streamed plays at half the gain of its volume.
constexpr float kStaticGainScale = 0.5f;
// 100 hundredths make a decibel and 20 decibels a factor of ten in amplitude, hence 2000: a volume
// of -2000 gives 10^-1 = 0.1.
constexpr float kVolumeToExponent = 1.0f / 2000.0f; // hundredths of a decibel -> power of ten

// Sizes and cursors are int32_t, so larger requests are refused before any narrowing cast.
constexpr int64_t kMaxBufferBytes = std::numeric_limits<int32_t>::max();

LogOnce NoFormatLogged;

// The source format of a PCM wave format by its bits per sample.
SDL_AudioFormat PcmFormat(uint16_t bits) {
    switch (bits) {
    case 8: return AUDIO_U8;
    case 16: return AUDIO_S16LSB;
    case 24: // 24-bit samples are read as 32-bit ones, not converted
    case 32: return AUDIO_S32LSB;
    default: return AUDIO_S16LSB;
    }
}

// Reads the wave format at guest `address` into the buffer's source fields.
void ReadWaveFormat(TRNWK_SOUNDBUFFER_Impl& b, const uint8_t* base, uint32_t address) {
    if (address == 0) {
        // Nothing to read: the buffer plays (silence) as 16-bit mono.
        NoFormatLogged.Warning(
            "*", "A sound buffer was created without a wave format; it plays as silent 16-bit mono at {} Hz",
            kNoFormatRate);
        b.sourceKind = kSoundSourcePcm;
        b.decode = 0;
        b.sourceFormat = AUDIO_S16LSB;
        b.channels = kNoFormatChannels;
        b.rate = kNoFormatRate;
        return;
    }
    const uint16_t tag = GuestLoad<uint16_t>(base, address + kWaveFormatTagOffset);
    b.channels = GuestLoad<uint16_t>(base, address + kWaveFormatChannelsOffset);
    // A rate of 0x80000000 or more turns negative here and is then refused by RecreateStream.
    b.rate = static_cast<int32_t>(GuestLoad<uint32_t>(base, address + kWaveFormatRateOffset));
    if (tag == kXboxAdpcmFormatTag) {
        b.sourceKind = kSoundSourceXboxAdpcm;
        // Makes SetBufferData decode what it is given; the source format below is therefore that
        // of the decoded samples.
        b.decode = 1;
        b.sourceFormat = AUDIO_S16LSB;
    } else if (tag == kWaveFormatPcm) {
        b.sourceKind = kSoundSourcePcm;
        b.decode = 0;
        b.sourceFormat = PcmFormat(GuestLoad<uint16_t>(base, address + kWaveFormatBitsOffset));
    } else {
        // Any other format is played as 16-bit PCM.
        b.sourceKind = kSoundSourceOther;
        b.decode = 0;
        b.sourceFormat = AUDIO_S16LSB;
    }
}

} // namespace

// Builds a complete buffer or returns null. Null means a size above the limit or a failed
// registration; a failed data allocation gives an empty buffer, and a failed stream leaves
// conversionStream null.
TRNWK_SOUNDBUFFER_Impl* TRNWK_SOUNDBUFFER_Impl::Create(const uint8_t* description, const SoundOutputFormat& output) {
    uint8_t* base = GuestMemoryBase;
    uint32_t flags, bytes, format;
    // Copied bytewise, so the description needs no particular alignment.
    std::memcpy(&flags, description + kSoundDescriptionFlagsOffset, sizeof flags);
    std::memcpy(&bytes, description + kSoundDescriptionBytesOffset, sizeof bytes);
    std::memcpy(&format, description + kSoundDescriptionFormatOffset, sizeof format);
    // Sizes are signed 32-bit inside the buffer.
    if (bytes > kMaxBufferBytes) return nullptr;

    auto* b = new TRNWK_SOUNDBUFFER_Impl();
    b->output = output;
    ReadWaveFormat(*b, base, format);
    b->descriptionFlags = flags;
    // Remembered because SetFrequency overwrites rate and needs this value to answer a request for
    // 0.
    b->creationRate = b->rate;
    b->size = static_cast<int32_t>(bytes);
    // Zeroed, so a buffer played before the game fills it is silent.
    b->data = static_cast<uint8_t*>(GuestHeap::Alloc(std::max<uint32_t>(bytes, 1)));
    if (b->data) std::memset(b->data, 0, bytes);
    else b->size = 0; // the size is always that of the data held
    b->RecreateStream();
    if (flags & kSoundDescription3D) b->part3d = new TRNWK_SOUND3DBUFFER_Impl();
    // Registration comes last, when data, stream and 3D part are in place. On failure the
    // destructor releases them all, which means UnregisterSoundBuffer is also called for a buffer
    // that was not registered.
    if (!RegisterSoundBuffer(b)) {
        b->DeletingDestructor(kSoundDeleteStorage);
        return nullptr;
    }
    return b;
}

TRNWK_SOUNDBUFFER_Impl::~TRNWK_SOUNDBUFFER_Impl() {
    playing = false;
    // Borrowed data is the game's own memory from SetBufferData and must not go to the heap's
    // Free.
    if (!dataBorrowed) GuestHeap::Free(data);
    data = nullptr;
    UnregisterSoundBuffer(this);
    if (conversionStream) SDL_FreeAudioStream(conversionStream);
    conversionStream = nullptr;
    // The part was made with new in Create and belongs to this buffer, so its storage is released
    // too.
    if (part3d) part3d->table->DeletingDestructor(part3d, kSoundDeleteStorage);
    part3d = nullptr;
}

void TRNWK_SOUNDBUFFER_Impl::DeletingDestructor(uint32_t flags) {
    if (flags & kSoundDeleteStorage) delete this;
    else this->~TRNWK_SOUNDBUFFER_Impl();
}

// A stream is fixed to one source format and rate, so this must run after either changes. Samples
// waiting in the old stream are lost. On failure the pointer stays null, which Play, Stop and the
// destructor check for.
void TRNWK_SOUNDBUFFER_Impl::RecreateStream() {
    if (conversionStream) SDL_FreeAudioStream(conversionStream);
    conversionStream = nullptr;
    // SDL2 takes the channel count as a byte; nothing converts without
    // channels or a rate.
    if (channels <= 0 || channels > std::numeric_limits<uint8_t>::max() || rate <= 0) {
        LogError("*", "Failed to create audio stream: {} channels at {} Hz cannot be converted", channels, rate);
        return;
    }
    conversionStream = SDL_NewAudioStream(sourceFormat, static_cast<uint8_t>(channels), rate, output.format,
                                          static_cast<uint8_t>(output.channels), output.rate);
    if (!conversionStream) LogError("*", "Failed to create audio stream: {}", SDL_GetError());
}

uint32_t TRNWK_SOUNDBUFFER_Impl::GetStatus() {
    std::lock_guard lock(mutex);
    // A looping buffer that plays reports 1 | 4 = 5.
    return (playing ? kStatusPlaying : 0) | (looping ? kStatusLooping : 0);
}

uint32_t TRNWK_SOUNDBUFFER_Impl::GetCurrentPosition(uint32_t* play, uint32_t* write) {
    std::lock_guard lock(mutex);
    if (play) *play = static_cast<uint32_t>(playCursor);
    if (write) *write = static_cast<uint32_t>(writeCursor);
    return kSoundOk;
}

uint32_t TRNWK_SOUNDBUFFER_Impl::SetCurrentPosition(uint32_t play) {
    std::lock_guard lock(mutex);
    // An empty buffer refuses every position, 0 included. The write cursor is not moved.
    if (play >= static_cast<uint32_t>(size)) return kSoundError;
    playCursor = static_cast<int32_t>(play);
    return kSoundOk;
}

// Hands out the requested range as one piece, or as two when it runs past the end of the ring.
// With 1000 bytes of data, offset 900 and 200 bytes, the first piece is 100 bytes at 900 and the
// second 100 bytes at 0.
uint32_t TRNWK_SOUNDBUFFER_Impl::Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstSize, void** second,
                                      uint32_t* secondSize, uint32_t flags) {
    std::lock_guard lock(mutex);
    // Set before the checks, so even a refused lock makes the buffer streamed. Play and UpdateGain
    // treat it differently from then on, until SetBufferData.
    streamed = true;
    if (!data) return kSoundFail;
    const uint32_t total = static_cast<uint32_t>(size);
    if (flags & kLockEntireBuffer) {
        if (first) *first = data;
        if (firstSize) *firstSize = total;
        if (second) *second = nullptr;
        if (secondSize) *secondSize = 0;
        offset = 0;
        bytes = total;
    } else {
        // The caller's offset is ignored with this flag; writing goes on where the last Unlock
        // ended.
        if (flags & kLockFromWriteCursor) offset = static_cast<uint32_t>(writeCursor);
        // Both within the data, so offset + bytes cannot wrap around 32 bits.
        if (bytes > total || offset > total) return kSoundInvalidArg;
        if (offset + bytes <= total) {
            if (!first || !firstSize) return kSoundInvalidArg;
            *first = data + offset;
            *firstSize = bytes;
            // Without a wrap the second piece is optional, and is cleared only when both of its
            // pointers were given.
            if (second && secondSize) {
                *second = nullptr;
                *secondSize = 0;
            }
        } else {
            // Here the range does wrap, and a caller that cannot receive the second piece would
            // lose its tail, so the call is refused.
            if (!first || !firstSize || !second || !secondSize) return kSoundInvalidArg;
            *first = data + offset;
            *firstSize = total - offset;
            *second = data;
            *secondSize = bytes - (total - offset);
        }
    }
    // Unlock ignores its own arguments and works from these two values.
    lockOffset = static_cast<int32_t>(offset);
    lockSize = static_cast<int32_t>(bytes);
    unlockDone = false;
    return kSoundOk;
}

uint32_t TRNWK_SOUNDBUFFER_Impl::Unlock(void*, uint32_t, void*, uint32_t) {
    std::lock_guard lock(mutex);
    // A repeated Unlock, with no Lock in between, must not count the same bytes twice.
    if (unlockDone) return kSoundOk;
    // An empty buffer has no ring to wrap in.
    writeCursor = size > 0 ? static_cast<int32_t>((int64_t(lockOffset) + lockSize) % size) : 0;
    // Capped at the size, since a ring cannot hold more: 850 bytes available plus 200 unlocked in
    // a ring of 1000 gives 1000. The cursor for that lock at offset 900 becomes 1100 % 1000 = 100.
    available = static_cast<int32_t>(std::min<int64_t>(size, int64_t(available) + lockSize));
    unlockDone = true;
    return kSoundOk;
}

uint32_t TRNWK_SOUNDBUFFER_Impl::Play(uint32_t, uint32_t, uint32_t flags) {
    std::lock_guard lock(mutex);
    playing = true;
    // Classified anew at each play, because streamed may have changed since the last one.
    category = ClassifySoundBuffer(GuestMemoryBase, handle, streamed, category);
    if (flags & kPlayFromStart) {
        playCursor = 0;
        // Samples already converted come from the old position and would otherwise be heard first.
        if (conversionStream) SDL_AudioStreamClear(conversionStream);
    }
    if (flags & kPlayLooping) {
        looping = true;
    } else {
        looping = false;
        // A one-shot play starts at the beginning even without kPlayFromStart, while a looping one
        // resumes at the cursor.
        playCursor = 0;
        // Data that is not streamed is present in full. For a streamed buffer the count stays as
        // Unlock built it up.
        if (!streamed) available = size;
    }
    return kSoundOk;
}

uint32_t TRNWK_SOUNDBUFFER_Impl::Stop() {
    std::lock_guard lock(mutex);
    // Drops converted samples so that a later Play does not begin with the remains of this one.
    // Cursors and the looping state are kept.
    if (conversionStream) SDL_AudioStreamClear(conversionStream);
    playing = false;
    return kSoundOk;
}

uint32_t TRNWK_SOUNDBUFFER_Impl::StopEx(uint64_t, uint32_t flags) {
    // The stop happens at once and also when the flags are then refused; the time argument is not
    // used.
    Stop();
    return flags > kStopExHighestFlag ? kSoundError : kSoundOk;
}

uint32_t TRNWK_SOUNDBUFFER_Impl::SetVolume(int32_t value) {
    std::lock_guard lock(mutex);
    volume = value >= kSoundVolumeMax ? kSoundVolumeMax : value <= kSoundVolumeMin ? kSoundVolumeMin : value;
    // The gain is stored, not worked out when read, so it has to follow the clamped volume.
    UpdateGain();
    return kSoundOk;
}

int32_t TRNWK_SOUNDBUFFER_Impl::Volume() {
    std::lock_guard lock(mutex);
    return volume;
}

void TRNWK_SOUNDBUFFER_Impl::SetPan(float value) {
    std::lock_guard lock(mutex);
    pan = ClampSoundValue(value, -1.0f, 1.0f, 0.0f);
}

void TRNWK_SOUNDBUFFER_Impl::UpdateGain() {
    // The lowest volume means true silence, where the power below would still leave a small
    // remainder.
    if (volume <= kSoundVolumeMin) {
        gain = 0.0f;
        return;
    }
    float g = std::pow(10.0f, static_cast<float>(volume) * kVolumeToExponent);
    // At volume -600 the power is about 0.501; a streamed buffer keeps that, any other gets about
    // 0.251.
    if (!streamed) g *= kStaticGainScale;
    gain = std::clamp(g, 0.0f, 1.0f);
}

uint32_t TRNWK_SOUNDBUFFER_Impl::SetFrequency(uint32_t value) {
    std::lock_guard lock(mutex);
    if (value == 0) {
        rate = creationRate;
    } else {
        // Returns before anything is changed, so a refused rate leaves stream, cursor and
        // available data as they were.
        if (value < kSoundRateMin || value > kSoundRateMax) return kSoundError;
        rate = static_cast<int32_t>(value);
    }
    RecreateStream();
    playCursor = 0;
    // The count starts over: Unlock, SetBufferData or a one-shot Play of a buffer that is not
    // streamed raises it again.
    available = 0;
    return kSoundOk;
}

// Replaces the contents in one of three ways: silence for a null source, decoded samples for Xbox
// ADPCM, or the caller's memory used in place. The old data is gone before the new is obtained, so
// an error after that point leaves an empty buffer.
uint32_t TRNWK_SOUNDBUFFER_Impl::SetBufferData(void* source, uint32_t bytes) {
    std::lock_guard lock(mutex);
    // Zero bytes is a successful no-op that keeps the present data.
    if (bytes == 0) return kSoundOk;
    if (!dataBorrowed) GuestHeap::Free(data);
    data = nullptr;
    dataBorrowed = false;
    // Until new data is in place the buffer holds nothing.
    size = available = playCursor = writeCursor = 0;
    // The old region could lie outside the new data, so SetLoopRegion has to be called after this.
    loopStart = loopLength = 0;

    int64_t held = 0;
    if (!source) {
        // Silence of the target size: for Xbox ADPCM the decoded size the
        // game's conversion gives.
        const int64_t target = sourceKind == kSoundSourceXboxAdpcm ? XboxAdpcmScaledSize(bytes) : bytes;
        if (target > kMaxBufferBytes) return kSoundError;
        data = static_cast<uint8_t*>(GuestHeap::Alloc(std::max<int64_t>(target, 1)));
        if (!data) return kSoundError;
        std::memset(data, 0, static_cast<size_t>(target));
        held = target;
    } else if (decode == 1) {
        // Exactly what the blocks decode to.
        const uint64_t exact = XboxAdpcmDecodedSize(bytes, channels);
        if (exact > static_cast<uint64_t>(kMaxBufferBytes)) return kSoundError;
        data = static_cast<uint8_t*>(GuestHeap::Alloc(std::max<uint64_t>(exact, 1)));
        if (!data) return kSoundError;
        const uint64_t decoded = DecodeXboxAdpcm(static_cast<const uint8_t*>(source), bytes, channels, data);
        // Nothing decoded counts as a failure, and the fresh block is released so that data and
        // size agree on empty.
        if (decoded == 0) {
            GuestHeap::Free(data);
            data = nullptr;
            return kSoundError;
        }
        held = static_cast<int64_t>(decoded);
    } else {
        // The game's own memory, played in place for as long as it holds.
        if (bytes > kMaxBufferBytes) return kSoundError;
        // No copy is made: the memory must stay valid until the next non-empty SetBufferData or
        // the destructor.
        data = static_cast<uint8_t*>(source);
        dataBorrowed = true;
        held = bytes;
    }
    size = static_cast<int32_t>(held);
    available = size;
    streamed = false;
    // The new stream also discards samples converted from the old data.
    RecreateStream();
    return kSoundOk;
}

uint32_t TRNWK_SOUNDBUFFER_Impl::SetLoopRegion(uint32_t startValue, uint32_t lengthValue) {
    std::lock_guard lock(mutex);
    // Values of 0x80000000 and above become negative and fail the check below. Widening to 64 bits
    // keeps start + length from overflowing.
    int64_t start = static_cast<int32_t>(startValue);
    int64_t length = static_cast<int32_t>(lengthValue);
    // The game counts in encoded bytes while size counts decoded ones, so both are scaled before
    // the comparison.
    if (decode == 1 && sourceKind == kSoundSourceXboxAdpcm) {
        start = XboxAdpcmScaledSize(start);
        length = XboxAdpcmScaledSize(length);
    }
    // The region may end exactly at the end of the data: with 1000 bytes, start 600 and length 400
    // pass, length 401 does not. A refused region leaves the previous one in force.
    if (start < 0 || start >= size || length < 0 || start + length > size) return kSoundError;
    loopStart = static_cast<int32_t>(start);
    loopLength = static_cast<int32_t>(length);
    return kSoundOk;
}
