// The polymorphic base of every host object that stands behind a guest
// handle (events, files, directory searches, threads). Such objects live in
// the physical guest heap behind the object header, so an object's guest
// address is the handle the game holds.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/ntstatus.h"

// A wait timeout without limit.
constexpr uint32_t kWaitInfinite = 0xFFFFFFFF;

// Handle values that are not objects: INVALID_HANDLE_VALUE and the
// current-thread pseudo-handle.
constexpr uint32_t kInvalidHandleValue = 0xFFFFFFFF;
constexpr uint32_t kCurrentThreadHandle = 0xFFFFFFFE;

class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    // First virtual operation: destroys the object. Its memory is returned
    // separately (DeleteKernelObject, or NtClose itself).
    virtual ~KernelObject() = default;

    // Second virtual operation: waits until the object is signalled or
    // `timeoutMs` milliseconds have passed (kWaitInfinite: no limit).
    // Returns kStatusSuccess or kStatusTimeout.
    virtual uint32_t Wait(uint32_t timeoutMs) = 0;

    // Third: finishes what the object still owes before NtClose destroys it
    // (a file commits what was written) and gives NtClose's result:
    // kStatusSuccess, or a failure status the game sees. Called once, on
    // the closing thread.
    virtual uint32_t Close() { return kStatusSuccess; }
};

// The Wait of objects that are never signalled (files, directory searches):
// kStatusTimeout at once, whatever the timeout.
inline uint32_t TimeoutWait(uint32_t /*timeoutMs*/) {
    return kStatusTimeout;
}

// Constructs a T in a new physical-heap block with the object header in
// front. Null when the physical heap is exhausted. Any thread.
template <typename T, typename... Args>
T* NewKernelObject(Args&&... args) {
    static_assert(std::is_base_of_v<KernelObject, T>);
    static_assert(alignof(T) <= 16, "physical-heap objects are 16-byte aligned");
    void* memory = GuestHeap::AllocPhysical(sizeof(T) + kPhysicalHeaderSize);
    if (!memory) return nullptr;
    return ::new (memory) T(std::forward<Args>(args)...);
}

// Destroys an object made by NewKernelObject and frees its block. Null does
// nothing.
inline void DeleteKernelObject(KernelObject* object) {
    if (!object) return;
    object->~KernelObject();
    GuestHeap::Free(object);
}

// The guest handle of an object: its guest address.
inline uint32_t KernelObjectHandle(const KernelObject* object) {
    return HostToGuest(object);
}

// The object behind a guest handle: the object at the handle's guest
// address. Null for 0, INVALID_HANDLE_VALUE and the current-thread
// pseudo-handle. Other handles are not checked: the game passes only handles
// the kernel exports gave it.
inline KernelObject* KernelObjectFromHandle(uint32_t handle) {
    if (handle == 0 || handle == kInvalidHandleValue || handle == kCurrentThreadHandle) return nullptr;
    return GuestToHost<KernelObject>(handle);
}
