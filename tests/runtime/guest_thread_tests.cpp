#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "guest_test_fixture.h"
#include "os/os.h"
#include "runtime/game_image.h"
#include "runtime/guest_call.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/guest_thread.h"
#include "support/thread_waits.h"

namespace {

// Guest entries of the tests: host functions of the guest shape, listed in
// the lookup table under these addresses.
constexpr uint32_t kEntryRecord = 0x00020000;   // records what it sees; eax = 0x1000 + argument
constexpr uint32_t kEntryGate = 0x00020010;     // holds until the gate opens
constexpr uint32_t kEntrySelf = 0x00020020;     // waits on and closes its own handle (argument)
constexpr uint32_t kEntryThrow = 0x00020030;    // throws
constexpr uint32_t kEntryPriority = 0x00020040; // lowers its priority, then holds at the gate
constexpr uint32_t kEntryMain = 0x00020050;     // the first thread: records esp only
constexpr uint32_t kEntryTogether = 0x00020060; // records its block, then waits for the others
constexpr uint32_t kEntryGameLoop = 0x002AFADF; // a known name: records like kEntryRecord
constexpr uint32_t kEntryMissing = 0x00020F00;  // no host function

struct Seen {
    uint32_t entry = 0;
    uint32_t esp = 0;
    uint32_t argument = 0;
    uint32_t fsBase = 0;
    uint32_t controlThreadId = 0;
    uint32_t threadId = 0;
    std::string name;
};
Seen gSeen;
std::atomic<int> gEntered {0};
std::atomic<int> gFinished {0};
std::atomic<bool> gGate {false};
uint32_t gSelfWaitInfinite = 0;
uint32_t gSelfWaitTimed = 0;

void Record(X86Context& ctx, uint8_t* base) {
    gSeen.entry = CurrentGuestThreadEntry;
    gSeen.esp = ctx.esp;
    gSeen.argument = GuestLoad<uint32_t>(base, ctx.esp + 4);
    gSeen.fsBase = ctx.fsBase;
    gSeen.controlThreadId = GuestLoad<uint32_t>(base, ctx.fsBase + 0x73);
    gSeen.threadId = os::CurrentThreadId();
    gSeen.name = os::CurrentThreadName();
    ctx.eax = 0x1000 + gSeen.argument;
    ++gEntered;
    ++gFinished;
}

void HoldAtGate() {
    ++gEntered;
    while (!gGate.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++gFinished;
}

void Gate(X86Context& ctx, uint8_t*) {
    HoldAtGate();
    ctx.eax = 7;
}

void Self(X86Context& ctx, uint8_t* base) {
    auto* self = reinterpret_cast<GuestThreadHandle*>(base + GuestLoad<uint32_t>(base, ctx.esp + 4));
    gSelfWaitInfinite = self->Wait(kWaitInfinite);
    gSelfWaitTimed = self->Wait(5);
    DeleteKernelObject(self);
    ++gFinished;
}

void Throw(X86Context&, uint8_t*) {
    throw std::runtime_error("guest fault");
}

void LowerPriority(X86Context&, uint8_t*) {
    os::SetCurrentThreadPriority(os::kPriorityLowest);
    HoldAtGate();
}

void Main(X86Context& ctx, uint8_t*) {
    gSeen.esp = ctx.esp;
    gSeen.entry = CurrentGuestThreadEntry;
}

// What each of several threads started together sees of its own block; the
// argument (1-based) says which record is its.
constexpr int kTogether = 6;
struct BlockView {
    uint32_t fsBase = 0, esp = 0, stackBase = 0, tlsSlot = 0;
};
BlockView gViews[kTogether + 1];

void Together(X86Context& ctx, uint8_t* base) {
    uint32_t index = GuestLoad<uint32_t>(base, ctx.esp + 4);
    BlockView& view = gViews[index];
    view.fsBase = ctx.fsBase;
    view.esp = ctx.esp;
    view.stackBase = ctx.stackBase;
    view.tlsSlot = GuestLoad<uint32_t>(base, ctx.stackBase + 4 * GuestLoad<uint32_t>(base, 0x005599A8));
    // Every block stays live until all threads have theirs.
    ++gEntered;
    while (gEntered.load() < kTogether && !gGate.load()) std::this_thread::yield();
}

const GuestFunctionRow kRows[] = {
    {kEntryRecord, &Record},
    {kEntryGate, &Gate},
    {kEntrySelf, &Self},
    {kEntryThrow, &Throw},
    {kEntryPriority, &LowerPriority},
    {kEntryMain, &Main},
    {kEntryGameLoop, &Record},
    {kEntryTogether, &Together},
    {0, nullptr},
};

template <typename Pred>
bool WaitUntil(Pred pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class GuestThreadTest : public GuestMemoryTest {
protected:
    static void SetUpTestSuite() {
        GuestMemoryTest::SetUpTestSuite();
        GuestHeap::Init();
        FillGuestLookupTable(kRows);
    }
    void SetUp() override {
        GuestMemoryTest::SetUp();
        gSeen = {};
        gEntered = 0;
        gFinished = 0;
        gGate = false;
        GuestTlsDirectory = nullptr;
        MainEntryPending = false;
        regularBefore = GuestHeap::RegularAllocatedBytes();
        physicalBefore = GuestHeap::PhysicalAllocatedBytes();
    }
    void TearDown() override {
        gGate = true;
        GuestTlsDirectory = nullptr;
    }
    // Starts a thread of `entry` without asking for its id.
    static GuestThreadHandle* Start(uint32_t entry, bool suspended = false) {
        GuestThreadParams params;
        params.entry = entry;
        params.createSuspended = suspended;
        return StartGuestThread(params, nullptr);
    }
    // All thread blocks freed again.
    bool BlocksFreed() const { return GuestHeap::RegularAllocatedBytes() == regularBefore; }
    void StartCapture() {
        ConsoleAttached = true;
        testing::internal::CaptureStdout();
    }

    uint64_t regularBefore = 0;
    uint64_t physicalBefore = 0;
};

} // namespace

TEST_F(GuestThreadTest, BlockLayoutAndStackPointerForTlsSize0x1234) {
    const uint32_t t = 0x1234, s = 0x10000;
    // A TLS template of 100 bytes with 0x40 bytes of zero fill.
    const uint32_t templ = 0x00300000;
    for (uint32_t i = 0; i < 100; ++i) base[templ + i] = static_cast<uint8_t>(3 * i + 1);
    XbeTlsDirectory dir {templ, templ + 100, 0, 0, 0x40, 0};
    GuestTlsDirectory = &dir;
    GuestStore<uint32_t>(base, 0x005599A8, 3); // the game's TLS index

    // Leave dirty bytes where the block will most likely be.
    void* dirty = GuestHeap::Alloc(t + s + 1512);
    std::memset(dirty, 0xEE, t + s + 1512);
    GuestHeap::Free(dirty);

    GuestThreadParams params;
    params.entry = kEntryRecord;
    params.tlsSize = t;
    params.stackSize = s;
    std::memset(&ctx, 0x77, sizeof ctx);
    InitGuestThreadContext(ctx, params);
    ASSERT_NE(ctx.hostThreadBlock, 0u);
    auto* block = reinterpret_cast<uint8_t*>(ctx.hostThreadBlock);
    EXPECT_GE(GuestLoad<uint64_t>(base, HostToGuest(block) - 16) - 32, uint64_t(t + s + 1512));

    const uint32_t G = HostToGuest(block);
    const uint32_t T = G + 640;
    const uint32_t S = G + 640 + t + s;
    EXPECT_EQ(S % 16, 4u);

    struct Word {
        uint32_t at, value;
    };
    const Word words[] = {
        {G + 0x04, S - 528},  {G + 0x08, G + 640 + t},
        {G + 0x18, G},        {G + 0x1C, G},
        {G + 0x20, G + 0x28}, {G + 0x24, 0},
        {G + 0x28, G + 0x28}, {G + 0x30, 10},
        {G + 0x58, 0},        {G + 0x73, os::CurrentThreadId()},
        {S + 0x1C, S},        {S + 0x20, G + 640 + t},
        {S + 0x24, S},        {S + 0x28, G + 640},
        {T, T + 4},           {S - 528 + 4 * 3, T},
    };
    std::set<uint32_t> written;
    for (const Word& w : words) {
        EXPECT_EQ(GuestLoad<uint32_t>(base, w.at), w.value) << std::hex << "at G+0x" << w.at - G;
        for (uint32_t i = 0; i < 4; ++i) written.insert(w.at + i);
    }
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(base[T + 4 + i], static_cast<uint8_t>(3 * i + 1)) << i;
        written.insert(T + 4 + i);
    }
    // Everything else of the block is zero: control region, TLS area (zero
    // fill included), stack, top record and the bytes after it.
    size_t dirtyBytes = 0;
    for (uint32_t a = G; a < S + 872; ++a)
        if (!written.count(a) && base[a] != 0) ++dirtyBytes;
    EXPECT_EQ(dirtyBytes, 0u);

    // The context.
    const uint32_t esp = (S & ~15u) - 4 - 0x1234 - 552;
    EXPECT_EQ(ctx.esp, esp);
    EXPECT_EQ(ctx.ebp, esp);
    EXPECT_EQ(ctx.fsBase, G);
    EXPECT_EQ(ctx.stackBase, S - 528);
    EXPECT_EQ(ctx.eflagsControl, 0x202u);
    EXPECT_EQ(ctx.eflagsStatus, 0u);
    EXPECT_EQ(ctx.x87Control, 0x37F);
    EXPECT_EQ(ctx.x87Top, 0);
    EXPECT_EQ(ctx.mxcsr, 0x1F80u);
    for (uint8_t tag : ctx.x87Tags) EXPECT_EQ(tag, 3);
    EXPECT_EQ(ctx.eax | ctx.ebx | ctx.ecx | ctx.edx | ctx.esi | ctx.edi | ctx.eaxHigh | ctx.espHigh, 0u);
    GuestHeap::Free(block);
    EXPECT_TRUE(BlocksFreed());
}

// The TLS area with and without the image's TLS directory, and with a
// template that would not fit.
TEST_F(GuestThreadTest, TlsTemplateCases) {
    const uint32_t templ = 0x00300000;
    for (uint32_t i = 0; i < 300; ++i) base[templ + i] = static_cast<uint8_t>(i + 1);
    struct Case {
        uint32_t tlsSize;
        bool directory;
        uint32_t length, zeroFill;
        uint32_t copied;
    } cases[] = {
        {0, false, 0, 0, 0},                                  // no directory: an empty template
        {0, true, 200, 16, 200},                              // TLS size 0: 8192 bytes reserved
        {0x100, true, 100, 64, 100}, {64, true, 300, 16, 60}, // cut to the area
        {64, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tlsSize);
        XbeTlsDirectory dir {templ, templ + c.length, 0, 0, c.zeroFill, 0};
        GuestTlsDirectory = c.directory ? &dir : nullptr;
        GuestThreadParams params;
        params.entry = kEntryRecord;
        params.tlsSize = c.tlsSize;
        InitGuestThreadContext(ctx, params);
        ASSERT_NE(ctx.hostThreadBlock, 0u);
        const uint32_t G = ctx.fsBase, T = G + 640;
        const uint32_t t = c.tlsSize ? c.tlsSize : 8192;
        const uint32_t S = G + 640 + t + 0x10000;
        EXPECT_EQ(GuestLoad<uint32_t>(base, T), T + 4);
        for (uint32_t i = 0; i < c.copied; ++i) ASSERT_EQ(base[T + 4 + i], i + 1) << i;
        for (uint32_t a = T + 4 + c.copied; a < T + t; ++a) ASSERT_EQ(base[a], 0) << a - T;
        EXPECT_EQ(GuestLoad<uint32_t>(base, T + t), 0u); // the stack area starts clean
        // The stack pointer uses the TLS size as given (0 stays 0).
        EXPECT_EQ(ctx.esp, (S & ~15u) - (S % 16) - ((c.tlsSize + 3) & ~3u) - 552);
        GuestHeap::Free(reinterpret_cast<void*>(ctx.hostThreadBlock));
    }
    EXPECT_TRUE(BlocksFreed());
}

TEST_F(GuestThreadTest, FirstThreadRunsOnTheTopOfTheGuestRange) {
    GuestStore<uint32_t>(base, 0x005599A8, 2);
    MainEntryPending = true;
    GuestThreadParams params;
    params.entry = kEntryMain;
    EXPECT_EQ(RunGuestThread(params), 0u);
    EXPECT_FALSE(MainEntryPending);
    EXPECT_EQ(gSeen.esp, 0xFFFFFFFCu); // esp 0, less the return slot
    EXPECT_EQ(gSeen.entry, kEntryMain);
    EXPECT_TRUE(BlocksFreed());

    // Its block has a TLS area, but the TLS index slot is not written.
    MainEntryPending = true;
    InitGuestThreadContext(ctx, params);
    EXPECT_EQ(ctx.esp, 0u);
    EXPECT_EQ(ctx.ebp, 0u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, ctx.stackBase + 8), 0u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, ctx.fsBase + 640), ctx.fsBase + 644);
    GuestHeap::Free(reinterpret_cast<void*>(ctx.hostThreadBlock));
}

