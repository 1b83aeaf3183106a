// The kernel exports through their guest entries at the import slots:
// arguments from the guest stack, results in eax, the stack as stdcall
// leaves it.
#include <gtest/gtest.h>

#include <chrono>

#include "kernel/kernel_delay.h"
#include "kernel/kernel_event.h"
#include "kernel_call_fixture.h"
#include "os/os.h"

namespace {

constexpr uint32_t kHandleOut = 0x00700200;
constexpr uint32_t kTimeout = 0x00700208; // i64
constexpr uint32_t kHeaderAddress = 0x00700220;

// A kernel object that is never signalled, as files and directory searches.
class NeverSignalled : public KernelObject {
public:
    explicit NeverSignalled(bool* destroyed) : destroyed(destroyed) {}
    ~NeverSignalled() override { *destroyed = true; }
    uint32_t Wait(uint32_t timeoutMs) override { return TimeoutWait(timeoutMs); }
    bool* destroyed;
};

class ExportTest : public KernelCallTest {
protected:
    // Calls `entry` with `args` on the guest stack, eax seeded so that an
    // entry that leaves it shows; checks the stdcall clean-up.
    uint32_t Call(GuestFunction* entry, std::initializer_list<uint32_t> args) {
        ctx.eax = 0xA5A5A5A5;
        return CallStdcall(entry, args);
    }
    uint32_t CreateEvent(uint32_t type, uint32_t initialState) {
        EXPECT_EQ(Call(tw_guest_fn_0x00429B38, {kHandleOut, 0, type, initialState}), kStatusSuccess);
        return GuestLoad<uint32_t>(base, kHandleOut);
    }
    uint32_t WaitEx(uint32_t handle, int64_t timeout) {
        GuestStore<int64_t>(base, kTimeout, timeout);
        return Call(tw_guest_fn_0x00429B44, {handle, 0, 0, kTimeout});
    }
};

} // namespace

