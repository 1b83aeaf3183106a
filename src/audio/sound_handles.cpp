#include "audio/sound_handles.h"

#include <atomic>
#include <condition_variable>

#include "audio/sound_buffer.h"
#include "audio/sound_device.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kHandleBlockSize = 4;

// Where releases wait for pins to go. The last unpin touches only these, never
// the buffer, which its releaser may destroy the moment the count reaches 0.
std::mutex PinMutex;
std::condition_variable PinReleased;
std::atomic<uint32_t> PinWaiters {0};

} // namespace

SoundHandleMapType SoundHandleMap;
TRNWK_SOUNDDEVICE_Impl* CurrentSoundDevice = nullptr;

TRNWK_SOUNDBUFFER_Impl* LookupSoundBuffer(uint32_t handle) {
    std::lock_guard lock(SoundHandleMap.mutex);
    auto it = SoundHandleMap.buffers.find(handle);
    return it == SoundHandleMap.buffers.end() ? nullptr : it->second;
}

uint32_t RegisterSoundBuffer(TRNWK_SOUNDBUFFER_Impl* buffer) {
    std::lock_guard lock(SoundHandleMap.mutex);
    void* block = GuestHeap::Alloc(kHandleBlockSize);
    if (!block) return 0;
    buffer->handle = HostToGuest(block);
    SoundHandleMap.buffers.insert_or_assign(buffer->handle, buffer);
    return buffer->handle;
}

void UnregisterSoundBuffer(TRNWK_SOUNDBUFFER_Impl* buffer) {
    if (!buffer->handle) return;
    std::lock_guard lock(SoundHandleMap.mutex);
    auto it = SoundHandleMap.buffers.find(buffer->handle);
    if (it != SoundHandleMap.buffers.end() && it->second == buffer) SoundHandleMap.buffers.erase(it);
    GuestHeap::Free(GuestToHost(buffer->handle));
    buffer->handle = 0;
}

TRNWK_SOUNDBUFFER_Impl* TakeSoundBuffer(uint32_t handle) {
    std::lock_guard lock(SoundHandleMap.mutex);
    auto it = SoundHandleMap.buffers.find(handle);
    if (it == SoundHandleMap.buffers.end()) return nullptr;
    TRNWK_SOUNDBUFFER_Impl* buffer = it->second;
    SoundHandleMap.buffers.erase(it);
    return buffer;
}

SoundBufferPin::~SoundBufferPin() {
    if (!buffer_) return;
    // Sequentially consistent with the waiter's count and check: either the
    // waiter sees 0, or this sees the waiter and wakes it under the mutex.
    if (buffer_->pins.fetch_sub(1) == 1 && PinWaiters.load() != 0) {
        std::lock_guard lock(PinMutex);
        PinReleased.notify_all();
    }
}

void WaitForSoundBufferPins(TRNWK_SOUNDBUFFER_Impl* buffer) {
    PinWaiters.fetch_add(1);
    {
        std::unique_lock lock(PinMutex);
        PinReleased.wait(lock, [&] { return buffer->pins.load() == 0; });
    }
    PinWaiters.fetch_sub(1);
}

SoundBufferPin PinSoundBuffer(uint32_t handle) {
    std::lock_guard lock(SoundHandleMap.mutex);
    auto it = SoundHandleMap.buffers.find(handle);
    if (it == SoundHandleMap.buffers.end()) return SoundBufferPin();
    it->second->pins.fetch_add(1);
    return SoundBufferPin(it->second);
}

TRNWK_SOUNDDEVICE_Impl* LoadCurrentSoundDevice() {
    return std::atomic_ref(CurrentSoundDevice).load(std::memory_order_acquire);
}

int32_t CreateSoundDevice(TRNWK_SOUNDDEVICE_Impl** current) {
    if (!current) return -1;
    void* block = GuestHeap::Alloc(kHandleBlockSize);
    if (!block) return -1;
    // Callers take a result below 1 as failure, so a block at 0x80000000 or
    // above cannot serve as a handle: give up before anything changes.
    const int32_t handle = static_cast<int32_t>(HostToGuest(block));
    if (handle <= 0) {
        GuestHeap::Free(block);
        return -1;
    }
    std::atomic_ref slot(*current);
    // The old device goes before the new one opens: an SDL2 driver may hold
    // only one output at a time. In between the entries see no device.
    if (TRNWK_SOUNDDEVICE_Impl* old = slot.exchange(nullptr, std::memory_order_acq_rel))
        old->table->DeletingDestructor(old, kSoundDeleteStorage);
    slot.store(new TRNWK_SOUNDDEVICE_Impl(), std::memory_order_release);
    return handle;
}