TEST_F(GuestThreadTest, StartRunWaitAndClose) {
    struct Case {
        uint32_t entry;
        uint32_t parameter;
        bool idOut;
        const char* startName;
        const char* destroyName;
        const char* hostName;
    } cases[] = {
        {kEntryRecord, 0x55, true, "Unknown Thread", "", "Guest 00020000"},
        {kEntryRecord, 0, true, "Unknown Thread", "", "Guest 00020000"},
        {kEntryGameLoop, 9, true, "mainXapi GameLoop", "mainXapi GameLoop", "GameLoop"},
        {kEntryRecord, 3, false, nullptr, "", "Guest 00020000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry + c.parameter);
        gSeen = {};
        GuestThreadParams params;
        params.entry = c.entry;
        params.startParameter = c.parameter;
        uint32_t id = 0;
        StartCapture();
        GuestThreadHandle* handle = StartGuestThread(params, c.idOut ? &id : nullptr);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->Wait(kWaitInfinite), kStatusSuccess);
        const uint32_t tid = handle->HostId();
        DeleteKernelObject(handle);
        std::string log = testing::internal::GetCapturedStdout();

        EXPECT_EQ(gSeen.entry, c.entry);
        EXPECT_EQ(gSeen.argument, c.parameter); // 0: nothing written, the zeroed block shows
        EXPECT_EQ(gSeen.threadId, tid);
        EXPECT_NE(tid, os::CurrentThreadId());
        EXPECT_EQ(gSeen.controlThreadId, tid);
        EXPECT_EQ(gSeen.name, c.hostName);
        std::string expected;
        if (c.idOut) {
            EXPECT_EQ(id, tid);
            expected += fmt::format("[*] Started thread {:08X} with ID {} ({})\n", c.entry, tid, c.startName);
        }
        expected += fmt::format("[*] Wait: Thread {:08X}\n", c.entry);
        expected += fmt::format("[*] Destroy thread {:08X} with ID {} ({})\n", c.entry, tid, c.destroyName);
        EXPECT_EQ(log, expected);
        EXPECT_TRUE(BlocksFreed());
        EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), physicalBefore);
    }
}

