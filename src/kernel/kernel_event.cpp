#include "kernel/kernel_event.h"

#include <cstring>
#include <typeinfo>

#include "base/log.h"
#include "kernel/kernel_timeout.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"

namespace {

// Waits while the signalled byte still holds `seen`, until `deadlineNs`
// (negative: no limit). False when the deadline has passed.
bool WaitWhile(std::atomic<uint8_t>& byte, uint8_t seen, int64_t deadlineNs) {
    if (deadlineNs < 0) {
        os::WaitOnAddress(&byte, &seen, 1, os::kInfinite);
        return true;
    }
    int64_t left = deadlineNs - os::MonotonicNs();
    if (left <= 0) return false;
    os::WaitOnAddressNs(&byte, &seen, 1, left);
    return true;
}

void WriteHandle(uint32_t* out, uint32_t handle) {
    if (out) std::memcpy(out, &handle, sizeof handle); // guest memory: may be unaligned
}

} // namespace

std::mutex DispatcherBindingLock;

uint32_t Event::Wait(uint32_t timeoutMs) {
    if (timeoutMs == 0) {
        if (manualReset) return (signalled.load() & 1) ? kStatusSuccess : kStatusTimeout;
        uint8_t expected = 1;
        return signalled.compare_exchange_strong(expected, 0) ? kStatusSuccess : kStatusTimeout;
    }
    const int64_t deadline = timeoutMs == kWaitInfinite ? -1 : os::MonotonicNs() + int64_t(timeoutMs) * kNsPerMs;
    if (manualReset) {
        for (uint8_t seen; !((seen = signalled.load()) & 1);)
            if (!WaitWhile(signalled, seen, deadline)) return kStatusTimeout;
        return kStatusSuccess;
    }
    for (;;) {
        uint8_t seen = 1;
        if (signalled.compare_exchange_strong(seen, 0)) return kStatusSuccess;
        // Exactly one waiter takes each signal; the others wait for the next.
        if (!WaitWhile(signalled, seen, deadline)) {
            seen = 1; // a signal that came with the deadline still counts
            return signalled.compare_exchange_strong(seen, 0) ? kStatusSuccess : kStatusTimeout;
        }
    }
}

void Event::Set() {
    signalled.exchange(1);
    if (manualReset) {
        os::WakeByAddressAll(&signalled);
    } else {
        os::WakeByAddressSingleAfterExchange(&signalled);
    }
}

Event* BindDispatcherHeader(_XDISPATCHER_HEADER* header) {
    // A bound header is read without the lock: the address is stored before
    // the marker, so a reader that sees the marker sees its Event.
    std::atomic_ref<uint32_t> marker(header->waitListFlink);
    std::atomic_ref<uint32_t> address(header->waitListBlink);
    if (marker.load(std::memory_order_acquire) == kDispatcherBoundMarker)
        return GuestToHost<Event>(address.load(std::memory_order_relaxed));

    std::lock_guard lock(DispatcherBindingLock);
    if (marker.load(std::memory_order_acquire) == kDispatcherBoundMarker)
        return GuestToHost<Event>(address.load(std::memory_order_relaxed));
    // The Event first, so a failed allocation leaves the header unbound
    // rather than marked with no Event behind it.
    Event* event = NewKernelObject<Event>(header->type == kNotificationEvent, header->signalState != 0);
    if (!event) {
        LogError("BindDispatcherHeader", "No memory left for the event of the record at 0x{:08X}.",
                 HostToGuest(header));
        return nullptr;
    }
    address.store(KernelObjectHandle(event), std::memory_order_relaxed);
    marker.store(kDispatcherBoundMarker, std::memory_order_release);
    return event;
}

uint32_t KeSetEvent(_XDISPATCHER_HEADER* header, int32_t, uint32_t) {
    if (Event* event = BindDispatcherHeader(header)) event->Set();
    return 1;
}

uint32_t KeWaitForSingleObject(_XDISPATCHER_HEADER* object, uint32_t, uint32_t, uint32_t, const int64_t* timeout) {
    uint32_t ms = GuestTimeoutToMs(timeout);
    if (object->type > kSynchronizationEvent) return kStatusTimeout; // not an event: not modelled
    Event* event = BindDispatcherHeader(object);
    return event ? event->Wait(ms) : kStatusTimeout;
}

void __imp__KeSetEvent(X86Context& ctx, uint8_t* base) {
    // The wait flag is passed as 0, whatever the guest gave.
    KeSetEvent(GuestArgPtr<_XDISPATCHER_HEADER>(ctx, base, 0), static_cast<int32_t>(GuestArg(ctx, base, 1)), 0);
    SetGuestResult(ctx, 1);
    GuestReturnStdcall(ctx, 3);
}

void __imp__KeWaitForSingleObject(X86Context& ctx, uint8_t* base) {
    GuestStdcall<&KeWaitForSingleObject>(ctx, base);
}

uint32_t NtCreateEvent(uint32_t* handleOut, uint32_t, uint32_t eventType, bool initialState) {
    Event* event = NewKernelObject<Event>(eventType == kNotificationEvent, initialState);
    if (!event) {
        LogError("NtCreateEvent", "No memory left for an event.");
        WriteHandle(handleOut, 0);
        return kStatusInsufficientResources;
    }
    WriteHandle(handleOut, KernelObjectHandle(event));
    return kStatusSuccess;
}

uint32_t NtSetEvent(uint32_t handle, uint32_t*) {
    // Event is final: comparing the type is exact, and a tenth of what a
    // dynamic_cast costs on this path the game takes for every hand-off.
    KernelObject* object = KernelObjectFromHandle(handle);
    if (!object || typeid(*object) != typeid(Event)) return kStatusInvalidHandle;
    static_cast<Event*>(object)->Set();
    return kStatusSuccess;
}

uint32_t NtWaitForSingleObjectEx(uint32_t handle, uint32_t, uint32_t, const int64_t* timeout) {
    return WaitForKernelHandle(handle, GuestTimeoutToMs(timeout));
}

uint32_t NtWaitForSingleObject(uint32_t handle, uint32_t, const int64_t* timeout) {
    return WaitForKernelHandle(handle, GuestTimeoutToMs(timeout));
}

TW_GUEST_FUNCTION(0x00429B38, GuestStdcall<&NtCreateEvent>)
TW_GUEST_FUNCTION(0x00429B40, GuestStdcall<&NtSetEvent>)
TW_GUEST_FUNCTION(0x00429B44, GuestStdcall<&NtWaitForSingleObjectEx>)
TW_GUEST_FUNCTION(0x00429B78, GuestStdcall<&NtWaitForSingleObject>)
TW_GUEST_FUNCTION(0x00429BF8, __imp__KeSetEvent)
TW_GUEST_FUNCTION(0x00429BFC, __imp__KeWaitForSingleObject)
