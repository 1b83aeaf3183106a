// The thread-safety locks and guards: each of the five sections around its
// game routines, on several guest threads where the locking is the point;
// the thread-value map, the object-list mutex, the live-object set and the
// guards. Game routines are the demo's, stand-ins, or test functions in the
// lookup table.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game_records.h"
#include "guest/stand_in.h"
#include "kernel/guest_critical_section.h"
#include "os/os.h"
#include "patches/game_entries.h"
#include "patches/startup_patches.h"
#include "patches/thread_safety.h"
#include "runtime/translated_routines.h"
#include "support/count_occurrences.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/thread_waits.h"

using namespace patch_test;

namespace {

enum { kA, kB, kC, kD, kE };

uint32_t Owner(int section) {
    return std::atomic_ref<uint32_t>(PatchCriticalSections[section].owningThread).load();
}

// A test function at a guest code address, through GuestLookupTable.
using Body = std::function<void(X86Context&, uint8_t*)>;
Body gBodies[4];
template <int I>
void Trampoline(X86Context& ctx, uint8_t* base) {
    gBodies[I](ctx, base);
}
constexpr uint32_t kTestFunctions[] = {0x00013000, 0x00013010, 0x00013020, 0x00013030};
void InstallTestFunctions() {
    const GuestFunctionRow table[] = {{kTestFunctions[0], &Trampoline<0>},
                                      {kTestFunctions[1], &Trampoline<1>},
                                      {kTestFunctions[2], &Trampoline<2>},
                                      {kTestFunctions[3], &Trampoline<3>},
                                      {0, nullptr}};
    FillGuestLookupTable(table);
}

// The game's per-frame sync in the lookup table, at its own address.
Body gFrameSync;
void FrameSyncTrampoline(X86Context& ctx, uint8_t* base) {
    gFrameSync(ctx, base);
}

class ThreadSafety : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override {
        for (GuestCriticalSection& cs : PatchCriticalSections) InitializeGuestCriticalSection(&cs);
        ResetStandIns();
        ResetCsdUpdateMarker();
        SetCsdWaitSleep(nullptr);
        InstallTestFunctions();
        const GuestFunctionRow sync[] = {{kFrameSyncRoutine, &FrameSyncTrampoline}, {0, nullptr}};
        FillGuestLookupTable(sync);
        for (Body& b : gBodies) b = nullptr;
        gFrameSync = nullptr;
        Zero(kScratch, 0x10000);
        MakeEmptyList(kDirtyFrameListHead);
    }
    void TearDown() override { SetCsdWaitSleep(nullptr); }
};

// Runs `body` on a thread of its own; `tid` receives its host thread id.
std::thread Start(std::atomic<uint32_t>& tid, std::function<void()> body) {
    return std::thread([&tid, body = std::move(body)] {
        tid = os::CurrentThreadId();
        body();
    });
}

// ----------------------------------------------------------------- A

constexpr uint32_t kRoot = kScratch, kChild = kScratch + 0x100, kChild2 = kScratch + 0x200;

// A frame whose root is not queued yet takes A: it waits while another thread
// holds A, then links the root at the head of the list and marks both.
TEST_F(ThreadSafety, QueueingAnUnqueuedRootWaitsForAAndLinksIt) {
    MakeFrame(kRoot, kRoot);
    MakeFrame(kChild, kRoot, 0x10);
    X86Context holder = ThreadContext(1);
    EnterGuestCriticalSection(&PatchCriticalSections[kA], GuestThreadIdentity(holder));

    std::atomic<uint32_t> tid {0};
    std::atomic<bool> done {false};
    X86Context ctx = ThreadContext(0);
    uint32_t entry = 0;
    std::thread queuer = Start(tid, [&] {
        entry = Call(&QueueDirtyTransformLocked, ctx, {kChild});
        done = true;
    });
    ASSERT_TRUE(Eventually([&] { return tid != 0 && AsleepInAddressWait(tid); }));
    EXPECT_FALSE(done);
    EXPECT_EQ(ListNodes(kDirtyFrameListHead).size(), 0u);
    LeaveGuestCriticalSection(&PatchCriticalSections[kA]);
    queuer.join();

    EXPECT_EQ(ListNodes(kDirtyFrameListHead), std::vector<uint32_t> {kRoot + 8});
    EXPECT_EQ(Word(kRoot + 8), kDirtyFrameListHead);
    EXPECT_EQ(Word(kRoot + 12), kDirtyFrameListHead);
    EXPECT_EQ(Word(kDirtyFrameListHead + 4), kRoot + 8);
    EXPECT_EQ(Byte(kRoot + 3), 0x03);
    EXPECT_EQ(Byte(kChild + 3), 0x1C);
    EXPECT_EQ(ctx.eax, kChild);
    EXPECT_EQ(ctx.ecx, 0x03u);
    EXPECT_EQ(ctx.edx, kRoot);
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_EQ(Owner(kA), 0u);
}