// Threads that set themselves up at the same time each get a block of their
// own, a stack inside it and their TLS index slot, and none of them takes the
// first thread's path (run under the TSan build too: the set-up of one thread
// must not write state that another reads).
TEST_F(GuestThreadTest, ThreadsStartedTogetherEachGetTheirOwnBlock) {
    GuestStore<uint32_t>(base, 0x005599A8, 5);
    const uint32_t t = 0x100, s = 0x4000;
    std::vector<GuestThreadHandle*> handles;
    for (uint32_t i = 1; i <= kTogether; ++i) {
        GuestThreadParams params;
        params.entry = kEntryTogether;
        params.startParameter = i;
        params.tlsSize = t;
        params.stackSize = s;
        handles.push_back(StartGuestThread(params, nullptr));
        ASSERT_NE(handles.back(), nullptr);
    }
    for (GuestThreadHandle* handle : handles) {
        EXPECT_EQ(handle->Wait(kWaitInfinite), kStatusSuccess);
        DeleteKernelObject(handle);
    }
    std::set<uint32_t> blocks;
    for (int i = 1; i <= kTogether; ++i) {
        SCOPED_TRACE(i);
        const BlockView& v = gViews[i];
        const uint32_t G = v.fsBase, S = G + 640 + t + s;
        ASSERT_NE(G, 0u);
        for (uint32_t other : blocks) EXPECT_TRUE(other + t + s + 1512 <= G || G + t + s + 1512 <= other);
        blocks.insert(G);
        EXPECT_EQ(v.stackBase, S - 528);
        EXPECT_GT(v.esp, G + 640 + t); // inside its own stack area, not at the top of guest memory
        EXPECT_LT(v.esp, S);
        EXPECT_EQ(v.tlsSlot, G + 640);
    }
    EXPECT_FALSE(MainEntryPending);
    EXPECT_TRUE(BlocksFreed());
}

