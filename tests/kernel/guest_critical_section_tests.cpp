// Guest critical sections: initialisation, recursion, contention, the owner
// identity and the guest entries.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "kernel/guest_critical_section.h"
#include "kernel_call_fixture.h"
#include "runtime/guest_call.h"

namespace {

// Checks guest critical sections through their owner word and recursion count as threads enter and
// leave them: first by direct calls, then through the guest entries, then on a section in host
// memory. The caller passes its identity as a plain number, and entering again under the same
// number nests instead of blocking. So the tests can play several threads with made-up addresses,
// as long as each thread uses a number of its own.
constexpr uint32_t kSectionAddress = 0x00700100; // a record in guest data
constexpr uint32_t kOwnerA = 0x01800000;         // thread-block addresses
constexpr uint32_t kOwnerB = 0x01810000;

// The owner word, read as other threads read it while they contend.
uint32_t OwnerOf(GuestCriticalSection* section) {
    return std::atomic_ref<uint32_t>(section->owningThread).load();
}

class CriticalSectionTest : public KernelCallTest {
protected:
    void SetUp() override {
        KernelCallTest::SetUp();
        section = GuestToHost<GuestCriticalSection>(base, kSectionAddress);
        // The fill makes sure that the -1 and the zeros tested later come from the initialisation,
        // and shows which header bytes it leaves alone.
        std::memset(section, 0xEE, sizeof *section);
        InitializeGuestCriticalSection(section);
    }
    GuestCriticalSection* section = nullptr;
};

} // namespace

TEST_F(CriticalSectionTest, InitialisationLeavesItFree) {
    EXPECT_EQ(section->header[0], 0xEE); // only byte 1 of the header is written
    EXPECT_EQ(section->header[1], 0);
    EXPECT_EQ(section->header[2], 0xEE);
    EXPECT_EQ(section->lockCount, -1);
    EXPECT_EQ(section->recursionCount, 0);
    EXPECT_EQ(section->owningThread, 0u);
}

TEST_F(CriticalSectionTest, RecursionNeedsAsManyLeavesAndTheSecondLeaveWakesTheWaiter) {
    EnterGuestCriticalSection(section, kOwnerA);
    EnterGuestCriticalSection(section, kOwnerA);
    EXPECT_EQ(section->recursionCount, 2);
    EXPECT_EQ(section->owningThread, kOwnerA);
    EXPECT_EQ(section->lockCount, -1); // never used

    std::atomic<bool> entered {false};
    std::thread other([&] {
        EnterGuestCriticalSection(section, kOwnerB);
        entered = true;
        LeaveGuestCriticalSection(section);
    });
    // A thread that has not reached its enter yet would also leave the flag false, so it gets time
    // first.
    Settle();
    EXPECT_FALSE(entered);
    // Takes the recursion count from 2 to 1; the owner stays until the count reaches 0.
    LeaveGuestCriticalSection(section);
    Settle();
    EXPECT_FALSE(entered) << "the first of two leaves let the other thread in";
    EXPECT_EQ(OwnerOf(section), kOwnerA);
    LeaveGuestCriticalSection(section);
    ASSERT_TRUE(Eventually([&] { return entered.load(); }));
    // The flag is set before the other thread leaves, so the section is known to be free only
    // after the join.
    other.join();
    EXPECT_EQ(section->owningThread, 0u);
    EXPECT_EQ(section->recursionCount, 0);
}

TEST_F(CriticalSectionTest, ContendedSectionsExcludeEachOther) {
    constexpr int kThreads = 8, kRounds = 5000;
    uint64_t counter = 0; // guarded by the section only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Identities lie 0x1000 apart, from 0x01800000 to 0x01807000; two threads sharing one
            // would count as nesting and both get in.
            uint32_t me = kOwnerA + 0x1000 * uint32_t(t);
            for (int i = 0; i < kRounds; ++i) {
                EnterGuestCriticalSection(section, me);
                if (i % 7 == 0) EnterGuestCriticalSection(section, me); // nested now and then
                // A plain read and write: two threads inside at once could lose an increment and
                // end below 8 * 5000 = 40000.
                counter = counter + 1;
                if (i % 7 == 0) LeaveGuestCriticalSection(section);
                LeaveGuestCriticalSection(section);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, uint64_t(kThreads) * kRounds);
    EXPECT_EQ(section->owningThread, 0u);
    EXPECT_EQ(section->lockCount, -1);
}

TEST_F(CriticalSectionTest, IdentityIsTheThreadBlockOrAStandInNoBlockCanHave) {
    X86Context withBlock = MakeFreshContext();
    withBlock.fsBase = kOwnerA;
    EXPECT_EQ(GuestThreadIdentity(withBlock), kOwnerA);

    std::set<uint32_t> seen;
    std::mutex m;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            X86Context none = MakeFreshContext();
            // For a fresh context the identity comes from the GPU aperture range and differs per
            // thread.
            uint32_t id = GuestThreadIdentity(none);
            EXPECT_EQ(id, GuestThreadIdentity(none)); // stable on its thread
            std::lock_guard lock(m);
            seen.insert(id);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(seen.size(), 4u);
    for (uint32_t id : seen) {
        EXPECT_GE(id, kGuestGpuApertureBegin);
        EXPECT_LT(id, kGuestGpuApertureEnd);
    }
}

TEST_F(CriticalSectionTest, GuestEntriesUseTheCallersThreadBlock) {
    std::memset(section, 0x77, sizeof *section);
    auto call = [&](GuestFunction* entry, uint32_t fs) {
        ctx.fsBase = fs;
        // The entries have to leave eax alone, so this marker must come back from the call.
        ctx.eax = 0x12345678;
        EXPECT_EQ(CallStdcall(entry, {kSectionAddress}), 0x12345678u); // eax unchanged
    };
    // This entry initialises the section; 0x00429AE4 enters it and 0x00429AE0 leaves it, as the
    // checks after the calls show.
    call(tw_guest_fn_0x00429AF4, kOwnerA);
    EXPECT_EQ(section->lockCount, -1);
    EXPECT_EQ(section->owningThread, 0u);
    EXPECT_EQ(section->header[0], 0x77);
    call(tw_guest_fn_0x00429AE4, kOwnerA);
    call(tw_guest_fn_0x00429AE4, kOwnerA);
    EXPECT_EQ(section->owningThread, kOwnerA);
    EXPECT_EQ(section->recursionCount, 2);
    call(tw_guest_fn_0x00429AE0, kOwnerA);
    call(tw_guest_fn_0x00429AE0, kOwnerA);
    EXPECT_EQ(section->owningThread, 0u);
    EXPECT_EQ(section->recursionCount, 0);
}

TEST(CriticalSectionInHostMemory, WorksTheSame) {
    static GuestCriticalSection hostSection; // like the patches' own sections
    InitializeGuestCriticalSection(&hostSection);
    EnterGuestCriticalSection(&hostSection, kOwnerA);
    std::atomic<bool> entered {false};
    std::thread other([&] {
        EnterGuestCriticalSection(&hostSection, kOwnerB);
        entered = true;
        LeaveGuestCriticalSection(&hostSection);
    });
    Settle();
    EXPECT_FALSE(entered);
    LeaveGuestCriticalSection(&hostSection);
    // Returns only once the other thread has entered and left, so the flag needs no further
    // waiting; a leave that failed to wake it would hang the test here.
    other.join();
    EXPECT_TRUE(entered);
}