TEST_F(ExportTest, CreateSetWaitAndCloseAnEventByHandle) {
    uint64_t before = GuestHeap::PhysicalAllocatedBytes();
    uint32_t handle = CreateEvent(1, 0x0100); // synchronisation; only the low byte of the state counts
    ASSERT_NE(handle, 0u);
    auto* event = GuestToHost<Event>(handle);
    EXPECT_EQ(event->manualReset, 0);
    EXPECT_EQ(event->signalled, 0);
    EXPECT_EQ(WaitEx(handle, -10'000), kStatusTimeout);                          // 1 ms
    EXPECT_EQ(Call(tw_guest_fn_0x00429B40, {handle, kTimeout}), kStatusSuccess); // NtSetEvent
    EXPECT_EQ(Call(tw_guest_fn_0x00429B78, {handle, 0, 0}), kStatusSuccess);     // no timeout pointer
    EXPECT_EQ(event->signalled, 0);
    // NtClose gives the block back.
    EXPECT_EQ(Call(tw_guest_fn_0x00429B1C, {handle}), kStatusSuccess);
    EXPECT_EQ(GuestHeap::PhysicalAllocatedBytes(), before);

    handle = CreateEvent(0, 1); // notification, signalled
    EXPECT_EQ(GuestToHost<Event>(handle)->manualReset, 1);
    EXPECT_EQ(WaitEx(handle, 0), kStatusSuccess);
    EXPECT_EQ(WaitEx(handle, -9'999), kStatusSuccess); // stays signalled
    EXPECT_EQ(Call(tw_guest_fn_0x00429B1C, {handle}), kStatusSuccess);
}

TEST_F(ExportTest, WaitsOnHandlesThatNameNoEvent) {
    EXPECT_EQ(WaitEx(0, -10'000), kStatusTimeout);
    EXPECT_EQ(Call(tw_guest_fn_0x00429B78, {0, 0, 0}), kStatusTimeout); // handle 0, no limit
    EXPECT_EQ(WaitEx(kInvalidHandleValue, 0), kStatusInvalidHandle);
    EXPECT_EQ(WaitEx(kCurrentThreadHandle, 0), kStatusInvalidHandle);
    // Any kernel object can be waited on; one that is never signalled times
    // out at once even without a limit.
    bool destroyed = false;
    auto* object = NewKernelObject<NeverSignalled>(&destroyed);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(tw_guest_fn_0x00429B78, {KernelObjectHandle(object), 0, 0}), kStatusTimeout);
    EXPECT_LT(MsSince(start), 1000.0);
    // NtSetEvent refuses it instead of writing into it.
    EXPECT_EQ(Call(tw_guest_fn_0x00429B40, {KernelObjectHandle(object), 0}), kStatusInvalidHandle);
    EXPECT_EQ(Call(tw_guest_fn_0x00429B40, {0, 0}), kStatusInvalidHandle);
    EXPECT_EQ(Call(tw_guest_fn_0x00429B1C, {KernelObjectHandle(object)}), kStatusSuccess);
    EXPECT_TRUE(destroyed);
}

TEST_F(ExportTest, CloseOfHandlesThatAreNotObjects) {
    std::string log = CaptureLog([&] { EXPECT_EQ(Call(tw_guest_fn_0x00429B1C, {0}), kStatusSuccess); });
    EXPECT_EQ(log, "[NtClose] No handle detected for this thread, aborting deleting handle.\n");
    log = CaptureLog([&] {
        EXPECT_EQ(Call(tw_guest_fn_0x00429B1C, {kInvalidHandleValue}), 0xFFFFFFFFu);
        EXPECT_EQ(Call(tw_guest_fn_0x00429B1C, {kCurrentThreadHandle}), kStatusSuccess);
    });
    EXPECT_EQ(log, "");
}

TEST_F(ExportTest, KeEntriesBindTheGamesHeader) {
    _XDISPATCHER_HEADER* header = FreshDispatcherHeader(kHeaderAddress, kNotificationEvent);
    EXPECT_EQ(Call(tw_guest_fn_0x00429BF8, {kHeaderAddress, 1, 1}), 1u); // __imp__KeSetEvent
    EXPECT_EQ(header->waitListFlink, kDispatcherBoundMarker);
    GuestStore<int64_t>(base, kTimeout, -10'000);
    EXPECT_EQ(Call(tw_guest_fn_0x00429BFC, {kHeaderAddress, 0, 0, 0, kTimeout}), kStatusSuccess);
    EXPECT_EQ(Call(tw_guest_fn_0x00429BFC, {kHeaderAddress, 0, 0, 0, 0}), kStatusSuccess); // stays set
}

TEST_F(ExportTest, DelaysStallsAndYields) {
    // Alertable: the user-APC status at once, whatever the interval.
    GuestStore<int64_t>(base, kTimeout, -10'000LL * 10'000); // 10 s
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(tw_guest_fn_0x00429B48, {1, 0xFFFFFF01, kTimeout}), kStatusUserApc);
    EXPECT_LT(MsSince(start), 1000.0);
    // Not alertable (only the low byte counts): sleeps the interval.
    GuestStore<int64_t>(base, kTimeout, -20 * 10'000);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(tw_guest_fn_0x00429B48, {1, 0xFFFFFF00, kTimeout}), kStatusSuccess);
    EXPECT_GE(MsSince(start), 20.0);
    // An absolute time a little ahead is waited for, not taken as endless.
    GuestStore<int64_t>(base, kTimeout, os::SystemTime100ns() + 15 * 10'000);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(tw_guest_fn_0x00429B48, {1, 0, kTimeout}), kStatusSuccess);
    EXPECT_LT(MsSince(start), 1000.0);

    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(tw_guest_fn_0x00429C48, {3000}), 0xA5A5A5A5u); // 3000 us; eax unchanged
    EXPECT_GE(MsSince(start), 3.0);
    int64_t negative = -5;
    KeStallExecutionProcessor(negative); // nothing to wait for

    EXPECT_EQ(Call(tw_guest_fn_0x00429B6C, {}), 0xA5A5A5A5u); // NtYieldExecution
}
