// The NTSTATUS numbers the kernel exports return in the guest's eax.
#pragma once

#include <cstdint>

constexpr uint32_t kStatusSuccess = 0;     // also: a wait's object was signalled
constexpr uint32_t kStatusTimeout = 0x102; // a wait ran out of time
constexpr uint32_t kStatusUserApc = 0xC0;  // an alertable delay
constexpr uint32_t kStatusUnsuccessful = 0xC0000001;
constexpr uint32_t kStatusNotImplemented = 0xC0000002;
constexpr uint32_t kStatusInvalidHandle = 0xC0000008;
constexpr uint32_t kStatusBufferTooSmall = 0xC0000023;
constexpr uint32_t kStatusObjectNameNotFound = 0xC0000034;
constexpr uint32_t kStatusInsufficientResources = 0xC000009A;
