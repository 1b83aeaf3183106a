#include "runtime/guest_thread.h"

#include <cstring>
#include <system_error>

#include "base/log.h"
#include "os/os.h"
#include "runtime/game_image.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

thread_local uint32_t CurrentGuestThreadEntry = 0;

namespace {

// Words of the control region (offsets from G).
constexpr uint32_t kControlStackBase = 0x04;
constexpr uint32_t kControlStackLimit = 0x08;
constexpr uint32_t kControlSelf = 0x18;
constexpr uint32_t kControlSelf2 = 0x1C;
constexpr uint32_t kControlList = 0x20;
constexpr uint32_t kControlZero24 = 0x24;
constexpr uint32_t kControlListHead = 0x28;
constexpr uint32_t kControlTen = 0x30;
constexpr uint32_t kControlZero58 = 0x58;
constexpr uint32_t kControlHostThreadId = 0x73; // unaligned
constexpr uint32_t kControlTenValue = 10;

// Words of the top record (offsets from S).
constexpr uint32_t kTopSelf = 0x1C;
constexpr uint32_t kTopStackLimit = 0x20;
constexpr uint32_t kTopSelf2 = 0x24;
constexpr uint32_t kTopTlsArea = 0x28;

// The game's TLS index variable.
constexpr uint32_t kGameTlsIndexAddress = 0x005599A8;

// The game's known thread routines.
constexpr uint32_t kAsyncLoadingThreadEntry = 0x0004F440;
constexpr uint32_t kGameLoopThreadEntry = 0x002AFADF;
constexpr uint32_t kAdxIdleThreadEntry = 0x00328E80;
constexpr uint32_t kAdxVsyncThreadEntry = 0x003291E0;
constexpr uint32_t kAdxFileSystemThreadEntry = 0x00329260;

constexpr size_t kLinuxThreadNameLength = 15;

// The platform's "no priority" answer (THREAD_PRIORITY_ERROR_RETURN).
constexpr int kThreadPriorityErrorReturn = 0x7FFFFFFF;

void Store32(uint8_t* base, uint32_t address, uint32_t value) {
    GuestStore<uint32_t>(base, address, value);
}

// Blocks until `flag` is no longer 0; whoever sets it wakes its waiters.
void WaitUntilSet(const std::atomic<uint32_t>& flag) {
    const uint32_t notYet = 0;
    while (!flag.load()) os::WaitOnAddress(&flag, &notYet, sizeof notYet, os::kInfinite);
}

// Frees the thread block held by a context when it goes out of scope.
struct ThreadBlockGuard {
    X86Context& ctx;
    ~ThreadBlockGuard() { GuestHeap::Free(reinterpret_cast<void*>(ctx.hostThreadBlock)); }
};

} // namespace

// ------------------------------------------------------------------ names

std::string GuestThreadName(uint32_t entry) {
    switch (entry) {
    case kAsyncLoadingThreadEntry: return "AsyncLoadingThread";
    case kGameLoopThreadEntry: return "mainXapi GameLoop";
    case kAdxIdleThreadEntry: return "adxm_mwidlThread";
    case kAdxVsyncThreadEntry: return "adxm_vsyncThread";
    case kAdxFileSystemThreadEntry: return "adxm_fsThread";
    default: return {};
    }
}

std::string ShortThreadName(std::string_view name) {
    constexpr std::string_view kSuffix = "Thread";
    if (name.size() > kLinuxThreadNameLength && name.size() > kSuffix.size() && name.ends_with(kSuffix)) {
        name.remove_suffix(kSuffix.size());
        while (!name.empty() && (name.back() == ' ' || name.back() == '_')) name.remove_suffix(1);
    }
    while (name.size() > kLinuxThreadNameLength) {
        size_t space = name.find(' ');
        if (space == std::string_view::npos) break;
        name.remove_prefix(space + 1);
    }
    return std::string(name.substr(0, kLinuxThreadNameLength));
}

void SetThreadName(uint32_t hostId, const char* name) {
    std::string shortName = ShortThreadName(name ? name : "");
    if (hostId == kCallingThreadId) {
        os::SetCurrentThreadName(shortName);
    } else {
        os::SetThreadName(hostId, shortName);
    }
}

// ------------------------------------------------------- block and context