// A frame whose root is queued already runs without A, even while another
// thread holds it, and links nothing twice.
TEST_F(ThreadSafety, QueueingUnderAQueuedRootTakesNoLock) {
    MakeFrame(kRoot, kRoot);
    MakeFrame(kChild, kRoot);
    MakeFrame(kChild2, kRoot, 0x40);
    X86Context ctx = ThreadContext(0);
    Call(&QueueDirtyTransformLocked, ctx, {kChild});
    ASSERT_EQ(Byte(kRoot + 3), 0x03);

    X86Context holder = ThreadContext(1);
    EnterGuestCriticalSection(&PatchCriticalSections[kA], GuestThreadIdentity(holder));
    std::atomic<uint32_t> tid {0};
    std::atomic<bool> done {false};
    uint32_t entry = 0;
    std::thread queuer = Start(tid, [&] {
        entry = Call(&QueueDirtyTransformLocked, ctx, {kChild2});
        done = true;
    });
    const bool ranWithoutTheLock = Eventually([&] { return done.load(); });
    LeaveGuestCriticalSection(&PatchCriticalSections[kA]);
    queuer.join();
    EXPECT_TRUE(ranWithoutTheLock);
    EXPECT_EQ(ListNodes(kDirtyFrameListHead), std::vector<uint32_t> {kRoot + 8});
    EXPECT_EQ(Byte(kChild2 + 3), 0x4C);
    EXPECT_EQ(ctx.ecx, 0x03u);
    EXPECT_EQ(ctx.edx, kRoot);
    EXPECT_EQ(ctx.esp, entry + 4);
}

// The sync runs the game's per-frame sync on frame N - 8 of every node from
// the head, reading the next node after each call; then the list is empty,
// eax 1, esi as it was, one word popped.
TEST_F(ThreadSafety, SyncCallsTheGameRoutinePerNodeAndEmptiesTheList) {
    const uint32_t roots[] = {kScratch, kScratch + 0x100, kScratch + 0x200};
    X86Context ctx = ThreadContext(0);
    for (uint32_t r : roots) {
        MakeFrame(r, r);
        Call(&QueueDirtyTransformLocked, ctx, {r});
    }
    ASSERT_EQ(ListNodes(kDirtyFrameListHead).size(), 3u); // roots[2], roots[1], roots[0]
    std::vector<uint32_t> synced;
    gFrameSync = [&](X86Context& c, uint8_t* base) {
        const uint32_t frame = GuestArg(c, base, 0);
        synced.push_back(frame);
        EXPECT_EQ(Owner(kA), GuestThreadIdentity(c));
        // The first sync takes the next root out of the list: the walk must
        // read the next node only now.
        if (frame == roots[2]) SetWord(roots[2] + 8, roots[0] + 8);
        c.esi = 0x0BAD;
        GuestReturnCdecl(c);
    };
    ctx.esi = 0x5151;
    const uint32_t entry = Call(&SyncDirtyTransformsLocked, ctx, {});
    EXPECT_EQ(synced, (std::vector<uint32_t> {roots[2], roots[0]}));
    EXPECT_EQ(ctx.eax, 1u);
    EXPECT_EQ(ctx.esi, 0x5151u);
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_EQ(Word(kDirtyFrameListHead), kDirtyFrameListHead);
    EXPECT_EQ(Word(kDirtyFrameListHead + 4), kDirtyFrameListHead);
    EXPECT_EQ(Owner(kA), 0u);
}

// Two threads syncing at once: the second waits on A until the first has
// emptied the list, then finds it empty.
TEST_F(ThreadSafety, ConcurrentSyncsLeaveTheSecondAnEmptyList) {
    X86Context first = ThreadContext(0), second = ThreadContext(1);
    for (uint32_t r : {kScratch, kScratch + 0x100}) {
        MakeFrame(r, r);
        Call(&QueueDirtyTransformLocked, first, {r});
    }
    std::atomic<bool> inside {false}, release {false};
    std::mutex seenLock;
    std::vector<uint32_t> callers;
    gFrameSync = [&](X86Context& c, uint8_t*) {
        {
            std::lock_guard lock(seenLock);
            callers.push_back(c.fsBase);
        }
        inside = true;
        while (!release) std::this_thread::yield();
        GuestReturnCdecl(c);
    };
    std::atomic<uint32_t> firstTid {0}, secondTid {0};
    std::thread t1 = Start(firstTid, [&] { Call(&SyncDirtyTransformsLocked, first, {}); });
    ASSERT_TRUE(Eventually([&] { return inside.load(); }));
    std::thread t2 = Start(secondTid, [&] { Call(&SyncDirtyTransformsLocked, second, {}); });
    const bool secondWaits = Eventually([&] { return secondTid != 0 && AsleepInAddressWait(secondTid); });
    release = true;
    t1.join();
    t2.join();
    EXPECT_TRUE(secondWaits);
    EXPECT_EQ(callers, (std::vector<uint32_t> {first.fsBase, first.fsBase}));
    EXPECT_EQ(first.eax, 1u);
    EXPECT_EQ(second.eax, 1u);
    EXPECT_EQ(Owner(kA), 0u);
}

// ----------------------------------------------------------------- D

constexpr uint32_t kCamera = kScratch + 0x1000, kCamera2 = kScratch + 0x1100;

// The engine's camera begin- and end-update in the lookup table; `begins`
// says what the begin answers.
struct Engine {
    std::atomic<uint32_t> beginAnswer {1}, endAnswer {1};
    std::atomic<int> begins {0}, ends {0};
    uint32_t beginArgs[3] = {};
    void Install() {
        SetWord(kCameraBeginUpdateWord, kTestFunctions[0]);
        SetWord(kCameraEndUpdateWord, kTestFunctions[1]);
        gBodies[0] = [this](X86Context& c, uint8_t* base) {
            for (unsigned i = 0; i < 3; ++i) beginArgs[i] = GuestArg(c, base, i);
            ++begins;
            c.eax = beginAnswer;
            c.esi = 0xDEAD;
            GuestReturnCdecl(c);
        };
        gBodies[1] = [this](X86Context& c, uint8_t*) {
            ++ends;
            c.eax = endAnswer;
            GuestReturnCdecl(c);
        };
    }
};

