// Guest threads: every thread of the game runs on a host thread of its own,
// with the control block, TLS area and stack the game expects behind fs, a
// fresh X86Context, and a GuestThreadHandle (a kernel object in the physical
// heap) that owns the host thread. The first guest thread, the game's entry
// point, runs on the main thread itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "runtime/kernel_object.h"
#include "runtime/x86_context.h"

// The start record of a guest thread.
struct GuestThreadParams {
    uint32_t entry = 0;          // guest entry address
    uint32_t startParameter = 0; // the routine's one argument when not 0
    uint32_t reserved = 0;
    bool createSuspended = false;
    uint32_t tlsSize = 0;   // 0: 8192 bytes are reserved
    uint32_t stackSize = 0; // 0: 0x10000 bytes
};
static_assert(sizeof(GuestThreadParams) == 24);
static_assert(offsetof(GuestThreadParams, createSuspended) == 12);
static_assert(offsetof(GuestThreadParams, tlsSize) == 16);
static_assert(offsetof(GuestThreadParams, stackSize) == 20);

// Thread block: [G, G+640) control region (fs points here), then the TLS
// area (t bytes), the stack (s bytes), a 320-byte top record at S and 552
// zero bytes: t + s + 1512 bytes in the regular heap, zero-filled.
constexpr uint32_t kThreadControlRegionSize = 640;
constexpr uint32_t kThreadTopRecordSize = 320;
constexpr uint32_t kThreadTopPadding = 552;
constexpr uint32_t kThreadBlockOverhead = kThreadControlRegionSize + kThreadTopRecordSize + kThreadTopPadding;
constexpr uint32_t kThreadDefaultTlsSize = 8192;
constexpr uint32_t kThreadDefaultStackSize = 0x10000;
constexpr uint32_t kThreadStackBaseBelowTop = 528; // the stack base lies this far below S

// Guest entry address of the guest thread running on the calling host
// thread; 0 on other host threads.
extern thread_local uint32_t CurrentGuestThreadEntry;

// What the thread and its handle share: the handle may be closed while the
// thread runs on, so this outlives whichever of them ends first.
struct GuestThreadExit {
    std::atomic<uint32_t> ended {0}; // set (and woken) when the guest entry has returned
};

// The kernel object behind a guest thread handle. Closing it does not stop
// the thread: a running thread keeps running and frees its own block when it
// ends.
class GuestThreadHandle : public KernelObject {
public:
    explicit GuestThreadHandle(const GuestThreadParams& params);

    // Logs, releases a thread still held suspended, wakes anyone suspended on
    // this handle and lets the host thread go on without it. Never waits for
    // the thread to end; safe on the thread's own handle.
    ~GuestThreadHandle() override;

    // Waits until the guest thread has ended or `timeoutMs` has passed
    // (kWaitInfinite: no limit). Returns kStatusSuccess or kStatusTimeout.
    // A thread waiting on itself does not block: with no limit it returns
    // kStatusSuccess at once, with a limit kStatusTimeout after it. Any
    // number of threads may wait at once.
    uint32_t Wait(uint32_t timeoutMs) override;

    // The thread-resume export's effect: sets the resume flag (waking one
    // pending Suspend), then lets a thread created suspended start.
    void Resume();

    // The thread-suspend export's effect: blocks the calling thread until a
    // Resume of this handle, consuming it; a Resume that came first is
    // consumed at once.
    void Suspend();

    // Host thread id of the thread (0 if it could not be started).
    uint32_t HostId() const { return hostId.load(std::memory_order_acquire); }

    // Fields in the documented order, then what the host needs besides.
    GuestThreadParams params;
    std::atomic<uint8_t> suspended;   // bit 0: must not start yet; waited on by address
    std::atomic<uint8_t> resumed {0}; // guarded by mutex; atomic as it shares the waited-on word
    std::mutex mutex;
    std::condition_variable condition;
    std::thread thread;

    std::atomic<uint32_t> hostId {0};
    std::atomic<uint32_t> released {0}; // the host thread no longer reads this object
    std::shared_ptr<GuestThreadExit> exit;
    uint32_t suspendWaiters = 0; // guarded by mutex
    bool closing = false;        // guarded by mutex
};

// Starts a guest thread: makes its handle in the physical heap and its host
// thread, which waits while the thread is suspended and then runs
// RunGuestThread. With `hostIdOut`, stores the host thread id there and logs
// the start. Returns null when the handle or the host thread cannot be made.
GuestThreadHandle* StartGuestThread(const GuestThreadParams& params, uint32_t* hostIdOut);

// Runs a guest thread to its end on the calling host thread and returns its
// eax: sets CurrentGuestThreadEntry, builds the block and context, pushes the
// start parameter and the return slot, calls the entry through the lookup
// table and frees the block (also when an exception unwinds). Returns 0
// without running anything when the block cannot be had or the entry has no
// host function (both logged).
uint32_t RunGuestThread(const GuestThreadParams& params);

// Builds the thread block (regular heap) and a fresh context for it. Reads
// GuestTlsDirectory (an image without one gets an empty TLS template) and
// MainEntryPending, which it clears. On a failed block allocation the
// context is left all zero (hostThreadBlock 0).
void InitGuestThreadContext(X86Context& ctx, const GuestThreadParams& params);

// The body of every host thread started by StartGuestThread: publishes the
// host id, waits while the handle's suspended byte is set, then runs
// RunGuestThread with a copy of the start record and marks the thread ended.
// It stops reading the handle before the guest entry runs.
void GuestThreadProc(GuestThreadHandle* handle);

// The names of the game's known threads by entry address; empty otherwise.
std::string GuestThreadName(uint32_t entry);

// A name of at most 15 characters (the Linux limit) that keeps the part that
// says what the thread is: a trailing "Thread" goes first, then leading
// words, then the end is cut.
std::string ShortThreadName(std::string_view name);

// The thread id that names the calling thread in SetThreadName, as in the
// platform's thread-naming record.
constexpr uint32_t kCallingThreadId = 0xFFFFFFFF;

// Names the host thread `hostId` (kCallingThreadId: the calling thread) for
// debuggers and system tools, shortened as above.
void SetThreadName(uint32_t hostId, const char* name);

// Replacements of the game library's thread routines (guest-call shape).
void XapiGetThreadPriority(X86Context& ctx, uint8_t* base);  // (handle) -> host priority
void XapiGetCurrentThreadId(X86Context& ctx, uint8_t* base); // () -> host thread id
