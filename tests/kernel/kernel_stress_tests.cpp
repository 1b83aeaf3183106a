// Stress runs of the kernel objects from many threads; they are also what the
// ThreadSanitizer build runs (TW_SANITIZE=tsan). Each checks a count that a
// lost wake, a doubled release or a broken exclusion would change.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/guest_critical_section.h"
#include "kernel/kernel_event.h"
#include "kernel_test_support.h"

namespace {

constexpr uint32_t kRecords = 0x00710000; // game records in guest data

} // namespace

class KernelStress : public KernelTest {};

TEST_F(KernelStress, PingPongThroughAutoResetEventsLosesNoSignal) {
    constexpr int kRounds = 20'000;
    Event* ping = NewKernelObject<Event>(false, false);
    Event* pong = NewKernelObject<Event>(false, false);
    int ball = 0; // handed back and forth; the events order every access
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_EQ(ping->Wait(kWaitInfinite), kStatusSuccess);
            ball += 1;
            pong->Set();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ping->Set();
        ASSERT_EQ(pong->Wait(kWaitInfinite), kStatusSuccess);
        ball += 1;
    }
    other.join();
    EXPECT_EQ(ball, 2 * kRounds);
    DeleteKernelObject(ping);
    DeleteKernelObject(pong);
}

TEST_F(KernelStress, ProducersAndConsumersOnABoundHeaderAndASection) {
    // Producers set a synchronisation event in a game record under a
    // critical section that guards a queue count; consumers wait on the
    // record and take one item per release.
    constexpr int kProducers = 3, kConsumers = 3, kItems = 3000;
    _XDISPATCHER_HEADER* header = FreshDispatcherHeader(kRecords, kSynchronizationEvent);
    auto* section = GuestToHost<GuestCriticalSection>(base, kRecords + 0x40);
    InitializeGuestCriticalSection(section);
    int queued = 0; // guarded by the section
    std::atomic<int> taken {0};
    std::atomic<bool> producing {true};

    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&, c] {
            const uint32_t me = 0x02000000 + 0x1000 * uint32_t(c);
            int64_t timeout = -10 * 10'000; // 10 ms, so the end is seen
            for (;;) {
                uint32_t status = KeWaitForSingleObject(header, 0, 0, 0, &timeout);
                EnterGuestCriticalSection(section, me);
                int got = queued;
                queued = 0;
                LeaveGuestCriticalSection(section);
                taken += got;
                if (status == kStatusTimeout && got == 0 && !producing) return;
            }
        });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            const uint32_t me = 0x03000000 + 0x1000 * uint32_t(p);
            for (int i = 0; i < kItems; ++i) {
                EnterGuestCriticalSection(section, me);
                queued += 1;
                LeaveGuestCriticalSection(section);
                KeSetEvent(header, 0, 0);
            }
        });
    for (auto& t : producers) t.join();
    producing = false;
    KeSetEvent(header, 0, 0);
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken, kProducers * kItems);
    EXPECT_EQ(section->owningThread, 0u);
}

TEST_F(KernelStress, ManualResetWaitersAllSeeOneSet) {
    constexpr int kRounds = 200, kWaiters = 4;
    for (int round = 0; round < kRounds; ++round) {
        Event* event = NewKernelObject<Event>(true, false);
        std::atomic<int> released {0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kWaiters; ++i)
            threads.emplace_back([&] {
                if (event->Wait(kWaitInfinite) == kStatusSuccess) ++released;
            });
        event->Set();
        for (auto& t : threads) t.join();
        ASSERT_EQ(released, kWaiters) << round;
        DeleteKernelObject(event);
    }
}