// A camera update holds D from its begin to its end, syncing the dirty frames
// inside it (A taken within D); a second thread's begin waits until the end.
TEST_F(ThreadSafety, ACameraUpdateHoldsDAndBlocksASecondBegin) {
    Engine engine;
    engine.Install();
    X86Context first = ThreadContext(0), second = ThreadContext(1);
    MakeFrame(kRoot, kRoot);
    Call(&QueueDirtyTransformLocked, first, {kRoot});
    bool syncedInsideD = false;
    gFrameSync = [&](X86Context& c, uint8_t*) {
        syncedInsideD = Owner(kD) == GuestThreadIdentity(c) && Owner(kA) == GuestThreadIdentity(c);
        GuestReturnCdecl(c);
    };

    first.esi = 0x5151;
    uint32_t entry = Call(&BeginCameraUpdateLocked, first, {kCamera});
    EXPECT_EQ(first.eax, kCamera);
    EXPECT_EQ(first.esi, 0x5151u);
    EXPECT_EQ(first.esp, entry + 4);
    EXPECT_TRUE(syncedInsideD);
    EXPECT_EQ(engine.beginArgs[0], 0u);
    EXPECT_EQ(engine.beginArgs[1], kCamera);
    EXPECT_EQ(engine.beginArgs[2], 0u);
    EXPECT_EQ(Word(kCurrentCameraWord), kCamera);
    EXPECT_EQ(Owner(kD), GuestThreadIdentity(first));
    EXPECT_EQ(Owner(kA), 0u);

    std::atomic<uint32_t> tid {0};
    std::atomic<bool> begun {false};
    std::thread other = Start(tid, [&] {
        Call(&BeginCameraUpdateLocked, second, {kCamera2});
        begun = true;
    });
    ASSERT_TRUE(Eventually([&] { return tid != 0 && AsleepInAddressWait(tid); }));
    EXPECT_FALSE(begun);
    EXPECT_EQ(engine.begins, 1);
    EXPECT_EQ(Word(kCurrentCameraWord), kCamera);

    entry = Call(&EndCameraUpdateUnlock, first, {kCamera});
    EXPECT_EQ(first.eax, kCamera);
    EXPECT_EQ(first.esp, entry + 4);
    other.join();
    EXPECT_EQ(second.eax, kCamera2);
    EXPECT_EQ(Word(kCurrentCameraWord), kCamera2);
    EXPECT_EQ(Owner(kD), GuestThreadIdentity(second));
    Call(&EndCameraUpdateUnlock, second, {kCamera2});
    EXPECT_EQ(Word(kCurrentCameraWord), 0u);
    EXPECT_EQ(Owner(kD), 0u);
    EXPECT_EQ(engine.ends, 2);
}

// A failing begin-update returns 0, says so once per failure and leaves D
// free for the next thread. A failing end-update returns 0 and keeps the
// camera word, and still leaves D.
TEST_F(ThreadSafety, AFailingCameraBeginReturnsZeroLogsAndFreesD) {
    Engine engine;
    engine.Install();
    engine.beginAnswer = 0;
    X86Context first = ThreadContext(0), second = ThreadContext(1);
    first.esi = 0x5151;
    uint32_t entry = 0;
    const std::string log = CaptureLog([&] { entry = Call(&BeginCameraUpdateLocked, first, {kCamera}); });
    EXPECT_EQ(log, "[*] camera update failed, leaving early\n");
    EXPECT_EQ(first.eax, 0u);
    EXPECT_EQ(first.esi, 0x5151u);
    EXPECT_EQ(first.esp, entry + 4);
    EXPECT_EQ(Owner(kD), 0u);
    EXPECT_EQ(PatchCriticalSections[kD].recursionCount, 0);

    engine.beginAnswer = 1;
    engine.endAnswer = 0;
    Call(&BeginCameraUpdateLocked, second, {kCamera2});
    EXPECT_EQ(second.eax, kCamera2);
    Call(&EndCameraUpdateUnlock, second, {kCamera2});
    EXPECT_EQ(second.eax, 0u);
    EXPECT_EQ(Word(kCurrentCameraWord), kCamera2);
    EXPECT_EQ(Owner(kD), 0u);
}

