// The kernel exports on handles of host objects: closing and waiting. The
// object base itself (KernelObject) lives in the runtime, below the kernel.
#pragma once

#include <cstdint>

#include "runtime/kernel_object.h"

// NtClose: lets the object behind `handle` finish (KernelObject::Close),
// destroys it and frees its block in the heap its address belongs to.
// Returns the status for eax: the object's Close result (a file whose
// content could not be committed reports kStatusUnsuccessful); handle 0 logs
// (under "NtClose") and gives 0; INVALID_HANDLE_VALUE does nothing and gives
// 0xFFFFFFFF; the current-thread pseudo-handle does nothing and gives 0.
// Any thread.
uint32_t NtClose(uint32_t handle);

// What NtWaitForSingleObject(Ex) do: wait on the object behind `handle`
// for `timeoutMs` (kWaitInfinite: no limit). Handle 0 gives kStatusTimeout;
// INVALID_HANDLE_VALUE and the current-thread pseudo-handle, which name no
// object here, give kStatusInvalidHandle. Any thread.
uint32_t WaitForKernelHandle(uint32_t handle, uint32_t timeoutMs);
