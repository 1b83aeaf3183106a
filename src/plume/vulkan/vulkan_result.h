// Vulkan results in words, and the one way the back end reports a failure:
// the Error handed back to the caller says which call failed with which result
// ("vkCreateImage failed: VK_ERROR_OUT_OF_DEVICE_MEMORY"), and the kit writes
// the same text to the log once, at the entry point the caller called.
// Internal to the Vulkan back end (and its tests).
#pragma once

#include <string>
#include <utility>

#include <vulkan/vulkan.h>

#include "base/error.h"

namespace plume {

// The result's name as the Vulkan headers spell it
// ("VK_ERROR_OUT_OF_DEVICE_MEMORY"); the number ("-12345") for a value the
// headers do not name. Any thread.
std::string VkResultName(VkResult result);

// Sets "<call> failed: <result name>" with the result as the code. Does nothing
// when `error` is null. Returns false, so a failing path can end with
// `return SetVkError(...)`.
bool SetVkError(Error* error, const char* call, VkResult result);

// True for VK_SUCCESS; otherwise sets "<call> failed: <result name>" (as
// SetVkError) and returns false: `if (!VkOk(result, "vkCreateFence", error))`.
inline bool VkOk(VkResult result, const char* call, Error* error) {
    return result == VK_SUCCESS || SetVkError(error, call, result);
}

// Writes a failure of a kit call to the log as an error line under `source`
// (the log of record: the kit's callers do not log it again) and hands it to
// the caller's `error`, which may be null.
void ReportFailure(const char* source, Error&& failure, Error* error);

// Runs `make(Error*)`, which returns null or false on failure after filling
// the Error, and reports that failure once (ReportFailure). Returns what
// `make` returned.
template <typename Make>
auto Reported(const char* source, Error* error, Make&& make) {
    Error failure;
    auto result = std::forward<Make>(make)(&failure);
    if (!result) ReportFailure(source, std::move(failure), error);
    return result;
}

// Reports a failed Vulkan call of a kit entry point at once: one error line
// under `source`, and the same in `error` (null for entry points that have no
// Error to hand it to: recording calls, destructors). Returns false.
bool ReportVkFailure(const char* source, const char* call, VkResult result, Error* error = nullptr);

} // namespace plume