void InitGuestThreadContext(X86Context& ctx, const GuestThreadParams& params) {
    uint8_t* base = GuestMemoryBase;
    const uint32_t t = params.tlsSize ? params.tlsSize : kThreadDefaultTlsSize;
    const uint32_t s = params.stackSize ? params.stackSize : kThreadDefaultStackSize;
    // Only the first thread's set-up (on the main thread, before any other
    // guest thread exists) writes the flag; every later thread only reads it,
    // so threads setting themselves up at the same time never race on it.
    const bool mainEntry = MainEntryPending;
    if (mainEntry) MainEntryPending = false;
    ctx = X86Context {};

    // Added in 64 bits: sizes near 4 GiB fail instead of wrapping.
    const uint64_t total = uint64_t(t) + s + kThreadBlockOverhead;
    auto* block = static_cast<uint8_t*>(GuestHeap::Alloc(total));
    if (!block) {
        LogError("*", "GuestThread: no memory for the block of thread {:08X} ({} bytes)", params.entry, total);
        return;
    }
    std::memset(block, 0, total);
    const uint32_t G = HostToGuest(block);
    const uint32_t tlsArea = G + kThreadControlRegionSize;
    const uint32_t stackLimit = tlsArea + t;
    const uint32_t S = stackLimit + s;
    const uint32_t stackBase = S - kThreadStackBaseBelowTop;

    // Top record.
    Store32(base, S + kTopSelf, S);
    Store32(base, S + kTopStackLimit, stackLimit);
    Store32(base, S + kTopSelf2, S);
    Store32(base, S + kTopTlsArea, tlsArea);

    // Control region.
    Store32(base, G + kControlStackBase, stackBase);
    Store32(base, G + kControlStackLimit, stackLimit);
    Store32(base, G + kControlSelf, G);
    Store32(base, G + kControlSelf2, G);
    Store32(base, G + kControlList, G + kControlListHead);
    Store32(base, G + kControlZero24, 0);
    Store32(base, G + kControlListHead, G + kControlListHead);
    Store32(base, G + kControlTen, kControlTenValue);
    Store32(base, G + kControlZero58, 0);
    Store32(base, G + kControlHostThreadId, os::CurrentThreadId());

    // TLS: the area's first word points just past itself; the image's
    // template follows, then its zero fill. Both are kept inside the area.
    Store32(base, tlsArea, tlsArea + 4);
    if (const XbeTlsDirectory* tls = CurrentGuestTlsDirectory()) {
        const uint32_t room = t > 4 ? t - 4 : 0;
        uint32_t copy = tls->rawDataEnd > tls->rawDataStart ? tls->rawDataEnd - tls->rawDataStart : 0;
        uint32_t zero = tls->zeroFillSize;
        if (copy > room || zero > room - copy) {
            LogWarning("*", "GuestThread: TLS template of {} + {} bytes cut to the {}-byte TLS area", copy, zero, t);
            if (copy > room) copy = room;
            if (zero > room - copy) zero = room - copy;
        }
        if (copy) std::memmove(base + tlsArea + 4, base + tls->rawDataStart, copy);
        std::memset(base + tlsArea + 4 + copy, 0, zero);
    }
    if (!mainEntry) {
        uint32_t index = GuestLoad<uint32_t>(base, kGameTlsIndexAddress);
        Store32(base, stackBase + 4 * index, tlsArea);
    }

    ctx.hostThreadBlock = reinterpret_cast<uint64_t>(block);
    if (mainEntry) {
        // The first thread's stack is the top of the guest range: its first
        // push writes 0xFFFFFFFC.
        ctx.esp = 0;
    } else {
        const uint32_t tlsRounded = (params.tlsSize + 3) & ~3u;
        ctx.esp = (S & ~15u) - (S % 16) - tlsRounded - kThreadTopPadding;
    }
    ctx.ebp = ctx.esp;
    ctx.eflagsControl = kThreadStartEflags;
    ctx.x87Control = kFreshX87Control;
    ctx.mxcsr = kFreshMxcsr;
    for (auto& tag : ctx.x87Tags) tag = kX87TagEmpty;
    ctx.fsBase = G;
    ctx.stackBase = stackBase;
}

uint32_t RunGuestThread(const GuestThreadParams& params) {
    uint8_t* base = GuestMemoryBase;
    CurrentGuestThreadEntry = params.entry;
    X86Context ctx;
    InitGuestThreadContext(ctx, params);
    if (!ctx.hostThreadBlock) return 0;
    ThreadBlockGuard guard {ctx};
    if (params.startParameter) GuestStore<uint32_t>(base, ctx.esp, params.startParameter);
    ctx.esp -= 4; // the return slot, not written
    GuestFunction* entry = FindGuestFunction(params.entry);
    if (!entry) {
        LogError("*", "GuestThread: no host function for thread entry {:08X}", params.entry);
        return 0;
    }
    entry(ctx, base);
    return ctx.eax;
}

// ----------------------------------------------------------------- handle

GuestThreadHandle::GuestThreadHandle(const GuestThreadParams& p)
    : params(p), suspended(p.createSuspended ? 1 : 0), exit(std::make_shared<GuestThreadExit>()) {
}

GuestThreadHandle::~GuestThreadHandle() {
    const std::string name = GuestThreadName(params.entry);
    LogInfo("*", "Destroy thread {:08X} with ID {} ({})", params.entry, HostId(), name);
    if (suspended.load() & 1) {
        LogWarning("*", "GuestThread: Destroying suspended thread {:08X} ({}), forcing resume", params.entry, name);
        suspended.store(0);
        os::WakeByAddressAll(&suspended);
    }
    {
        std::unique_lock lock(mutex);
        resumed.exchange(1);
        closing = true;
        condition.notify_all();
        // Threads suspended on this handle leave before its mutex goes.
        condition.wait(lock, [&] { return suspendWaiters == 0; });
    }
    if (!thread.joinable()) return;
    if (thread.get_id() != std::this_thread::get_id()) {
        // The thread reads this object only until it starts its guest code,
        // which it now does at once.
        WaitUntilSet(released);
    }
    thread.detach();
}