TEST_F(GuestThreadTest, SuspendedThreadStartsOnResume) {
    GuestThreadHandle* handle = Start(kEntryRecord, true);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(handle->HostId(), 0u); // the host thread exists, held before the guest entry
    EXPECT_EQ(handle->Wait(20), kStatusTimeout);
    EXPECT_EQ(gEntered.load(), 0);
    handle->Resume();
    EXPECT_EQ(handle->Wait(kWaitInfinite), kStatusSuccess);
    EXPECT_EQ(gEntered.load(), 1);
    DeleteKernelObject(handle);
    EXPECT_TRUE(BlocksFreed());
}

// Closing a handle never waits for its thread: a suspended thread is released
// and runs to its end on its own, as does a running one.
TEST_F(GuestThreadTest, ClosingDoesNotWaitForTheThread) {
    for (bool suspended : {true, false}) {
        SCOPED_TRACE(suspended);
        gEntered = 0;
        gFinished = 0;
        gGate = false;
        GuestThreadParams params;
        params.entry = kEntryGate;
        params.createSuspended = suspended;
        GuestThreadHandle* handle = StartGuestThread(params, nullptr);
        ASSERT_NE(handle, nullptr);
        if (!suspended) {
            ASSERT_TRUE(WaitUntil([] { return gEntered.load() == 1; }));
        }
        StartCapture();
        DeleteKernelObject(handle); // returns with the thread held at the gate
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(gFinished.load(), 0);
        EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), physicalBefore);
        EXPECT_NE(log.find("Destroy thread 00020010 with ID"), std::string::npos);
        EXPECT_EQ(log.find("[*] GuestThread: Destroying suspended thread 00020010 (), forcing resume\n") !=
                      std::string::npos,
                  suspended);
        ASSERT_TRUE(WaitUntil([] { return gEntered.load() == 1; })); // released, it runs
        gGate = true;
        ASSERT_TRUE(WaitUntil([] { return gFinished.load() == 1; }));
        EXPECT_TRUE(WaitUntil([&] { return BlocksFreed(); })) << "the thread freed its own block";
    }
}

