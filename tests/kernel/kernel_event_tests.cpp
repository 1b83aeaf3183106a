// Events: their layout, waits with every kind of timeout from several
// threads, and the binding of the game's dispatcher headers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "kernel/kernel_event.h"
#include "kernel_test_support.h"

namespace {

// Tests the kernel Event directly and through the dispatcher headers that bind to one on first
// use. Events made with NewEvent are freed in TearDown, while those created by binding a header
// are not on that list. Waiters blocks several threads on one event and counts their outcomes in
// atomics; a test polls these with Eventually, then checks them again after Settle, so that a
// release too many has time to show. Tests that use a header write a fresh one first, because the
// guest address is reused and an old binding would otherwise be found there.
constexpr uint32_t kHeaderAddress = 0x00700000; // a game record in guest data

class EventTest : public KernelTest {
protected:
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; the event
    // goes on the list that TearDown frees.
    Event* NewEvent(bool manual, bool signalled) {
        Event* event = NewKernelObject<Event>(manual, signalled);
        EXPECT_NE(event, nullptr);
        events.push_back(event);
        return event;
    }
    // No waiter may still be running here. The Waiters objects are locals of the test bodies, so
    // their destructors have joined the threads before the events are freed.
    void TearDown() override {
        for (Event* e : events) DeleteKernelObject(e);
    }
    std::vector<Event*> events;
};

// Threads that each wait once on `event` and count their release.
struct Waiters {
    // Each thread copies the event pointer and the timeout but reaches the counters through
    // `this`, so the object must stay where it was built. `started` is raised before Wait, so it
    // shows that a thread is running, not that it is already blocked.
    Waiters(Event* event, int count, uint32_t timeoutMs = kWaitInfinite) {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([=, this] {
                ++started;
                if (event->Wait(timeoutMs) == kStatusSuccess) ++released;
                else ++timedOut;
            });
    }
    // Joins before the counters go away. With an infinite timeout this returns only once every
    // thread has been released, so a test must set an auto-reset event often enough: four waiters
    // need four signals.
    ~Waiters() {
        for (auto& t : threads) t.join();
    }
    std::atomic<int> started {0}, released {0}, timedOut {0};
    std::vector<std::thread> threads;
};

} // namespace

TEST_F(EventTest, LayoutInItsPhysicalHeapBlock) {
    Event* event = NewEvent(true, false);
    auto* bytes = reinterpret_cast<uint8_t*>(event);
    EXPECT_EQ(bytes + kEventManualResetOffset, &event->manualReset);
    EXPECT_EQ(bytes + kEventSignalledOffset, reinterpret_cast<uint8_t*>(&event->signalled));
    // Created as manual reset and unsignalled, hence 1 and 0 in the two neighbouring bytes.
    EXPECT_EQ(bytes[8], 1);
    EXPECT_EQ(bytes[9], 0);
    // A 32-byte block: the header's size word is 48, then the block's address.
    EXPECT_EQ(*reinterpret_cast<uint64_t*>(bytes - 16), 48u);
    EXPECT_EQ(*reinterpret_cast<uint64_t*>(bytes - 8), reinterpret_cast<uint64_t>(bytes - 16));
    EXPECT_GE(KernelObjectHandle(event), kGuestPhysicalHeapBegin);
    // Set by the game's inline code: one exchange on the byte.
    __atomic_exchange_n(bytes + 9, uint8_t(1), __ATOMIC_SEQ_CST);
    // The raw byte exchange wakes nobody, but a wait that begins afterwards reads the byte and
    // succeeds without blocking.
    EXPECT_EQ(event->Wait(0), kStatusSuccess);
}

