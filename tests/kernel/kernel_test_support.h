// What the kernel-object tests share: guest memory with the heaps, a bounded
// wait for a condition another thread makes true, the game's fresh dispatcher
// headers, and the guest entries as the build lists them at their import
// slots; and the log capture every kernel test checks log lines with.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "kernel/kernel_event.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_test_fixture.h"
#include "support/eventually.h"
#include "support/log_capture.h"

// Guest memory (once per process) and the heaps the kernel objects live in.
class KernelTest : public GuestMemoryTest {
protected:
    static void SetUpTestSuite() {
        GuestMemoryTest::SetUpTestSuite();
        GuestHeap::Init();
    }
};

inline double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A game record's dispatcher header at guest `at`, laid out as the game
// initialises one: `type`, size 4, `signalState`, and an empty wait list (both
// links pointing at the list head).
inline _XDISPATCHER_HEADER* FreshDispatcherHeader(uint32_t at, uint8_t type, int32_t signalState = 0) {
    auto* header = GuestToHost<_XDISPATCHER_HEADER>(at);
    std::memset(header, 0, sizeof *header);
    header->type = type;
    header->size = 4;
    header->signalState = signalState;
    header->waitListFlink = header->waitListBlink = at + 8;
    return header;
}

// The entries the build lists at the kernel import slots.
#define TW_KERNEL_ENTRY(address) extern "C" void tw_guest_fn_##address(X86Context& ctx, uint8_t* base)
TW_KERNEL_ENTRY(0x00429AE0); // RtlLeaveCriticalSection
TW_KERNEL_ENTRY(0x00429AE4); // RtlEnterCriticalSection
TW_KERNEL_ENTRY(0x00429AF4); // RtlInitializeCriticalSection
TW_KERNEL_ENTRY(0x00429B1C); // NtClose
TW_KERNEL_ENTRY(0x00429B38); // NtCreateEvent
TW_KERNEL_ENTRY(0x00429B40); // NtSetEvent
TW_KERNEL_ENTRY(0x00429B44); // NtWaitForSingleObjectEx
TW_KERNEL_ENTRY(0x00429B48); // KeDelayExecutionThread
TW_KERNEL_ENTRY(0x00429B6C); // NtYieldExecution
TW_KERNEL_ENTRY(0x00429B78); // NtWaitForSingleObject
TW_KERNEL_ENTRY(0x00429BF8); // __imp__KeSetEvent
TW_KERNEL_ENTRY(0x00429BFC); // __imp__KeWaitForSingleObject
TW_KERNEL_ENTRY(0x00429C48); // __imp__KeStallExecutionProcessor
#undef TW_KERNEL_ENTRY
