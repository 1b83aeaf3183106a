// Events: the host Event behind an event handle, and the binding of the
// dispatcher headers the game lays out in its own records (events,
// semaphores, timers, threads) to such an Event on first use. The translated
// code sets events by handle inline and calls KeSetEvent and
// KeWaitForSingleObject directly, so the layouts and algorithms here are
// shared with code that cannot change.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "kernel/kernel_object.h"
#include "runtime/x86_context.h"

// The dispatcher header at the head of the game's event, semaphore, timer and
// thread records (guest memory).
struct _XDISPATCHER_HEADER {
    uint8_t type; // 0 notification event, 1 synchronisation event, larger: other kinds
    uint8_t absolute;
    uint8_t size;
    uint8_t inserted;
    int32_t signalState;    // non-zero when signalled (read only when binding)
    uint32_t waitListFlink; // after binding: kDispatcherBoundMarker
    uint32_t waitListBlink; // after binding: guest address of the bound Event
};
static_assert(sizeof(_XDISPATCHER_HEADER) == 16);

constexpr uint8_t kNotificationEvent = 0;
constexpr uint8_t kSynchronizationEvent = 1;
// 'XBOX' (the bytes 58 4F 42 58): the header is bound to a host Event.
constexpr uint32_t kDispatcherBoundMarker = 0x58424F58;

// Marks host objects that can be bound to a guest record of type T. No fields.
template <typename T>
class HostObject {};

// An event: 16 bytes {virtual table, manualReset at +8, signalled at +9} in a
// 32-byte physical-heap block. The signalled byte is what waiters wait on.
class Event final : public KernelObject, public HostObject<_XDISPATCHER_HEADER> {
public:
    Event(bool manualReset, bool signalled) : manualReset(manualReset ? 1 : 0), signalled(signalled ? 1 : 0) {}

    // Waits for the event (kWaitInfinite: no limit; 0: a test). A
    // manual-reset event stays signalled; an auto-reset event is reset by
    // exactly one satisfied wait. A finite timeout waits up to that long.
    // Returns kStatusSuccess or kStatusTimeout. Any thread; no lock is held
    // while blocked.
    uint32_t Wait(uint32_t timeoutMs) override;

    // Signals the event: exchanges the signalled byte with 1, then wakes every
    // waiter (manual reset) or one (auto reset). Any thread.
    void Set();

    uint8_t manualReset; // 1 notification (manual reset), 0 synchronisation (auto reset)
    std::atomic<uint8_t> signalled;
};
static_assert(sizeof(Event) == 16);

// Where the game's inline code finds an Event's two bytes.
constexpr uint32_t kEventManualResetOffset = 8;
constexpr uint32_t kEventSignalledOffset = 9;

// Held while a dispatcher header is bound; taken before the physical-heap
// lock. Process-wide.
extern std::mutex DispatcherBindingLock;

// The Event bound to `header`, binding it on first use: a header with the
// marker names its Event; otherwise a new Event (manual reset for type 0,
// signalled as the header's signal state says) is made and its address and
// the marker written. Only a first use takes DispatcherBindingLock (and,
// inside it, the physical-heap lock). Null only when the physical heap is
// exhausted (then the header is left unbound and the failure logged). Any
// thread; the header must be 4-byte aligned, as the game's records are.
Event* BindDispatcherHeader(_XDISPATCHER_HEADER* header);

// Host functions with the signatures translated code calls them by.
// KeSetEvent: binds `header` and sets its Event; increment and wait are
// ignored. Returns 1.
uint32_t KeSetEvent(_XDISPATCHER_HEADER* header, int32_t increment, uint32_t wait);
// KeWaitForSingleObject: `object` is a dispatcher header; reason, mode and
// alertable are ignored; `timeout` as in kernel_timeout.h. A type above 1
// (not an event) gives kStatusTimeout at once, without binding.
uint32_t KeWaitForSingleObject(_XDISPATCHER_HEADER* object, uint32_t waitReason, uint32_t waitMode, uint32_t alertable,
                               const int64_t* timeout);

// Their guest entries at the import slots (stdcall).
void __imp__KeSetEvent(X86Context& ctx, uint8_t* base);            // 0x429BF8: (header, increment, wait) -> 1
void __imp__KeWaitForSingleObject(X86Context& ctx, uint8_t* base); // 0x429BFC: 5 words -> status

// The event exports (their guest entries at the import slots wrap these).
// NtCreateEvent: a new, unnamed Event (manual reset for event type 0,
// signalled as `initialState`, a byte argument, says); its handle is
// written through `handleOut`. The object attributes (names) are ignored.
// kStatusSuccess, or kStatusInsufficientResources (handle 0) when the
// physical heap is exhausted.
uint32_t NtCreateEvent(uint32_t* handleOut, uint32_t objectAttributes, uint32_t eventType, bool initialState);
// NtSetEvent: sets the Event behind `handle`; the previous state is not
// written. kStatusSuccess, or kStatusInvalidHandle when the handle names no
// Event.
uint32_t NtSetEvent(uint32_t handle, uint32_t* previousState);
// The waits on any kernel object by handle (see WaitForKernelHandle).
uint32_t NtWaitForSingleObjectEx(uint32_t handle, uint32_t waitMode, uint32_t alertable, const int64_t* timeout);
uint32_t NtWaitForSingleObject(uint32_t handle, uint32_t alertable, const int64_t* timeout);