uint32_t GuestThreadHandle::Wait(uint32_t timeoutMs) {
    // What the wait needs is taken from the handle first: another thread may
    // close the handle (and its block be reused) while this one waits.
    const std::shared_ptr<GuestThreadExit> record = exit;
    const uint32_t entry = params.entry;
    const bool self = HostId() == os::CurrentThreadId();
    LogInfo("*", "Wait: Thread {:08X}", entry);
    if (self && !record->ended.load()) {
        // A thread cannot end while it waits for itself.
        if (timeoutMs == kWaitInfinite) return kStatusSuccess;
        os::SleepForNs(int64_t(timeoutMs) * 1'000'000);
        return kStatusTimeout;
    }
    if (timeoutMs == kWaitInfinite) {
        WaitUntilSet(record->ended);
        return kStatusSuccess;
    }
    const int64_t deadline = os::MonotonicNs() + int64_t(timeoutMs) * 1'000'000;
    const uint32_t running = 0;
    while (!record->ended.load()) {
        int64_t left = deadline - os::MonotonicNs();
        if (left <= 0) return record->ended.load() ? kStatusSuccess : kStatusTimeout;
        os::WaitOnAddressNs(&record->ended, &running, sizeof running, left);
    }
    return kStatusSuccess;
}

void GuestThreadHandle::Resume() {
    {
        std::lock_guard lock(mutex);
        resumed.store(1);
    }
    condition.notify_all();
    suspended.store(0);
    os::WakeByAddressAll(&suspended);
}

void GuestThreadHandle::Suspend() {
    std::unique_lock lock(mutex);
    ++suspendWaiters;
    condition.wait(lock, [&] { return resumed.load() != 0 || closing; });
    if (!closing) resumed.store(0);
    if (--suspendWaiters == 0 && closing) condition.notify_all();
}

// ---------------------------------------------------------------- threads

void GuestThreadProc(GuestThreadHandle* handle) {
    // Kept for after the release: the handle may be gone by the time the
    // guest entry returns.
    const std::shared_ptr<GuestThreadExit> exit = handle->exit;
    const uint32_t entry = handle->params.entry;
    std::string name = GuestThreadName(entry);
    os::SetCurrentThreadName(name.empty() ? fmt::format("Guest {:08X}", entry) : ShortThreadName(name));
    handle->hostId.store(os::CurrentThreadId());
    os::WakeByAddressAll(&handle->hostId);

    const uint8_t held = 1;
    while (handle->suspended.load() & 1) os::WaitOnAddress(&handle->suspended, &held, 1, os::kInfinite);
    const GuestThreadParams params = handle->params;
    // From here on the handle may be closed at any moment.
    handle->released.store(1);
    os::WakeByAddressAll(&handle->released);

    RunGuestThread(params);
    exit->ended.store(1);
    os::WakeByAddressAll(&exit->ended);
}

GuestThreadHandle* StartGuestThread(const GuestThreadParams& params, uint32_t* hostIdOut) {
    GuestThreadHandle* handle = NewKernelObject<GuestThreadHandle>(params);
    if (!handle) {
        LogError("*", "GuestThread: no memory for the handle of thread {:08X}", params.entry);
        return nullptr;
    }
    try {
        handle->thread = std::thread(GuestThreadProc, handle);
    } catch (const std::system_error& e) {
        LogError("*", "GuestThread: could not start thread {:08X}: {}", params.entry, e.what());
        handle->suspended.store(0);
        DeleteKernelObject(handle);
        return nullptr;
    }
    WaitUntilSet(handle->hostId);
    if (hostIdOut) {
        *hostIdOut = handle->HostId();
        std::string name = GuestThreadName(params.entry);
        LogInfo("*", "Started thread {:08X} with ID {} ({})", params.entry, handle->HostId(),
                name.empty() ? "Unknown Thread" : name);
    }
    return handle;
}

// ------------------------------------------------------------ replacements

void XapiGetThreadPriority(X86Context& ctx, uint8_t* base) {
    uint32_t handle = GuestArg(ctx, base, 0);
    int priority;
    if (handle == kCurrentThreadHandle) {
        priority = os::CurrentThreadPriority();
    } else if (handle == 0) {
        priority = kThreadPriorityErrorReturn; // no thread behind the handle
    } else {
        priority = os::ThreadPriority(reinterpret_cast<GuestThreadHandle*>(base + handle)->HostId());
    }
    SetGuestResult(ctx, static_cast<uint32_t>(priority));
    GuestReturnStdcall(ctx, 1);
}

void XapiGetCurrentThreadId(X86Context& ctx, uint8_t*) {
    SetGuestResult(ctx, os::CurrentThreadId());
    GuestReturnStdcall(ctx, 0);
}

TW_GUEST_FUNCTION(0x002ADC8D, XapiGetThreadPriority)
TW_GUEST_FUNCTION(0x002ADF79, XapiGetCurrentThreadId)