// An end without a held D (after a failed begin, or a second end), or one on
// a thread that does not hold it, changes nothing: D stays free or stays its
// owner's, and the stray release is told once. Without this the recursion
// count went below zero and the section stayed owned for good.
TEST_F(ThreadSafety, AStrayReleaseChangesNothingAndIsToldOnce) {
    Engine engine;
    engine.Install();
    SetWord(kCameraWorldOffsetWord, 0);
    SetWord(kCamera + 20, kTestFunctions[3]);
    gBodies[3] = [](X86Context& c, uint8_t*) { GuestReturnStdcall(c, 1); };
    X86Context first = ThreadContext(0), second = ThreadContext(1);
    const std::string log = CaptureLog([&] {
        engine.beginAnswer = 0;
        Call(&BeginCameraUpdateLocked, first, {kCamera});
        Call(&EndCameraUpdateUnlock, first, {kCamera}); // end after a failed begin
        EXPECT_EQ(Owner(kD), 0u);
        EXPECT_EQ(PatchCriticalSections[kD].recursionCount, 0);

        engine.beginAnswer = 1;
        Call(&BeginCameraUpdateLocked, first, {kCamera});
        Call(&EndCameraUpdateUnlock, second, {kCamera}); // not the owner
        EXPECT_EQ(Owner(kD), GuestThreadIdentity(first));
        EXPECT_EQ(PatchCriticalSections[kD].recursionCount, 1);
        Call(&EndCameraUpdateUnlock, first, {kCamera});
        Call(&EndCameraUpdateUnlock, first, {kCamera}); // a second end
        EXPECT_EQ(Owner(kD), 0u);
        EXPECT_EQ(PatchCriticalSections[kD].recursionCount, 0);

        // E tells its own stray release.
        Call(&EndWorldRenderUnlock, first, {kCamera});
        Call(&EndWorldRenderUnlock, first, {kCamera});
    });
    EXPECT_EQ(
        CountOccurrences(log, "[*] Lock D was released by a thread that does not hold it; the release was ignored.\n"),
        1u)
        << log;
    EXPECT_EQ(
        CountOccurrences(log, "[*] Lock E was released by a thread that does not hold it; the release was ignored.\n"),
        1u)
        << log;
    // D is usable by any thread afterwards (a section left owned for good
    // would hang this begin: it runs on a thread of its own).
    std::atomic<uint32_t> tid {0};
    std::atomic<bool> begun {false};
    std::thread other = Start(tid, [&] {
        Call(&BeginCameraUpdateLocked, second, {kCamera2});
        begun = true;
    });
    const bool usable = Eventually([&] { return begun.load(); });
    if (!usable) { // free it by force, so the thread can end
        PatchCriticalSections[kD].recursionCount = 1;
        LeaveGuestCriticalSection(&PatchCriticalSections[kD]);
    }
    other.join();
    ASSERT_TRUE(usable);
    EXPECT_EQ(Owner(kD), GuestThreadIdentity(second));
    Call(&EndCameraUpdateUnlock, second, {kCamera2});
    EXPECT_EQ(Owner(kD), 0u);
}

// ----------------------------------------------------------------- E

// The world data lies at camera + X, X read from the game; the sum wraps at
// 4 GiB. The begin passes control on with the stack as the game left it;
// E stays held unless the callee answered 0.
TEST_F(ThreadSafety, WorldRenderHoldsEFromASuccessfulBeginToItsEnd) {
    constexpr uint32_t kWorld = kScratch + 0x2000;
    constexpr uint32_t kOffset = 0xFFFFF000; // camera + X wraps round below the camera
    const uint32_t worldData = kCamera + kOffset;
    SetWord(kCameraWorldOffsetWord, kOffset);
    SetWord(worldData + 12, kWorld);
    SetWord(worldData + 16, kTestFunctions[2]);
    SetWord(worldData + 20, kTestFunctions[3]);
    GuestStore<uint16_t>(GuestMemoryBase, kWorldRenderCounter, 0xFFFF);
    std::atomic<uint32_t> answer {1};
    uint32_t beginEsp = 0, beginEdx = 0, beginArg = 0, endEcx = 0, endArg = 0;
    gBodies[2] = [&](X86Context& c, uint8_t* base) {
        beginEsp = c.esp, beginEdx = c.edx, beginArg = GuestArg(c, base, 0);
        c.eax = answer;
        GuestReturnStdcall(c, 1);
    };
    gBodies[3] = [&](X86Context& c, uint8_t* base) {
        endEcx = c.ecx, endArg = GuestArg(c, base, 0);
        EXPECT_EQ(Word(kCurrentWorldWord), 0u);
        GuestReturnStdcall(c, 1);
    };

    X86Context ctx = ThreadContext(0);
    uint32_t entry = Call(&BeginWorldRenderLocked, ctx, {kCamera});
    EXPECT_EQ(beginEsp, entry);
    EXPECT_EQ(beginArg, kCamera);
    EXPECT_EQ(beginEdx, kWorld);
    EXPECT_EQ(ctx.esp, entry + 8); // the callee's own return
    EXPECT_EQ(Word(kCurrentWorldWord), kWorld);
    EXPECT_EQ(GuestLoad<uint16_t>(GuestMemoryBase, kWorldRenderCounter), 0); // 16 bits
    EXPECT_EQ(Owner(kE), GuestThreadIdentity(ctx));

    entry = Call(&EndWorldRenderUnlock, ctx, {kCamera});
    EXPECT_EQ(endEcx, kOffset);
    EXPECT_EQ(endArg, kCamera);
    EXPECT_EQ(ctx.esp, entry + 8);
    EXPECT_EQ(Owner(kE), 0u);

    answer = 0;
    const std::string log = CaptureLog([&] { Call(&BeginWorldRenderLocked, ctx, {kCamera}); });
    EXPECT_EQ(log, "[*] camera world update failed, leaving early\n");
    EXPECT_EQ(ctx.eax, 0u);
    EXPECT_EQ(Owner(kE), 0u);
    EXPECT_EQ(GuestLoad<uint16_t>(GuestMemoryBase, kWorldRenderCounter), 1);
}

// ----------------------------------------------------------------- B

constexpr uint32_t kStack = kScratch + 0x3000, kStackEntries = kScratch + 0x3010;

std::atomic<int> gSleeps {0};
std::function<void()> gOnSleep;
void FakeSleep(uint32_t milliseconds) {
    EXPECT_EQ(milliseconds, 100u);
    ++gSleeps;
    if (gOnSleep) gOnSleep();
}