TEST_F(EventTest, WaitersReleasedPerSet) {
    struct Case {
        const char* name;
        bool manual;
        int waiters;
        int setsBeforeWaiting;
        int releasedBeforeSets;
        // Running totals, not the number released by each single set. In the second case two early
        // sets leave one signal, which lets one of two waiters through; the later set brings the
        // total to 2.
        std::vector<int> releasedAfterEachSet;
    } cases[] = {
        {"auto reset: one waiter per set", false, 4, 0, 0, {1, 2, 3, 4}},
        {"auto reset set twice before any wait", false, 2, 2, 1, {2}},
        {"manual reset: every waiter", true, 6, 0, 0, {6}},
        {"manual reset already set", true, 3, 1, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Event* event = NewEvent(c.manual, false);
        for (int i = 0; i < c.setsBeforeWaiting; ++i) event->Set();
        Waiters waiters(event, c.waiters);
        // Waits for at least the expected count; the exact comparison after Settle then catches
        // any surplus release.
        ASSERT_TRUE(
            Eventually([&] { return waiters.started == c.waiters && waiters.released >= c.releasedBeforeSets; }));
        Settle();
        EXPECT_EQ(waiters.released, c.releasedBeforeSets);
        for (int released : c.releasedAfterEachSet) {
            event->Set();
            ASSERT_TRUE(Eventually([&] { return waiters.released >= released; }));
            Settle();
            EXPECT_EQ(waiters.released, released) << "a set released the wrong number of waiters";
        }
        // In the auto-reset cases each signal has been taken by a waiter, so none is left over; a
        // manual-reset event stays signalled.
        EXPECT_EQ(event->signalled, c.manual ? 1 : 0);
    }
}

TEST_F(EventTest, ManualResetStaysSignalledAfterAnyNumberOfWaits) {
    Event* event = NewEvent(true, false);
    event->Set();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(event->Wait(kWaitInfinite), kStatusSuccess);
    EXPECT_EQ(event->Wait(0), kStatusSuccess);
    EXPECT_EQ(event->Wait(20), kStatusSuccess);
    EXPECT_EQ(event->signalled, 1);
}

TEST_F(EventTest, ZeroTimeoutIsATest) {
    struct Case {
        bool manual, signalled;
        uint32_t first, second;
    } cases[] = {
        {false, false, kStatusTimeout, kStatusTimeout},
        {false, true, kStatusSuccess, kStatusTimeout}, // the test takes the signal
        {true, false, kStatusTimeout, kStatusTimeout},
        {true, true, kStatusSuccess, kStatusSuccess},
    };
    // The second wait tells the kinds apart: a successful test on an auto-reset event uses up the
    // signal, so it reads success and then timeout.
    for (const Case& c : cases) {
        Event* event = NewEvent(c.manual, c.signalled);
        EXPECT_EQ(event->Wait(0), c.first) << c.manual << c.signalled;
        EXPECT_EQ(event->Wait(0), c.second) << c.manual << c.signalled;
    }
}

TEST_F(EventTest, FiniteTimeoutsExpireWithTimeoutStatus) {
    for (bool manual : {false, true}) {
        Event* event = NewEvent(manual, false);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(event->Wait(30), kStatusTimeout) << manual;
        double waited = MsSince(start);
        // A wait may not end early; the upper limit is loose to allow for a busy machine.
        EXPECT_GE(waited, 30.0) << manual;
        EXPECT_LT(waited, 2000.0) << manual;
        // Several waiters time out together; none is released.
        Waiters waiters(event, 3, 25);
        ASSERT_TRUE(Eventually([&] { return waiters.timedOut == 3; }));
        EXPECT_EQ(waiters.released, 0);
    }
}

TEST_F(EventTest, ASetDuringAFiniteWaitReleasesIt) {
    for (bool manual : {false, true}) {
        Event* event = NewEvent(manual, false);
        std::atomic<uint32_t> status {0xFFFFFFFF};
        auto start = std::chrono::steady_clock::now();
        // The 5000 ms timeout lies well above the 2000 ms limit checked below, so a wait that
        // merely expired could not pass.
        std::thread waiter([&] { status = event->Wait(5000); });
        Settle();
        event->Set();
        waiter.join();
        EXPECT_EQ(status, kStatusSuccess) << manual;
        EXPECT_LT(MsSince(start), 2000.0) << manual;
        EXPECT_EQ(event->signalled, manual ? 1 : 0);
    }
}

TEST_F(EventTest, KeSetEventBindsAFreshHeaderAndLeavesItSignalled) {
    _XDISPATCHER_HEADER* header = FreshDispatcherHeader(kHeaderAddress, kSynchronizationEvent, 0);
    EXPECT_EQ(KeSetEvent(header, 1, 0), 1u);
    EXPECT_EQ(header->waitListFlink, kDispatcherBoundMarker);
    EXPECT_EQ(std::memcmp(&header->waitListFlink, "XOBX", 4), 0); // the bytes 58 4F 42 58
    // Once bound, the header's second list word holds the guest address of the Event, and the
    // first holds the marker.
    auto* event = GuestToHost<Event>(header->waitListBlink);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->manualReset, 0);
    EXPECT_EQ(event->signalled, 1);
    // The other fields stay; the signal state is not kept in step.
    EXPECT_EQ(header->type, kSynchronizationEvent);
    EXPECT_EQ(header->size, 4);
    EXPECT_EQ(header->signalState, 0);
    // A later wait returns at once and takes the signal.
    EXPECT_EQ(KeWaitForSingleObject(header, 0, 0, 0, nullptr), kStatusSuccess);
    EXPECT_EQ(event->signalled, 0);
    // A pointer to a zero timeout asks for a test without blocking, whereas a null pointer asks
    // for an endless wait.
    int64_t test = 0;
    EXPECT_EQ(KeWaitForSingleObject(header, 0, 0, 0, &test), kStatusTimeout);
    EXPECT_EQ(BindDispatcherHeader(header), event); // bound once
}

