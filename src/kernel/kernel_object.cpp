/*
 * Closes and waits on the host objects behind guest handles, first sorting out the handle values
 * that name no object.
 */
#include "kernel/kernel_object.h"

#include "base/log.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"

uint32_t NtClose(uint32_t handle) {
    if (handle == kInvalidHandleValue) return kInvalidHandleValue;
    if (handle == 0) {
        LogWarning("NtClose", "No handle detected for this thread, aborting deleting handle.");
        return kStatusSuccess;
    }
    KernelObject* object = KernelObjectFromHandle(handle);
    if (!object) return kStatusSuccess; // the current-thread pseudo-handle
    // The status is taken first, since the object is gone after the deletion and its handle must
    // not be used again.
    const uint32_t status = object->Close();
    DeleteKernelObject(object);
    return status;
}

uint32_t WaitForKernelHandle(uint32_t handle, uint32_t timeoutMs) {
    if (handle == 0) return kStatusTimeout;
    KernelObject* object = KernelObjectFromHandle(handle);
    if (!object) return kStatusInvalidHandle;
    return object->Wait(timeoutMs);
}

TW_GUEST_FUNCTION(0x00429B1C, GuestStdcall<&NtClose>)