// An update while another thread's is in progress waits in 100 ms steps
// until a pop clears the mark; the steps count on across waits, and at the
// 301st the wait gives up and the update goes ahead.
TEST_F(ThreadSafety, TheUiSceneUpdateWaitsForTheMarkAndGivesUpAfter301Steps) {
    SetWord(kCsdStackWord, kStack);
    MakePointerStack(kStack, kStackEntries, 0);
    SetCsdWaitSleep(&FakeSleep);
    gSleeps = 0;

    std::atomic<uint32_t> firstTid {0};
    std::thread first = Start(firstTid, [&] {
        X86Context ctx = ThreadContext(1);
        Call(&RunCsdUpdateLocked, ctx, {});
    });
    first.join();
    EXPECT_EQ(CsdUpdateMarker(), firstTid.load());
    EXPECT_EQ(gSleeps, 0);
    EXPECT_EQ(Word(kStack + 8), kStackEntries + 4); // the demo's update pushed its scene

    // The pop (any thread) clears the mark: the waiter goes on at its next look.
    X86Context ctx = ThreadContext(0);
    gOnSleep = [&] {
        if (gSleeps == 3) {
            X86Context popper = ThreadContext(2);
            Call(&PopCsdStackLocked, popper, {});
        }
    };
    Call(&RunCsdUpdateLocked, ctx, {});
    EXPECT_EQ(gSleeps, 3);
    EXPECT_EQ(CsdWaitCounter(), 3);
    EXPECT_EQ(CsdUpdateMarker(), os::CurrentThreadId());
    gOnSleep = nullptr;

    // The mark stays (no pop): the next thread waits 298 more steps, the 301st
    // of the run, then goes ahead with the counter back at 0.
    gSleeps = 0;
    std::atomic<uint32_t> secondTid {0};
    std::thread second = Start(secondTid, [&] {
        X86Context c = ThreadContext(3);
        Call(&RunCsdUpdateLocked, c, {});
    });
    second.join();
    EXPECT_EQ(gSleeps, 298);
    EXPECT_EQ(CsdWaitCounter(), 0);
    EXPECT_EQ(CsdUpdateMarker(), secondTid.load());
    EXPECT_EQ(Owner(kB), 0u);

    // The thread that holds the mark does not wait for itself.
    ResetCsdUpdateMarker();
    gSleeps = 0;
    Call(&RunCsdUpdateLocked, ctx, {});
    Call(&RunCsdUpdateLocked, ctx, {});
    EXPECT_EQ(gSleeps, 0);
}

// A pop of a stack with one entry answers 1 and leaves it empty; of an empty
// stack 0, changing nothing; of a stack without storage it leaves eax and ecx.
TEST_F(ThreadSafety, PopsOfOneAndOfNoEntry) {
    SetWord(kCsdStackWord, kStack);
    MakePointerStack(kStack, kStackEntries, 1);
    X86Context ctx = ThreadContext(0);
    uint32_t entry = Call(&PopCsdStackLocked, ctx, {});
    EXPECT_EQ(ctx.eax, 1u);
    EXPECT_EQ(ctx.ecx, kStackEntries);
    EXPECT_EQ(ctx.edx, kStackEntries);
    EXPECT_EQ(Word(kStack + 8), kStackEntries);
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_EQ(CsdUpdateMarker(), 0u);

    entry = Call(&PopCsdStackLocked, ctx, {});
    EXPECT_EQ(ctx.eax, 0u);
    EXPECT_EQ(ctx.ecx, kStackEntries);
    EXPECT_EQ(Word(kStack + 8), kStackEntries);
    EXPECT_EQ(ctx.esp, entry + 4);

    MakePointerStack(kStack, 0, 0);
    ctx.ecx = 0xC0C0;
    entry = Call(&PopCsdStackLocked, ctx, {}, 0xC0C0);
    EXPECT_EQ(ctx.eax, kEaxMarker);
    EXPECT_EQ(ctx.ecx, 0xC0C0u);
    EXPECT_EQ(ctx.edx, 0u);
    EXPECT_EQ(ctx.esp, entry + 4);

    // Three entries: the count before the pop, one popped.
    MakePointerStack(kStack, kStackEntries, 3);
    Call(&PopCsdStackLocked, ctx, {});
    EXPECT_EQ(ctx.eax, 3u);
    EXPECT_EQ(ctx.ecx, kStackEntries + 8);
    EXPECT_EQ(Owner(kB), 0u);
}

// ----------------------------------------------------------------- C

constexpr uint32_t kObject = kScratch + 0x4000;

TEST_F(ThreadSafety, ObjectReadinessUnderC) {
    struct Case {
        uint32_t type, word44, eax;
    } cases[] = {{0, 7, 1}, {5, 7, 1}, {1, 0, 1}, {4, 0, 1}, {1, 7, 0}, {4, 1, 0}};
    X86Context ctx = ThreadContext(0);
    for (const Case& c : cases) {
        SetWord(kObject + 0x48, c.type);
        SetWord(kObject + 0x44, c.word44);
        const uint32_t entry = Call(&TestObjectReadyLockedC, ctx, {kObject});
        EXPECT_EQ(ctx.eax, c.eax) << c.type << " " << c.word44;
        EXPECT_EQ(ctx.ecx, kObject);
        EXPECT_EQ(ctx.esp, entry + 4);
    }
    const uint32_t entry = Call(&TestObjectReadyLockedC, ctx, {0});
    EXPECT_EQ(ctx.eax, kEaxMarker);
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_EQ(Owner(kC), 0u);
}