TEST_F(EventTest, BindingTakesTheKindAndStateFromTheHeader) {
    struct Case {
        uint8_t type;
        int32_t signalState;
        uint8_t manualReset, signalled;
    } cases[] = {{kNotificationEvent, 0, 1, 0}, {kNotificationEvent, 1, 1, 1}, {kSynchronizationEvent, -5, 0, 1}};
    for (const Case& c : cases) {
        Event* event = BindDispatcherHeader(FreshDispatcherHeader(kHeaderAddress, c.type, c.signalState));
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->manualReset, c.manualReset) << int(c.type);
        EXPECT_EQ(event->signalled, c.signalled) << int(c.type);
    }
}

TEST_F(EventTest, ReinitialisedHeaderBindsANewEventAndTheOldOneStays) {
    _XDISPATCHER_HEADER* header = FreshDispatcherHeader(kHeaderAddress, kNotificationEvent, 1);
    Event* first = BindDispatcherHeader(header);
    // Taken after the first binding, so the growth checked at the end comes from the second event
    // while the first still holds its memory.
    uint64_t inUse = GuestHeap::PhysicalAllocatedBytes();
    header = FreshDispatcherHeader(kHeaderAddress, kNotificationEvent, 0); // the game initialises the record again
    Event* second = BindDispatcherHeader(header);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->signalled, 0);
    EXPECT_EQ(first->signalled, 1); // still allocated, never freed
    EXPECT_GT(GuestHeap::PhysicalAllocatedBytes(), inUse);
}

TEST_F(EventTest, WaitingOnAnObjectThatIsNotAnEventTimesOutWithoutBinding) {
    for (uint8_t type : {2, 4, 18}) { // semaphore, timer, thread records
        _XDISPATCHER_HEADER* header = FreshDispatcherHeader(kHeaderAddress, type, 0);
        auto start = std::chrono::steady_clock::now();
        // The null timeout would normally wait without end, yet these types must answer at once.
        EXPECT_EQ(KeWaitForSingleObject(header, 0, 0, 0, nullptr), kStatusTimeout);
        EXPECT_LT(MsSince(start), 1000.0);
        // An empty list head points at itself: the field's own guest address, 0x00700008, is still
        // there, so no marker was written.
        EXPECT_EQ(header->waitListFlink, kHeaderAddress + 8);
    }
}

TEST_F(EventTest, KeWaitForSingleObjectWaitsForASetFromAnotherThread) {
    _XDISPATCHER_HEADER* header = FreshDispatcherHeader(kHeaderAddress, kSynchronizationEvent, 0);
    std::atomic<bool> returned {false};
    std::atomic<uint32_t> status {0xFFFFFFFF};
    std::thread waiter([&] {
        status = KeWaitForSingleObject(header, 0, 0, 0, nullptr);
        returned = true;
    });
    Settle();
    EXPECT_FALSE(returned);
    KeSetEvent(header, 0, 0);
    waiter.join();
    EXPECT_EQ(status, kStatusSuccess);
    EXPECT_EQ(BindDispatcherHeader(header)->signalled, 0); // unsignalled again
}

TEST_F(EventTest, KeWaitForSingleObjectHonoursARelativeTimeout) {
    _XDISPATCHER_HEADER* header = FreshDispatcherHeader(kHeaderAddress, kNotificationEvent, 0);
    // Timeouts count units of 100 ns and a negative value is relative to now: -200,000 units are
    // 20 ms.
    int64_t timeout = -20 * 10'000; // 20 ms
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KeWaitForSingleObject(header, 0, 0, 0, &timeout), kStatusTimeout);
    EXPECT_GE(MsSince(start), 20.0);
}

TEST_F(EventTest, ConcurrentFirstUsesBindOneEvent) {
    for (int round = 0; round < 20; ++round) {
        // A fresh header each round makes the eight threads race for a first binding again.
        _XDISPATCHER_HEADER* header = FreshDispatcherHeader(kHeaderAddress + 0x100, kSynchronizationEvent);
        std::atomic<bool> go {false};
        std::vector<Event*> seen(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                // Spinning on the flag lets the threads begin together, which makes overlapping
                // bindings likelier. Each thread writes only its own element of `seen`, and the
                // join makes the results visible here.
                while (!go) {}
                seen[i] = BindDispatcherHeader(header);
            });
        go = true;
        for (auto& t : threads) t.join();
        EXPECT_EQ(std::set<Event*>(seen.begin(), seen.end()).size(), 1u) << round;
    }
}
