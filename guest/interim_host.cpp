#include "guest/interim_host.h"

#include <atomic>
#include <thread>

#include "app/log.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"

namespace {

constexpr uint32_t kStatusSuccess = 0;
constexpr uint32_t kStatusNotImplemented = 0xC0000002;
constexpr uint32_t kStatusInsufficientResources = 0xC000009A;
constexpr unsigned kCreateThreadArgumentWords = 10;

std::atomic<uint32_t> gNextStack {0};

void RunInterimThread(uint32_t entry, uint32_t parameter, uint32_t stackTop) {
    X86Context ctx = MakeFreshContext();
    ctx.eflagsControl = kThreadStartEflags;
    ctx.esp = ctx.ebp = stackTop;
    if (parameter) GuestStore<uint32_t>(GuestMemoryBase, ctx.esp, parameter);
    ctx.esp -= 4; // return slot
    LookupGuestFunction(entry)(ctx, GuestMemoryBase);
}

} // namespace

void InterimCreateSystemThread(X86Context& ctx, uint8_t* base) {
    uint32_t handleOut = GuestArg(ctx, base, 0);
    uint32_t entry = GuestArg(ctx, base, 5);
    uint32_t parameter = GuestArg(ctx, base, 6);
    bool suspended = (GuestArg(ctx, base, 7) & 0xFF) != 0;
    if (handleOut) GuestStore<uint32_t>(base, handleOut, 0);

    uint32_t status = kStatusSuccess;
    uint32_t slot = 0;
    if (suspended) {
        LogError("InterimCreateSystemThread", "Suspended thread starts need the guest-thread support.");
        status = kStatusNotImplemented;
    } else if (!FindGuestFunction(entry)) {
        LogError("InterimCreateSystemThread", "No guest function at thread entry 0x{:08X}", entry);
        status = kStatusNotImplemented;
    } else if ((slot = gNextStack.fetch_add(1)) >= kInterimStackCount) {
        LogError("InterimCreateSystemThread", "No stack left for thread entry 0x{:08X}", entry);
        status = kStatusInsufficientResources;
    } else {
        // Top of the slot's stack, 16 bytes below the next one.
        uint32_t top = kInterimStackArea + (slot + 1) * kInterimStackSize - 16;
        std::thread(RunInterimThread, entry, parameter, top).detach();
    }
    SetGuestResult(ctx, status);
    GuestReturnStdcall(ctx, kCreateThreadArgumentWords);
}

TW_TRANSLATED_FUNCTION(0x00429B74, InterimCreateSystemThread)