TEST_F(ThreadSafety, ObjectSelectionUnderCReportsAnObjectWithoutType) {
    X86Context ctx = ThreadContext(0);
    SetWord(kCurrentObjectWord, 0);
    SetWord(kObject + 0x48, 7);
    ctx.esi = 0x5151;
    uint32_t entry = Call(&SelectCurrentObjectLockedC, ctx, {kObject});
    EXPECT_EQ(Word(kCurrentObjectWord), kObject);
    EXPECT_EQ(ctx.eax, 7u);
    EXPECT_EQ(ctx.esi, 0x5151u);
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_EQ(StandInCallCount(kObjectErrorRoutine), 0u);

    uint32_t eaxAtReport = 0;
    ScriptStandIn(kObjectErrorRoutine, [&](X86Context& c, uint8_t*) {
        eaxAtReport = c.eax;
        c.esi = 0xDEAD;
        return c.eax;
    });
    SetWord(kObject + 0x48, 0);
    entry = Call(&SelectCurrentObjectLockedC, ctx, {kObject + 0x100});
    ASSERT_EQ(StandInCallCount(kObjectErrorRoutine), 1u);
    EXPECT_EQ(LastStandInCall(kObjectErrorRoutine)->args[0], 0u);
    EXPECT_EQ(LastStandInCall(kObjectErrorRoutine)->args[1], kObjectErrorCode);
    EXPECT_EQ(eaxAtReport, 0xFFFFFFFFu);
    EXPECT_EQ(ctx.eax, 0u);
    EXPECT_EQ(ctx.esi, 0x5151u);
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_EQ(Word(kCurrentObjectWord), kObject);

    entry = Call(&SelectCurrentObjectLockedC, ctx, {0});
    EXPECT_EQ(ctx.eax, kEaxMarker);
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_EQ(Owner(kC), 0u);
}

// ---------------------------------------------------------- thread values

constexpr uint32_t kSlotOffset = 8;
constexpr uint32_t kSlot = kThreadValueSlotBase + kSlotOffset;

TEST_F(ThreadSafety, EachThreadKeepsItsOwnValueOfTheSlot) {
    SetWord(kThreadValueSlotOffsetWord, kSlotOffset);
    X86Context ctx = ThreadContext(0);
    uint32_t entry = Call(&SetThreadValue, ctx, {77});
    EXPECT_EQ(ctx.eax, 77u);
    EXPECT_EQ(ctx.ecx, kSlotOffset);
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_EQ(Word(kSlot), 77u);
    EXPECT_EQ(GetThreadValue(), 77u);
    uint32_t elsewhere = 1;
    std::thread([&] { elsewhere = GetThreadValue(); }).join();
    EXPECT_EQ(elsewhere, 0u);

    struct Case {
        uint32_t slot;
        bool ownThread;
        uint32_t eax;
    } cases[] = {{0, true, 0}, {5, true, 77}, {5, false, 5}, {0, false, 0}};
    for (const Case& c : cases) {
        SetWord(kSlot, c.slot);
        X86Context hook = ThreadContext(1);
        uint32_t at = 0;
        if (c.ownThread) at = Call(&GetThreadValueHook, hook, {});
        else std::thread([&] { at = Call(&GetThreadValueHook, hook, {}); }).join();
        EXPECT_EQ(hook.eax, c.eax) << c.slot << " " << c.ownThread;
        EXPECT_EQ(hook.esp, at + 4);
    }
}

// The game routine of 0x2D8D80 runs with this thread's value in the slot;
// the slot gets its value back afterwards unless the routine emptied it.
TEST_F(ThreadSafety, TheValueRoutineRunsWithThisThreadsValue) {
    SetWord(kThreadValueSlotOffsetWord, kSlotOffset);
    X86Context ctx = ThreadContext(0);
    Call(&SetThreadValue, ctx, {77});
    uint32_t seen = 0;
    uint32_t leave = 5;
    ScriptStandIn(0x002D8D80, [&](X86Context& c, uint8_t*) {
        seen = Word(kSlot);
        SetWord(kSlot, leave);
        return c.eax;
    });
    SetWord(kSlot, 5);
    uint32_t entry = Call(&CallWithThreadValue, ctx, {});
    EXPECT_EQ(seen, 77u);
    EXPECT_EQ(Word(kSlot), 5u);
    EXPECT_EQ(ctx.esp, entry + 4);

    leave = 0; // the routine emptied the slot: it stays empty
    Call(&CallWithThreadValue, ctx, {});
    EXPECT_EQ(Word(kSlot), 0u);

    // A thread without a value runs the routine with the slot as it is.
    leave = 9;
    SetWord(kSlot, 5);
    std::thread([&] {
        X86Context other = ThreadContext(1);
        Call(&CallWithThreadValue, other, {});
    }).join();
    EXPECT_EQ(seen, 5u);
    EXPECT_EQ(Word(kSlot), 9u);
}

// ------------------------------------------------------------ live objects

