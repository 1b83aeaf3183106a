#include "guest/interim_host.h"

#include <algorithm>

#include "app/log.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_thread.h"

namespace {

constexpr uint32_t kStatusNotImplemented = 0xC0000002;
constexpr uint32_t kStatusInsufficientResources = 0xC000009A;
constexpr unsigned kCreateThreadArgumentWords = 10;
constexpr int64_t kIdleTurnNs = 8'000'000;
constexpr uint32_t kMinimumStackSize = 0x3000;
constexpr uint32_t kStackGranule = 4096;

} // namespace

void EnterHostEventLoop(X86Context&, uint8_t*) {
    for (;;) os::SleepForNs(kIdleTurnNs);
}

void InterimCreateSystemThread(X86Context& ctx, uint8_t* base) {
    uint32_t handleOut = GuestArg(ctx, base, 0);
    GuestThreadParams params;
    // In 64 bits: a stack size near 4 GiB must not wrap to a small one.
    uint64_t stack = (std::max<uint64_t>(GuestArg(ctx, base, 2), kMinimumStackSize) * 2 + kStackGranule - 1) &
                     ~uint64_t(kStackGranule - 1);
    params.stackSize = static_cast<uint32_t>(std::min<uint64_t>(stack, UINT32_MAX));
    params.tlsSize = GuestArg(ctx, base, 3);
    params.entry = GuestArg(ctx, base, 5);
    params.startParameter = GuestArg(ctx, base, 6);
    params.createSuspended = (GuestArg(ctx, base, 7) & 0xFF) != 0;

    uint32_t status = kStatusSuccess;
    uint32_t handle = 0;
    if (!FindGuestFunction(params.entry)) {
        LogError("InterimCreateSystemThread", "No guest function at thread entry 0x{:08X}", params.entry);
        status = kStatusNotImplemented;
    } else {
        uint32_t hostId = 0;
        GuestThreadHandle* thread = StartGuestThread(params, &hostId);
        if (thread) {
            handle = KernelObjectHandle(thread);
        } else {
            status = kStatusInsufficientResources;
        }
    }
    if (handleOut) GuestStore<uint32_t>(base, handleOut, handle);
    SetGuestResult(ctx, status);
    GuestReturnStdcall(ctx, kCreateThreadArgumentWords);
}

TW_TRANSLATED_FUNCTION(0x00429B74, InterimCreateSystemThread)