TEST_F(GuestThreadTest, FiniteWaitTimesOut) {
    GuestThreadHandle* handle = Start(kEntryGate);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->Wait(0), kStatusTimeout);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(handle->Wait(30), kStatusTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    gGate = true;
    EXPECT_EQ(handle->Wait(kWaitInfinite), kStatusSuccess);
    EXPECT_EQ(handle->Wait(0), kStatusSuccess); // ended: every later wait succeeds at once
    DeleteKernelObject(handle);
    EXPECT_TRUE(BlocksFreed());
}

// A thread waiting on a thread handle goes on waiting when another thread
// closes that handle and the handle's block is handed out again, and returns
// once the thread ends.
TEST_F(GuestThreadTest, AWaitOutlivesTheClosedHandle) {
    GuestThreadHandle* handle = Start(kEntryGate);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(WaitUntil([] { return gEntered.load() == 1; }));
    std::atomic<uint32_t> waiterTid {0}, status {0xFFFFFFFF};
    std::thread waiter([&] {
        waiterTid = os::CurrentThreadId();
        status = handle->Wait(kWaitInfinite);
    });
    ASSERT_TRUE(WaitUntil([&] { return waiterTid != 0 && AsleepInAddressWait(waiterTid); }));

    const uint64_t blockSize = sizeof(GuestThreadHandle) + kPhysicalHeaderSize;
    DeleteKernelObject(handle);
    auto* reused = static_cast<uint8_t*>(GuestHeap::AllocPhysical(blockSize));
    ASSERT_EQ(reused, reinterpret_cast<uint8_t*>(handle)) << "expected the handle's block back";
#if !defined(__SANITIZE_THREAD__)
    // ThreadSanitizer cannot know that the waiter is asleep (a fact of the
    // kernel's, read from /proc), so it would take this overwrite for a race
    // with what the waiter read before it slept.
    std::memset(reused, 0xEE, blockSize - kPhysicalHeaderSize);
#endif

    EXPECT_EQ(status, 0xFFFFFFFFu);
    gGate = true;
    waiter.join();
    EXPECT_EQ(status, kStatusSuccess);
    GuestHeap::Free(reused);
    EXPECT_TRUE(WaitUntil([&] { return BlocksFreed(); }));
}

TEST_F(GuestThreadTest, ThreadWaitsOnAndClosesItsOwnHandle) {
    GuestThreadHandle* handle = Start(kEntrySelf, true);
    ASSERT_NE(handle, nullptr);
    handle->params.startParameter = KernelObjectHandle(handle); // read when it starts
    handle->Resume();
    ASSERT_TRUE(WaitUntil([] { return gFinished.load() == 1; }));
    EXPECT_EQ(gSelfWaitInfinite, kStatusSuccess);
    EXPECT_EQ(gSelfWaitTimed, kStatusTimeout);
    EXPECT_TRUE(WaitUntil([&] { return BlocksFreed(); }));
    EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), physicalBefore);
}