TEST_F(ThreadSafety, CallsOnObjectsTheGameHasDestroyedAreSkipped) {
    constexpr uint32_t kLive = kScratch + 0x5000;
    ScriptStandIn(0x00126AF0, [](X86Context& c, uint8_t*) { return c.ecx; }); // the constructor returns this
    X86Context ctx = ThreadContext(0);
    uint32_t entry = Call(&RegisterLiveObject, ctx, {}, kLive);
    EXPECT_EQ(ctx.eax, kLive);
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_TRUE(IsLiveObject(kLive));

    for (GuestFunction* call : {&CallIfLiveObject125DA0, &CallIfLiveObject1269D0}) {
        entry = Call(call, ctx, {42}, kLive);
        EXPECT_EQ(ctx.esp, entry + 8);
        EXPECT_EQ(ctx.eax, 0u); // the stand-in's result
    }
    EXPECT_EQ(StandInCallCount(0x00125DA0), 1u);
    EXPECT_EQ(StandInCallCount(0x001269D0), 1u);
    EXPECT_EQ(LastStandInCall(0x00125DA0)->args[0], 42u);

    entry = Call(&UnregisterLiveObject, ctx, {}, kLive);
    EXPECT_FALSE(IsLiveObject(kLive));
    EXPECT_EQ(StandInCallCount(0x00125F50), 1u);
    EXPECT_EQ(ctx.esp, entry + 4);

    for (GuestFunction* call : {&CallIfLiveObject125DA0, &CallIfLiveObject1269D0}) {
        entry = Call(call, ctx, {42}, kLive);
        EXPECT_EQ(ctx.esp, entry + 8);
        EXPECT_EQ(ctx.eax, kEaxMarker);
    }
    EXPECT_EQ(StandInCallCount(0x00125DA0), 1u);
    EXPECT_EQ(StandInCallCount(0x001269D0), 1u);

    // A constructor that made nothing records nothing.
    ScriptStandIn(0x00126AF0, [](X86Context&, uint8_t*) { return 0u; });
    Call(&RegisterLiveObject, ctx, {}, kLive);
    EXPECT_FALSE(IsLiveObject(kLive));
    EXPECT_FALSE(IsLiveObject(0));
}

// ------------------------------------------------------------ object list

constexpr uint32_t kParent = kScratch + 0x6000;
constexpr uint32_t kPools = kScratch + 0x6100;
constexpr uint32_t kObjectSize = 0x28;
constexpr uint32_t kObjectCountWord = 0x0054159C;

// The children of `parent` in order; empty when a link is broken.
std::vector<uint32_t> Children(uint32_t parent, std::string* broken) {
    std::vector<uint32_t> children;
    const uint32_t first = Word(parent + 0x1C);
    uint32_t previous = 0;
    for (uint32_t o = first; o != 0; o = Word(o + 0x14)) {
        if (children.size() > 1000) {
            *broken = "a loop";
            return {};
        }
        if (Word(o + 0x18) != parent) *broken = "a child of another parent";
        if (o != first && Word(o + 0x10) != previous) *broken = "a wrong previous link";
        children.push_back(o);
        previous = o;
    }
    if (first != 0 && Word(first + 0x10) != previous) *broken = "the first child's previous link is not the last";
    return children;
}

// Four guest threads link and unlink 10,000 objects each, through the
// routine table and compiled in under GuestObjectListMutex: the tree and the
// object count come out exact.
TEST_F(ThreadSafety, FourThreadsLinkingAndUnlinkingKeepTheTreeAndCountExact) {
    constexpr uint32_t kThreads = 4, kPerThread = 16, kRounds = 10'000;
    Zero(kParent, kObjectSize);
    SetWord(kObjectCountWord, 0);
    std::vector<std::thread> threads;
    uint32_t linkedAtEnd[kThreads] = {};
    std::latch start(kThreads);
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            X86Context ctx = ThreadContext(t);
            start.arrive_and_wait();
            uint32_t linked = 0;
            for (uint32_t i = 0; i < kRounds; ++i) {
                const uint32_t slot = i % kPerThread;
                const uint32_t object = kPools + (t * kPerThread + slot) * kObjectSize;
                const bool inlined = (i / kPerThread) % 2 != 0;
                if (!(linked & (1u << slot))) {
                    if (inlined) {
                        std::lock_guard lock(GuestObjectListMutex);
                        ctx.ecx = object;
                        CallGuestInPlace(ctx, GuestMemoryBase, &sub_0x00021C70, {kParent}, GuestConvention::Stdcall);
                    } else {
                        Call(&LinkGuestObjectLocked, ctx, {kParent}, object);
                    }
                    EXPECT_EQ(ctx.eax, object);
                    linked |= 1u << slot;
                }
                const uint32_t out = (slot + kPerThread / 2) % kPerThread;
                if (linked & (1u << out)) {
                    const uint32_t other = kPools + (t * kPerThread + out) * kObjectSize;
                    if (inlined) {
                        std::lock_guard lock(GuestObjectListMutex);
                        ctx.ecx = other;
                        CallGuestInPlace(ctx, GuestMemoryBase, &sub_0x00021A30, {}, GuestConvention::Stdcall);
                    } else {
                        Call(&UnlinkGuestObjectLocked, ctx, {}, other);
                    }
                    linked &= ~(1u << out);
                }
            }
            linkedAtEnd[t] = linked;
            EXPECT_EQ(ctx.esp, kStackTop - kStackSpacing * t); // every call removed what it took
        });
    }
    for (std::thread& t : threads) t.join();

    std::string broken;
    const std::vector<uint32_t> children = Children(kParent, &broken);
    EXPECT_EQ(broken, "");
    std::set<uint32_t> expected;
    for (uint32_t t = 0; t < kThreads; ++t) {
        for (uint32_t slot = 0; slot < kPerThread; ++slot)
            if (linkedAtEnd[t] & (1u << slot)) expected.insert(kPools + (t * kPerThread + slot) * kObjectSize);
    }
    EXPECT_EQ(std::set<uint32_t>(children.begin(), children.end()), expected);
    EXPECT_EQ(children.size(), expected.size());
    EXPECT_EQ(Word(kObjectCountWord), expected.size());
}

