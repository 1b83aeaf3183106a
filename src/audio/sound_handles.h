// Sound-library handles and the current device. A sound handle is the guest
// address of a 4-byte block in the regular guest heap (its contents are never
// used; it only makes the handle unique and non-zero). Buffer handles map to
// their host objects through SoundHandleMap; the device handle is not mapped:
// the entries always use the current device.
#pragma once

#include <cstdint>
#include <mutex>

#include <absl/container/flat_hash_map.h>

struct TRNWK_SOUNDDEVICE_Impl;
struct TRNWK_SOUNDBUFFER_Impl;

// Handle -> buffer, for every live buffer. The mutex is plain and held only
// for one map operation (with the guest heap's lock inside it when a handle
// block is taken or freed). Lives for the whole process.
struct SoundHandleMapType {
    std::mutex mutex;
    absl::flat_hash_map<uint32_t, TRNWK_SOUNDBUFFER_Impl*> buffers;
};
extern SoundHandleMapType SoundHandleMap;

// The buffer of `handle`, or null for 0, a released handle or any address
// never handed out. The pointer stays valid until the handle is released; the
// caller must not let another thread release it meanwhile (the entries pin
// instead, PinSoundBuffer). Any thread; translated code calls it directly.
TRNWK_SOUNDBUFFER_Impl* LookupSoundBuffer(uint32_t handle);

// Takes a 4-byte handle block for `buffer`, stores its address in
// buffer->handle and maps it (a handle already present is replaced). The
// handle, or 0 when the regular heap has no block. Any thread.
uint32_t RegisterSoundBuffer(TRNWK_SOUNDBUFFER_Impl* buffer);

// Removes buffer->handle from the map when it still maps to `buffer`, frees
// the handle block and clears buffer->handle. Any thread.
void UnregisterSoundBuffer(TRNWK_SOUNDBUFFER_Impl* buffer);

// Removes `handle` from the map and returns its buffer (null when unknown),
// so that no new pin or lookup reaches it; the block stays the buffer's.
TRNWK_SOUNDBUFFER_Impl* TakeSoundBuffer(uint32_t handle);

// A buffer held for the length of one entry: while a pin exists, a release of
// the same handle waits before it destroys the buffer.
class SoundBufferPin {
public:
    SoundBufferPin() = default;
    explicit SoundBufferPin(TRNWK_SOUNDBUFFER_Impl* buffer) : buffer_(buffer) {}
    SoundBufferPin(SoundBufferPin&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }
    SoundBufferPin(const SoundBufferPin&) = delete;
    SoundBufferPin& operator=(const SoundBufferPin&) = delete;
    SoundBufferPin& operator=(SoundBufferPin&&) = delete;
    ~SoundBufferPin();

    TRNWK_SOUNDBUFFER_Impl* get() const { return buffer_; }
    TRNWK_SOUNDBUFFER_Impl* operator->() const { return buffer_; }
    explicit operator bool() const { return buffer_ != nullptr; }

private:
    TRNWK_SOUNDBUFFER_Impl* buffer_ = nullptr;
};

// Blocks until no pin holds `buffer`. Call after TakeSoundBuffer, so no new
// pin can come. Not from a thread that holds a pin on it.
void WaitForSoundBufferPins(TRNWK_SOUNDBUFFER_Impl* buffer);

// LookupSoundBuffer with the buffer pinned (the pin is taken under the map's
// mutex, so a release that has already taken the handle out is never
// raced). An empty pin for an unknown handle. Any thread.
SoundBufferPin PinSoundBuffer(uint32_t handle);

// The current device: null until the first CreateSoundDevice. Written only by
// CreateSoundDevice; translated code reads it directly, host code through
// LoadCurrentSoundDevice.
extern TRNWK_SOUNDDEVICE_Impl* CurrentSoundDevice;

// CurrentSoundDevice, read atomically. Any thread.
TRNWK_SOUNDDEVICE_Impl* LoadCurrentSoundDevice();

// Makes a new current device through `current` (the address of the
// current-device pointer). Takes the 4-byte handle block first: without one,
// or with one whose address is not a positive 32-bit value, it answers -1 and
// leaves the current device as it was. Then it destroys the
// current device (its buffers stay alive and mapped, and play no more), makes
// the new one and returns the block's guest address. -1 for a null
// `current`. Game threads; translated code calls it directly and treats 1 or
// more as success.
int32_t CreateSoundDevice(TRNWK_SOUNDDEVICE_Impl** current);