TEST_F(GuestThreadTest, SuspendBlocksUntilResume) {
    GuestThreadHandle* handle = Start(kEntryGate);
    ASSERT_NE(handle, nullptr);
    // A resume that came first is consumed at once.
    handle->Resume();
    handle->Suspend();

    std::atomic<int> back {0};
    std::thread suspender([&] {
        handle->Suspend();
        ++back;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(back.load(), 0);
    handle->Resume();
    suspender.join();
    EXPECT_EQ(back.load(), 1);

    // Closing the handle releases whoever is still suspended on it.
    std::thread stuck([&] {
        handle->Suspend();
        ++back;
    });
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(handle->mutex);
        return handle->suspendWaiters == 1;
    }));
    gGate = true;
    DeleteKernelObject(handle);
    stuck.join();
    EXPECT_EQ(back.load(), 2);
    EXPECT_TRUE(WaitUntil([&] { return BlocksFreed(); }));
}

TEST_F(GuestThreadTest, EntryThatThrowsStillFreesItsBlock) {
    GuestThreadParams params;
    params.entry = kEntryThrow;
    EXPECT_THROW(RunGuestThread(params), std::runtime_error);
    EXPECT_EQ(CurrentGuestThreadEntry, kEntryThrow);
    EXPECT_TRUE(BlocksFreed());

    params.entry = kEntryMissing;
    StartCapture();
    EXPECT_EQ(RunGuestThread(params), 0u);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no host function for thread entry 00020F00"),
              std::string::npos);
    EXPECT_TRUE(BlocksFreed());
}

TEST_F(GuestThreadTest, ThreadIdAndPriorityReplacements) {
    const uint32_t sp = ctx.esp;
    XapiGetCurrentThreadId(ctx, base);
    EXPECT_EQ(ctx.eax, os::CurrentThreadId());
    EXPECT_EQ(ctx.esp, sp + 4);

    GuestThreadHandle* handle = Start(kEntryPriority);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(WaitUntil([] { return gEntered.load() == 1; }));

    os::SetCurrentThreadPriority(os::kPriorityBelowNormal);
    struct Case {
        uint32_t handle;
        uint32_t priority;
    } cases[] = {
        {kCurrentThreadHandle, static_cast<uint32_t>(os::kPriorityBelowNormal)},
        {KernelObjectHandle(handle), static_cast<uint32_t>(os::kPriorityLowest)},
        {0, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        GuestStore<uint32_t>(base, sp + 4, c.handle);
        ctx.esp = sp;
        XapiGetThreadPriority(ctx, base);
        EXPECT_EQ(ctx.eax, c.priority) << c.handle;
        EXPECT_EQ(ctx.esp, sp + 8);
    }
    gGate = true;
    EXPECT_EQ(handle->Wait(kWaitInfinite), kStatusSuccess);
    DeleteKernelObject(handle);
}

TEST(GuestThreadNames, KnownEntriesAndShortNames) {
    struct Case {
        uint32_t entry;
        const char* name;
        const char* shortName;
    } cases[] = {
        {0x4F440, "AsyncLoadingThread", "AsyncLoading"}, {0x2AFADF, "mainXapi GameLoop", "GameLoop"},
        {0x328E80, "adxm_mwidlThread", "adxm_mwidl"},    {0x3291E0, "adxm_vsyncThread", "adxm_vsync"},
        {0x329260, "adxm_fsThread", "adxm_fsThread"},    {0x11000, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GuestThreadName(c.entry), c.name);
        EXPECT_EQ(ShortThreadName(c.name), c.shortName);
    }
    EXPECT_EQ(ShortThreadName("Render Thread"), "Render Thread");
    EXPECT_EQ(ShortThreadName("A very long name without end"), "without end");
    EXPECT_EQ(ShortThreadName("Averyveryverylongsinglewordname"), "Averyveryverylo");
}

TEST(GuestThreadNames, SetThreadNameNamesAnyThreadOfTheProcess) {
    std::atomic<uint32_t> tid {0};
    std::atomic<bool> done {false};
    std::thread other([&] {
        tid = os::CurrentThreadId();
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!tid) std::this_thread::yield();
    SetThreadName(tid, "AsyncLoadingThread");
    std::ifstream comm("/proc/self/task/" + std::to_string(tid.load()) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, "AsyncLoading");
    done = true;
    other.join();

    SetThreadName(kCallingThreadId, "Render Thread");
    EXPECT_EQ(os::CurrentThreadName(), "Render Thread");
}
