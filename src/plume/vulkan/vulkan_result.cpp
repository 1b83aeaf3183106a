/*
 * Turns Vulkan result codes into text and carries failures to the caller and the log. SetVkError
 * only fills an Error and logs nothing; ReportVkFailure builds a local Error through it and passes
 * that to ReportFailure, which logs the message before handing the Error on. The raw result stays
 * in the Error as its code, so IsOutOfMemory can classify a failure later without reading its
 * text.
 */
#include "plume/vulkan/vulkan_result.h"

#include "base/log.h"
#include "plume/render_interface.h"

namespace plume {

std::string VkResultName(VkResult result) {
    // Every code of the installed headers; the aliases (..._KHR, ..._EXT
    // spellings of core codes) share their values with the names below.
    // clang-format off
#define NAME(code) case code: return #code;
    // There is no default label: a value without a case drops out to the numeric return below. An
    // alias added here would not compile, as two case labels would share one value.
    switch (result) {
        NAME(VK_SUCCESS)
        NAME(VK_NOT_READY)
        NAME(VK_TIMEOUT)
        NAME(VK_EVENT_SET)
        NAME(VK_EVENT_RESET)
        NAME(VK_INCOMPLETE)
        NAME(VK_ERROR_OUT_OF_HOST_MEMORY)
        NAME(VK_ERROR_OUT_OF_DEVICE_MEMORY)
        NAME(VK_ERROR_INITIALIZATION_FAILED)
        NAME(VK_ERROR_DEVICE_LOST)
        NAME(VK_ERROR_MEMORY_MAP_FAILED)
        NAME(VK_ERROR_LAYER_NOT_PRESENT)
        NAME(VK_ERROR_EXTENSION_NOT_PRESENT)
        NAME(VK_ERROR_FEATURE_NOT_PRESENT)
        NAME(VK_ERROR_INCOMPATIBLE_DRIVER)
        NAME(VK_ERROR_TOO_MANY_OBJECTS)
        NAME(VK_ERROR_FORMAT_NOT_SUPPORTED)
        NAME(VK_ERROR_FRAGMENTED_POOL)
        NAME(VK_ERROR_UNKNOWN)
        NAME(VK_ERROR_OUT_OF_POOL_MEMORY)
        NAME(VK_ERROR_INVALID_EXTERNAL_HANDLE)
        NAME(VK_ERROR_FRAGMENTATION)
        NAME(VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS)
        NAME(VK_PIPELINE_COMPILE_REQUIRED)
        NAME(VK_ERROR_SURFACE_LOST_KHR)
        NAME(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
        NAME(VK_SUBOPTIMAL_KHR)
        NAME(VK_ERROR_OUT_OF_DATE_KHR)
        NAME(VK_ERROR_INCOMPATIBLE_DISPLAY_KHR)
        NAME(VK_ERROR_VALIDATION_FAILED_EXT)
        NAME(VK_ERROR_INVALID_SHADER_NV)
        NAME(VK_ERROR_IMAGE_USAGE_NOT_SUPPORTED_KHR)
        NAME(VK_ERROR_VIDEO_PICTURE_LAYOUT_NOT_SUPPORTED_KHR)
        NAME(VK_ERROR_VIDEO_PROFILE_OPERATION_NOT_SUPPORTED_KHR)
        NAME(VK_ERROR_VIDEO_PROFILE_FORMAT_NOT_SUPPORTED_KHR)
        NAME(VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR)
        NAME(VK_ERROR_VIDEO_STD_VERSION_NOT_SUPPORTED_KHR)
        NAME(VK_ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT)
        NAME(VK_ERROR_NOT_PERMITTED_KHR)
        NAME(VK_ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT)
        NAME(VK_THREAD_IDLE_KHR)
        NAME(VK_THREAD_DONE_KHR)
        NAME(VK_OPERATION_DEFERRED_KHR)
        NAME(VK_OPERATION_NOT_DEFERRED_KHR)
        NAME(VK_ERROR_COMPRESSION_EXHAUSTED_EXT)
        case VK_RESULT_MAX_ENUM: break;  // the enum's width marker, not a result
    }
    // clang-format on
#undef NAME
    // VK_RESULT_MAX_ENUM also ends here, as "2147483647".
    return std::to_string(static_cast<int32_t>(result));
}

bool SetVkError(Error* error, const char* call, VkResult result) {
    Error::SetCodeFmt(error, result, "{} failed: {}", call, VkResultName(result));
    return false;
}

bool IsOutOfMemory(const Error& error) {
    // HasCode comes first, so an Error that carries only text gives false. Pool exhaustion
    // (VK_ERROR_OUT_OF_POOL_MEMORY) does not count either.
    return error.HasCode() &&
           (error.Code() == VK_ERROR_OUT_OF_HOST_MEMORY || error.Code() == VK_ERROR_OUT_OF_DEVICE_MEMORY);
}

void ReportFailure(const char* source, Error&& failure, Error* error) {
    // Logged before the move below, which may leave the message empty.
    LogError(source, "{}", failure.Message());
    if (error) *error = std::move(failure);
}

bool ReportVkFailure(const char* source, const char* call, VkResult result, Error* error) {
    // A local Error, because the log line needs the message even when `error` is null.
    Error failure;
    SetVkError(&failure, call, result);
    ReportFailure(source, std::move(failure), error);
    return false;
}

} // namespace plume
