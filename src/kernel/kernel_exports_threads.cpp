/*
 * Maps guest thread calls onto GuestThreadHandle objects and host thread priorities. Creation
 * hands the guest a handle that is the object's guest address; suspend and resume turn that handle
 * back into the object, while the priority call receives it already as a host pointer. The guest
 * entries take their words from the guest stack and remove them on return.
 */
#include "kernel/kernel_exports_threads.h"

#include <algorithm>
#include <cerrno>

#include "base/log.h"
#include "kernel/kernel_object.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_thread.h"
#include "runtime/ntstatus.h"

namespace {

// Kernel priority increments with a host priority of their own.
constexpr int32_t kIncrementTimeCritical = 16;
constexpr int32_t kIncrementIdle = -16;
constexpr int32_t kIncrementNormal = 8;

// Values outside the three cases pass through as host priorities, so -2 stays -2.
int HostPriorityOfIncrement(int32_t increment) {
    switch (increment) {
    case kIncrementTimeCritical: return os::kPriorityTimeCritical;
    case kIncrementIdle: return os::kPriorityIdle;
    case kIncrementNormal: return os::kPriorityNormal;
    default: return increment;
    }
}

// The suspend and resume entries: (handle, previous count out); the count is
// not written. Handle 0, and the handle values that name no object, are
// refused.
void ThreadHandleEntry(X86Context& ctx, uint8_t* base, void (GuestThreadHandle::*operation)()) {
    // The cast checks no type, so a handle that names an object must be that of a thread.
    auto* thread = static_cast<GuestThreadHandle*>(KernelObjectFromHandle(GuestArg(ctx, base, 0)));
    if (!thread) {
        SetGuestResult(ctx, kStatusInvalidHandle);
    } else {
        (thread->*operation)();
        SetGuestResult(ctx, kStatusSuccess);
    }
    GuestReturnStdcall(ctx, 2);
}

} // namespace

uint32_t SystemThreadStackSize(uint32_t requested) {
    // The factor is 64 bits wide so that doubling cannot wrap. A request of 0x3001 becomes 0x6002
    // and then 0x7000; a request of 0 becomes 0x6000.
    uint64_t size = std::max(requested, kSystemThreadMinimumStack) * uint64_t(2);
    // The mask is widened before it is inverted; a 32-bit one would clear the upper half of the
    // size and defeat the cut below.
    size = (size + kSystemThreadStackGranule - 1) & ~uint64_t(kSystemThreadStackGranule - 1);
    return static_cast<uint32_t>(
        std::min<uint64_t>(size, uint64_t(UINT32_MAX) & ~uint64_t(kSystemThreadStackGranule - 1)));
}

int32_t KeSetBasePriorityThread(void* thread, int32_t increment) {
    int priority = HostPriorityOfIncrement(increment);
    uint32_t threadId = 0;
    // The pointer is already a host one, so the pseudo-handle appears as GuestMemoryBase plus its
    // value and a guest 0 as GuestMemoryBase itself. Both must be kept from the cast, as neither
    // is a thread object.
    if (thread == GuestMemoryBase + kCurrentThreadHandle) {
        threadId = os::CurrentThreadId();
    } else if (thread && thread != GuestMemoryBase) {
        threadId = static_cast<GuestThreadHandle*>(thread)->HostId();
    }
    Error error;
    // An id of 0 skips the host call, which leaves error without a code.
    if (threadId == 0 || !os::SetThreadPriority(threadId, priority, &error)) {
        // The line carries the system error number, as the platform's own
        // error code would be logged; no thread behind the handle is ESRCH.
        LogError("KeSetBasePriorityThread", "Failed to set priority: {}", error.HasCode() ? error.Code() : ESRCH);
    }
    return priority;
}

void __imp__KeSetBasePriorityThread(X86Context& ctx, uint8_t* base) {
    GuestStdcall<&KeSetBasePriorityThread>(ctx, base);
}

void NtSuspendThread(X86Context& ctx, uint8_t* base) {
    ThreadHandleEntry(ctx, base, &GuestThreadHandle::Suspend);
}

void NtResumeThread(X86Context& ctx, uint8_t* base) {
    ThreadHandleEntry(ctx, base, &GuestThreadHandle::Resume);
}

void PsCreateSystemThreadEx(X86Context& ctx, uint8_t* base) {
    GuestThreadParams params;
    params.entry = GuestArg(ctx, base, 5);
    params.startParameter = GuestArg(ctx, base, 6);
    params.reserved = 0;
    // Only the low byte counts as the flag: 0x100 does not create the thread suspended.
    params.createSuspended = (GuestArg(ctx, base, 7) & 0xFF) != 0;
    params.tlsSize = GuestArg(ctx, base, 3);
    params.stackSize = SystemThreadStackSize(GuestArg(ctx, base, 2));
    uint32_t hostId = 0; // asked for so the start is logged; the guest's id pointer is not written
    GuestThreadHandle* thread = StartGuestThread(params, &hostId);
    if (uint32_t handleOut = GuestArg(ctx, base, 0))
        GuestStore<uint32_t>(base, handleOut, thread ? HostToGuest(thread) : 0);
    SetGuestResult(ctx, thread ? kStatusSuccess : kStatusInsufficientResources);
    // Ten words are removed although only six are read, because a stdcall callee clears them all.
    GuestReturnStdcall(ctx, 10);
}

void ObReferenceObjectByHandle(X86Context& ctx, uint8_t* base) {
    if (uint32_t objectOut = GuestArg(ctx, base, 2)) GuestStore<uint32_t>(base, objectOut, GuestArg(ctx, base, 0));
    SetGuestResult(ctx, kStatusSuccess);
    GuestReturnStdcall(ctx, 3);
}

TW_GUEST_FUNCTION(0x00429B50, __imp__KeSetBasePriorityThread)
TW_GUEST_FUNCTION(0x00429B64, NtSuspendThread)
TW_GUEST_FUNCTION(0x00429B68, NtResumeThread)
TW_GUEST_FUNCTION(0x00429B74, PsCreateSystemThreadEx)
TW_GUEST_FUNCTION(0x00429B54, ObReferenceObjectByHandle)