// ----------------------------------------------------------------- guards

TEST_F(ThreadSafety, TheUiSceneNodeGuardSkipsANodeWithoutItsWord) {
    constexpr uint32_t kFirst = kScratch + 0x7000, kLast = kScratch + 0x7100;
    struct Case {
        uint32_t first, last, firstWord, lastWord;
        bool skipped;
    } cases[] = {
        {kFirst, kLast, 0, 1, true},
        {kFirst, kLast, 1, 1, false},
        {kFirst, kLast, 0, 0, false},
        {kFirst, kFirst, 0, 1, false},
    };
    X86Context ctx = ThreadContext(0);
    for (const Case& c : cases) {
        ResetStandIns();
        SetWord(kCsdNodeFirstWord, c.first);
        SetWord(kCsdNodeLastWord, c.last);
        SetWord(c.first + 0x1C, c.firstWord);
        SetWord(c.last + 0x1C, c.lastWord);
        uint32_t entry = 0;
        const std::string log = CaptureLog([&] { entry = Call(&GuardCsdNodeTransform, ctx, {}); });
        EXPECT_EQ(ctx.esp, entry + 4);
        if (c.skipped) {
            EXPECT_EQ(log, "[*] pword1C is null, skipping CSD node transformation\n");
            EXPECT_EQ(ctx.eax, c.first);
            EXPECT_EQ(StandInCallCount(0x002B39A0), 0u);
        } else {
            EXPECT_EQ(log, "");
            EXPECT_EQ(StandInCallCount(0x002B39A0), 1u);
        }
    }
}

TEST_F(ThreadSafety, TheWorldGuardPassesOnOrReturnsZeroWithTheStackBalanced) {
    constexpr uint32_t kWorld = kScratch + 0x8000;
    SetWord(kWorld + kWorldFunctionOffset, kTestFunctions[0]);
    uint32_t seenEcx = 0;
    gBodies[0] = [&](X86Context& c, uint8_t*) {
        seenEcx = c.ecx;
        c.eax = 0x600D;
        GuestReturnCdecl(c);
    };
    X86Context ctx = ThreadContext(0);
    SetWord(kCurrentWorldWord, kWorld);
    uint32_t entry = Call(&GuardNullCurrentWorld, ctx, {1, 2});
    EXPECT_EQ(seenEcx, kWorld);
    EXPECT_EQ(ctx.eax, 0x600Du);
    EXPECT_EQ(ctx.esp, entry + 4);

    SetWord(kCurrentWorldWord, 0);
    const std::string log = CaptureLog([&] { entry = Call(&GuardNullCurrentWorld, ctx, {1, 2}); });
    EXPECT_EQ(log, "[sub_2D4A90] sub_2D4A90: globalCurWorld was null, aborting function for safety.\n\n");
    EXPECT_EQ(ctx.eax, 0u);
    EXPECT_EQ(ctx.esp, entry + 4); // the callers remove their arguments
}

TEST_F(ThreadSafety, TheFrustumWarningTellsANonPointerAndRunsTheTestAnyway) {
    X86Context ctx = ThreadContext(0);
    for (uint32_t first : {0u, 0xFFFFu, 0x10000u}) {
        ResetStandIns();
        uint32_t entry = 0;
        const std::string log = CaptureLog([&] { entry = Call(&WarnBadFrustumSphere, ctx, {first, 7}); });
        EXPECT_EQ(log, first <= 0xFFFF ? "[*] RwCameraFrustumTestSphere it's over..\n" : "") << first;
        EXPECT_EQ(StandInCallCount(0x002DD080), 1u);
        EXPECT_EQ(LastStandInCall(0x002DD080)->args[1], 7u);
        EXPECT_EQ(ctx.esp, entry + 4);
    }
}

// The field +0x28 of the object at 0x544F40 comes back after the routine
// unless it already held the call's ecx.
TEST_F(ThreadSafety, TheFieldKeptAroundTheRoutine) {
    constexpr uint32_t kHolder = kScratch + 0x9000;
    ScriptStandIn(0x00059AE0, [](X86Context& c, uint8_t*) {
        SetWord(kHolder + 0x28, 0x1234);
        return c.eax;
    });
    X86Context ctx = ThreadContext(0);
    struct Case {
        uint32_t holder, field, ecx, after;
    } cases[] = {{kHolder, 0x99, 0x500, 0x99}, {kHolder, 0x500, 0x500, 0x1234}, {0, 0x99, 0x500, 0x1234}};
    for (const Case& c : cases) {
        SetWord(kPreservedFieldObjectWord, c.holder);
        SetWord(kHolder + 0x28, c.field);
        const uint32_t entry = Call(&PreserveFieldAroundCall, ctx, {}, c.ecx);
        EXPECT_EQ(Word(kHolder + 0x28), c.after) << c.holder << " " << c.field;
        EXPECT_EQ(ctx.esp, entry + 4);
    }
}

TEST_F(ThreadSafety, TheForwardersRunTheirGameRoutine) {
    X86Context ctx = ThreadContext(0);
    uint32_t entry = Call(&ForwardGuestCall, ctx, {});
    EXPECT_EQ(ctx.esp, entry + 4);
    entry = Call(&RunWithUpdateThreadMark, ctx, {});
    EXPECT_EQ(ctx.esp, entry + 4);
    EXPECT_EQ(StandInCallCount(0x002D8470), 1u);
    EXPECT_EQ(StandInCallCount(0x00059BB0), 1u);
}

} // namespace
