// The heap locks' critical section: recursion, try, one wake for a sleeping
// waiter, and exclusion with no lost wake while threads keep contending and
// sleeping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "os/os.h"
#include "runtime/host_critical_section.h"
#include "support/eventually.h"

namespace {

// Holds the section for about `us` microseconds without sleeping, so that
// threads waiting for it use up their spin and go to sleep.
void HoldFor(int us) {
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    while (std::chrono::steady_clock::now() < until) {}
}

constinit HostCriticalSection gStatic; // usable without a constructor having run

} // namespace

TEST(HostCriticalSection, EnterTwiceNeedsTwoLeavesAndTheSleeperIsWokenOnce) {
    HostCriticalSection section;
    section.lock();
    section.lock();
    EXPECT_EQ(section.OwnerThread(), os::CurrentThreadId());
    EXPECT_EQ(section.RecursionCount(), 2u);

    std::atomic<bool> entered {false};
    std::thread waiter([&] {
        section.lock();
        entered = true;
        section.unlock();
    });
    ASSERT_TRUE(Eventually([&] { return section.Sleepers() == 1; })) << "the waiter never went to sleep";
    Settle();
    EXPECT_FALSE(entered);

    section.unlock();
    Settle();
    EXPECT_FALSE(entered) << "the first of two leaves let the waiter in";
    EXPECT_EQ(section.WakesIssued(), 0u) << "the first leave woke someone";
    EXPECT_EQ(section.OwnerThread(), os::CurrentThreadId());

    section.unlock();
    ASSERT_TRUE(Eventually([&] { return entered.load(); }));
    waiter.join();
    EXPECT_EQ(section.WakesIssued(), 1u);
    EXPECT_EQ(section.OwnerThread(), 0u);
    EXPECT_EQ(section.Sleepers(), 0u);
}

TEST(HostCriticalSection, TryEntersWhenFreeOrOwnAndNeverWaits) {
    HostCriticalSection section;
    ASSERT_TRUE(section.try_lock());
    EXPECT_TRUE(section.try_lock()); // recursion
    EXPECT_EQ(section.RecursionCount(), 2u);
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = section.try_lock(); }).join();
    EXPECT_FALSE(otherGotIt);
    section.unlock();
    section.unlock();
    std::thread([&] {
        otherGotIt = section.try_lock();
        if (otherGotIt) section.unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
    EXPECT_EQ(section.OwnerThread(), 0u);
}

TEST(HostCriticalSection, WorksWithStandardGuardsAndBeforeConstructors) {
    {
        std::lock_guard guard(gStatic);
        std::unique_lock nested(gStatic);
        EXPECT_EQ(gStatic.RecursionCount(), 2u);
    }
    EXPECT_EQ(gStatic.OwnerThread(), 0u);
}

// Threads enter (sometimes twice) and leave in a loop; now and then one holds
// the section longer than any spin, so the others sleep and are woken. A
// lost wake leaves a thread asleep for good: the watchdog then fails the
// test instead of letting it hang.
TEST(HostCriticalSection, ContendedThreadsExcludeEachOtherAndNoWakeIsLost) {
    constexpr int kThreads = 6, kRounds = 20000;
    HostCriticalSection section;
    uint64_t counter = 0; // guarded by the section only
    std::atomic<int> finished {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                section.lock();
                const bool nested = (i + t) % 5 == 0;
                if (nested) section.lock();
                counter = counter + 1;
                if ((i + t) % 997 == 0) HoldFor(200);
                if (nested) section.unlock();
                section.unlock();
            }
            ++finished;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (finished < kThreads) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "threads still waiting after 120 s: a wake was lost (sleepers " << section.Sleepers()
                          << ")";
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, uint64_t(kThreads) * kRounds);
    EXPECT_EQ(section.OwnerThread(), 0u);
    EXPECT_EQ(section.Sleepers(), 0u);
    EXPECT_GT(section.WakesIssued(), 0u) << "no thread ever slept: the sleeping path went untested";
}
