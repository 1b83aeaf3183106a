// The kernel exports' edge cases and failure paths, family by family (the
// table test walks every entry's ordinary behaviour).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "kernel/guest_file.h"
#include "kernel/kernel_exports_debug.h"
#include "kernel/kernel_exports_hal.h"
#include "kernel/kernel_exports_memory.h"
#include "kernel/kernel_exports_strings.h"
#include "kernel/kernel_exports_system.h"
#include "kernel/kernel_exports_threads.h"
#include "kernel_call_fixture.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_thread.h"
#include "runtime/ntstatus.h"

namespace {

// Drives the kernel exports with sizes that would wrap, buffers that are too short, null or
// unknown handles and repeated calls. Many go through Call or CallStdcall, which lay the argument
// words on the test stack, run the entry and return eax; some are called as plain host functions
// instead. Records, strings and out words sit at fixed offsets in scratch memory, and sentinel
// values there show what an export left alone. Failures that log run inside CaptureLog so their
// text can be compared. The thread tests must put CountingEntry in the guest lookup table before
// they start a guest thread.
class KernelExportsTest : public KernelCallTest {
protected:
    static constexpr uint32_t kOut = kScratch;
    static constexpr uint32_t kOut2 = kScratch + 0x40;
    static constexpr uint32_t kRecord = kScratch + 0x100;
    static constexpr uint32_t kRecord2 = kScratch + 0x140;
    static constexpr uint32_t kText = kScratch + 0x200;
    // The last of the scratch areas, so a long fill grows upward without reaching the records and
    // texts below it.
    static constexpr uint32_t kBuffer = kScratch + 0x400;
};

// ------------------------------------------------------------ settings

TEST_F(KernelExportsTest, NonVolatileSettings) {
    uint32_t type = 0, value = 0, length = 0;
    EXPECT_EQ(ExQueryNonVolatileSetting(0x1000, &type, &value, 4, &length), kStatusSuccess);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(value, 1033u);
    EXPECT_EQ(length, 4u);
    for (auto [index, expected] : {std::pair {0x9u, 0u}, {0x104u, 1u}, {0x2002u, 0u}}) {
        // A sentinel, because two of the expected answers are 0 and could not be told from a value
        // that was never written.
        value = 0xEEEE;
        EXPECT_EQ(ExQueryNonVolatileSetting(index, nullptr, &value, 8, nullptr), kStatusSuccess);
        EXPECT_EQ(value, expected);
    }

    // Too small a value, and an unknown index: logged, type written anyway.
    type = value = length = 0xEEEE;
    const std::string log = CaptureLog([&] {
        EXPECT_EQ(ExQueryNonVolatileSetting(0x1000, &type, &value, 2, &length), kStatusObjectNameNotFound);
        EXPECT_EQ(ExQueryNonVolatileSetting(0x7, &type, &value, 4, &length), kStatusObjectNameNotFound);
    });
    EXPECT_EQ(log,
              "[ExQueryNonVolatileSetting] Unhandled index 0x1000\n[ExQueryNonVolatileSetting] Unhandled index 0x7\n");
    // The type is written even for a refused query, while the value and length keep their
    // sentinels.
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(value, 0xEEEEu);
    EXPECT_EQ(length, 0xEEEEu);

    // 0x11 succeeds at once: only the type is written.
    type = 0;
    EXPECT_EQ(ExQueryNonVolatileSetting(0x11, &type, &value, 0, &length), kStatusSuccess);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(value, 0xEEEEu);
    EXPECT_EQ(length, 0xEEEEu);
}

// -------------------------------------------------------------- memory

TEST_F(KernelExportsTest, ContiguousAllocationsAlignAndMeasure) {
    uint32_t page = Call(MmAllocateContiguousMemory, {0});
    ASSERT_NE(page, 0u);
    EXPECT_EQ(page % 4096, 0u);
    // A request for 0 bytes still yields a real block, and its size is reported as 1.
    EXPECT_EQ(CallStdcall(MmQueryAllocationSize, {page}), 1u);

    // Pairs of requested and least resulting alignment: 8 is raised to 16, and 0 falls back to a
    // whole page of 4096.
    for (auto [requested, alignment] : {std::pair {8u, 16u}, {16u, 16u}, {0u, 4096u}, {0x10000u, 0x10000u}}) {
        uint32_t block = Call(MmAllocateContiguousMemoryEx, {50, 0, 0xFFFFFFFF, requested, 4});
        ASSERT_NE(block, 0u) << requested;
        EXPECT_EQ(block % alignment, 0u) << requested;
        // The size reported is the 50 bytes asked for, not a figure rounded up for alignment or
        // the header.
        EXPECT_EQ(Call(MmQueryAllocationSize, {block}), 50u);
        std::memset(base + block, 0xCC, 50); // the whole size is usable
        Call(MmFreeContiguousMemory, {block});
    }
    Call(MmFreeContiguousMemory, {page});
    Call(MmFreeContiguousMemory, {0}); // ignored
    Call(ExFreePool, {0});
    EXPECT_EQ(Call(MmQueryAllocationSize, {0}), 0u);
    Call(ExQueryPoolBlockSize, {0});
    EXPECT_EQ(ctx.eax, 0u);
    // Both registers are checked, so a leftover in edx would be noticed as well.
    EXPECT_EQ(ctx.edx, 0u);
}

TEST_F(KernelExportsTest, AlignmentThatIsNotAPowerOfTwoIsRefused) {
    const std::string log = CaptureLog([&] {
        // 24 is 16 + 8, two bits, so it is no power of two. Even when refusing, the entry must
        // remove the return slot and five argument words, 24 bytes in all.
        EXPECT_EQ(CallStdcall(MmAllocateContiguousMemoryEx, {64, 0, 0xFFFFFFFF, 24, 4}), 0u);
    });
    EXPECT_NE(log.find("Alignment 0x18 is not a power of two"), std::string::npos);
    EXPECT_EQ(AllocAlignedPhysical(64, 48), nullptr);
    EXPECT_EQ(AllocAlignedPhysical(64, 8), nullptr); // below the header's room
}

TEST_F(KernelExportsTest, ExhaustedHeapsAndOverflowingSizesGiveZero) {
    // Sizes whose header or alignment would wrap a 32-bit sum.
    EXPECT_EQ(Call(MmAllocateContiguousMemory, {0xFFFFFFFF}), 0u);
    // In 32 bits 0xFFFFF000 + 0x80000000 wraps to 0x7FFFF000, which would look like a size that
    // fits.
    EXPECT_EQ(Call(MmAllocateContiguousMemoryEx, {0xFFFFF000, 0, 0xFFFFFFFF, 0x80000000, 4}), 0u);
    EXPECT_EQ(Call(ExAllocatePool, {0xFFFFFFFF}), 0u);

    // Really exhausted: the first huge block fits, the second cannot.
    uint32_t regular = Call(ExAllocatePoolWithTag, {0x7FFFFFFF, 0});
    ASSERT_NE(regular, 0u);
    EXPECT_EQ(Call(ExAllocatePoolWithTag, {0x7FFFFFFF, 0}), 0u);
    EXPECT_EQ(Call(ExAllocatePool, {0x7FFFFFFF}), 0u);
    // Released before the physical heap is tried, so the regular heap is usable again.
    Call(ExFreePool, {regular});

    uint32_t physical = Call(MmAllocateContiguousMemory, {0x50000000});
    ASSERT_NE(physical, 0u);
    EXPECT_EQ(Call(MmAllocateContiguousMemory, {0x50000000}), 0u);
    // The other allocators of physical memory must fail too while the first block is held.
    EXPECT_EQ(Call(MmAllocateSystemMemory, {0x50000000, 4}), 0u);
    EXPECT_EQ(Call(MmAllocateContiguousMemoryEx, {0x50000000, 0, 0xFFFFFFFF, 0, 4}), 0u);
    Call(MmFreeContiguousMemory, {physical});
    // The same size fits again only if the free really gave the memory back. The result is
    // assigned inside the check so that it can be freed below.
    EXPECT_NE(physical = Call(MmAllocateContiguousMemory, {0x50000000}), 0u); // freed for real
    Call(MmFreeContiguousMemory, {physical});
}

// -------------------------------------------------------- interrupts

TEST_F(KernelExportsTest, InterruptVectorsAndConnections) {
    base[kOut] = 0xEE;
    // Level 27 is the last one accepted: its vector is 48 + 27 = 75 and its irql 0. Level 28
    // returns 0 and leaves the irql byte as it was.
    EXPECT_EQ(Call(HalGetInterruptVector, {27, kOut}), 75u);
    EXPECT_EQ(base[kOut], 0);
    base[kOut] = 0xEE;
    EXPECT_EQ(Call(HalGetInterruptVector, {28, kOut}), 0u);
    EXPECT_EQ(base[kOut], 0xEE);
    EXPECT_EQ(Call(HalGetInterruptVector, {0, 0}), 48u); // no irql pointer

    // Two records on level 12: the first connects, the second is refused,
    // and connecting the first again is refused too.
    Call(KeInitializeInterrupt, {kRecord, 0x1000, 0, 48 + 12, 15, 0, 0});
    // Differs from the first record in its mode, 1 instead of 0, so the level table shows below
    // which of the two it took its data from.
    Call(KeInitializeInterrupt, {kRecord2, 0x2000, 0, 48 + 12, 15, 1, 0});
    EXPECT_EQ(Call(KeConnectInterrupt, {kRecord}), 1u);
    EXPECT_EQ(Call(KeConnectInterrupt, {kRecord2}), 0u);
    EXPECT_EQ(base[kRecord2 + interrupt_record::kConnected], 0);
    EXPECT_EQ(Call(KeConnectInterrupt, {kRecord}), 0u);
    // The table holds the record's host address, not its guest address.
    EXPECT_EQ(InterruptTable[12], base + kRecord);
    EXPECT_EQ(InterruptLevelTable[12].mode, 0u);

    // Levels beyond the table (a vector below 48 wraps to a huge level) are
    // refused, and nothing is written past the table.
    InterruptLevelRecord after = InterruptLevelTable[0];
    // These give levels 28 and 200, and 40 - 48, which wraps to 0xFFFFFFF8; an unsigned upper
    // bound check refuses all three.
    for (uint32_t vector : {48u + 28, 48u + 200, 40u}) {
        Call(KeInitializeInterrupt, {kRecord2, 0x2000, 0, vector, 15, 1, 0});
        EXPECT_EQ(Call(KeConnectInterrupt, {kRecord2}), 0u) << vector;
        EXPECT_EQ(base[kRecord2 + interrupt_record::kConnected], 0);
    }
    EXPECT_EQ(std::memcmp(&after, &InterruptLevelTable[0], sizeof after), 0);
    EXPECT_EQ(Call(KeConnectInterrupt, {0}), 0u);
}

// -------------------------------------------------------------- strings

TEST_F(KernelExportsTest, CountedStrings) {
    Call(RtlInitAnsiString, {kRecord, 0});
    EXPECT_EQ(GuestLoad<uint16_t>(base, kRecord), 0);
    // The maximum length counts a terminator even when there is no text: 0 + 1.
    EXPECT_EQ(GuestLoad<uint16_t>(base, kRecord + 2), 1);
    EXPECT_EQ(GuestLoad<uint32_t>(base, kRecord + 4), 0u);

    // Longer than a u16 can count: counted as 65534 bytes.
    std::memset(base + kBuffer, 'a', 70000);
    base[kBuffer + 70000] = 0;
    Call(RtlInitAnsiString, {kRecord, kBuffer});
    // The length stops at 65534 so that the maximum, one more for the terminator, still fits in 16
    // bits as 65535.
    EXPECT_EQ(GuestLoad<uint16_t>(base, kRecord), 0xFFFE);
    EXPECT_EQ(GuestLoad<uint16_t>(base, kRecord + 2), 0xFFFF);

    auto set = [&](uint32_t record, const char* text) {
        // The two texts land 0x40 bytes apart, like their records, so each may have up to 63
        // characters. They overlap the long run of letters, which is no longer needed by now.
        PutString(record + 0x800, text);
        Call(RtlInitAnsiString, {record, record + 0x800});
    };
    set(kRecord, "Partition1");
    set(kRecord2, "PARTITION1");
    // The third argument asks for a comparison that ignores case.
    EXPECT_EQ(Call(RtlEqualString, {kRecord, kRecord2, 1}), 1u);
    EXPECT_EQ(Call(RtlEqualString, {kRecord, kRecord2, 0}), 0u);
    set(kRecord2, "Partition");
    EXPECT_EQ(Call(RtlEqualString, {kRecord, kRecord2, 1}), 0u); // lengths differ
    set(kRecord2, "Partition2");
    EXPECT_EQ(Call(RtlEqualString, {kRecord, kRecord2, 1}), 0u);
    set(kRecord2, "Partition1");
    EXPECT_EQ(Call(RtlEqualString, {kRecord, kRecord2, 0}), 1u);
    // The counts decide: bytes past the length do not matter.
    GuestStore<uint16_t>(base, kRecord, 9);
    GuestStore<uint16_t>(base, kRecord2, 9);
    // Index 9 is the tenth character, the first one outside the shortened length, so the texts now
    // differ only where the comparison must not look.
    base[GuestLoad<uint32_t>(base, kRecord2 + 4) + 9] = '7';
    EXPECT_EQ(Call(RtlEqualString, {kRecord, kRecord2, 0}), 1u);
    EXPECT_EQ(CallStdcall(RtlEqualString, {kRecord, 0, 0}), 0u);
}

TEST_F(KernelExportsTest, SymbolicLinkNeedsRoomForTheWholeTarget) {
    std::memset(base + kBuffer, 0xEE, 64);
    GuestStore<uint16_t>(base, kRecord, 3);
    // One byte short: the target takes 56 bytes and its 16-bit terminator 2 more, 58 in all.
    GuestStore<uint16_t>(base, kRecord + 2, 57);
    GuestStore<uint32_t>(base, kRecord + 4, kBuffer);
    GuestStore<uint32_t>(base, kOut, 0);
    EXPECT_EQ(Call(NtQuerySymbolicLinkObject, {0x10, kRecord, kOut}), kStatusBufferTooSmall);
    // On refusal the out word carries the room needed, so a caller can try again with a buffer of
    // that size.
    EXPECT_EQ(GuestLoad<uint32_t>(base, kOut), 58u);
    EXPECT_EQ(GuestLoad<uint16_t>(base, kRecord), 3); // target untouched
    EXPECT_EQ(base[kBuffer], 0xEE);

    GuestStore<uint16_t>(base, kRecord + 2, 58);
    // The out pointer may be null, and exactly 58 bytes are enough.
    EXPECT_EQ(Call(NtQuerySymbolicLinkObject, {0x10, kRecord, 0}), kStatusSuccess);
    EXPECT_EQ(GuestLoad<uint16_t>(base, kRecord), 56);
    EXPECT_EQ(GuestLoad<uint16_t>(base, kBuffer + 56), 0); // terminator
    // The sentinel just past the terminator must survive.
    EXPECT_EQ(base[kBuffer + 58], 0xEE);

    // No record, or a record without a buffer: too small, nothing written.
    EXPECT_EQ(Call(NtQuerySymbolicLinkObject, {0x10, 0, kOut}), kStatusBufferTooSmall);
    GuestStore<uint32_t>(base, kRecord + 4, 0);
    EXPECT_EQ(Call(NtQuerySymbolicLinkObject, {0x10, kRecord, kOut}), kStatusBufferTooSmall);
}

// -------------------------------------------------------------- threads

TEST(SystemThreadStack, DoubledAtLeastMinimumInWholePages) {
    EXPECT_EQ(SystemThreadStackSize(0), 0x6000u);
    EXPECT_EQ(SystemThreadStackSize(0x3000), 0x6000u);
    // 0x3001 doubled is 0x6002, which rounds up to the next page, 0x7000.
    EXPECT_EQ(SystemThreadStackSize(0x3001), 0x7000u);
    EXPECT_EQ(SystemThreadStackSize(0x4000), 0x8000u);
    // Doubling 0x80000000 in 32 bits would give 0, so the result is held at the highest multiple
    // of a page.
    EXPECT_EQ(SystemThreadStackSize(0x80000000), 0xFFFFF000u); // no wrap to a small stack
    EXPECT_EQ(SystemThreadStackSize(0xFFFFFFFF), 0xFFFFF000u);
}

// Atomic because the entry runs on a guest thread's host thread while the test reads it.
std::atomic<uint32_t> gRan {0};
// Runs as the guest thread's entry point and must remove its return slot and its one argument
// word, as a stdcall function does.
void CountingEntry(X86Context& ctx, uint8_t*) {
    ++gRan;
    GuestReturnStdcall(ctx, 1);
}
// Serves as a key: the lookup table maps this guest address to the host function.
constexpr uint32_t kCountingEntry = 0x00200020;

TEST_F(KernelExportsTest, SuspendBlocksUntilResumeAndNullHandlesAreInvalid) {
    EXPECT_EQ(CallStdcall(NtSuspendThread, {0, 0}), kStatusInvalidHandle);
    EXPECT_EQ(CallStdcall(NtResumeThread, {0, 0}), kStatusInvalidHandle);
    // Handle values that name no object (INVALID_HANDLE_VALUE, the
    // current-thread pseudo-handle) are refused the same way.
    EXPECT_EQ(Call(NtResumeThread, {0xFFFFFFFF, 0}), kStatusInvalidHandle);
    EXPECT_EQ(Call(NtSuspendThread, {0xFFFFFFFE, 0}), kStatusInvalidHandle);

    // The row with address 0 and no function ends the list.
    const GuestFunctionRow rows[] = {{kCountingEntry, &CountingEntry}, {0, nullptr}};
    FillGuestLookupTable(rows);
    gRan = 0;
    GuestStore<uint32_t>(base, kOut, 0);
    // Created suspended: it does not run until a resume.
    EXPECT_EQ(Call(PsCreateSystemThreadEx, {kOut, 0, 0, 0, 0, kCountingEntry, 0, 1, 0, 0}), kStatusSuccess);
    uint32_t handle = GuestLoad<uint32_t>(base, kOut);
    ASSERT_NE(handle, 0u);
    // The handle is itself a guest address, that of the thread object, so adding the base gives
    // the host pointer.
    auto* thread = reinterpret_cast<GuestThreadHandle*>(base + handle);
    EXPECT_EQ(thread->Wait(20), kStatusTimeout);
    EXPECT_EQ(gRan, 0u);

    // A suspend on another thread blocks until the resume, which also lets
    // the thread start.
    std::atomic<bool> returned {false};
    std::thread suspender([&] {
        X86Context other = MakeFreshContext();
        // The suspender needs its own context and a stack area 0x1000 lower, because the test's
        // thread uses the fixture's context and stack for the resume at the same time.
        other.esp = kStackTop - 0x1000;
        // The return slot is at esp, so the first argument word is at esp + 4.
        GuestStore<uint32_t>(base, other.esp + 4, handle);
        NtSuspendThread(other, base);
        EXPECT_EQ(other.eax, kStatusSuccess);
        returned = true;
    });
    os::SleepForNs(20'000'000);
    EXPECT_FALSE(returned);
    // One resume both releases the blocked suspender and lets the thread created suspended start.
    EXPECT_EQ(Call(NtResumeThread, {handle, kOut2}), kStatusSuccess);
    suspender.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(thread->Wait(kWaitInfinite), kStatusSuccess);
    EXPECT_EQ(gRan, 1u);
    // Deleted only after the wait has shown that the thread is finished.
    DeleteKernelObject(thread);
}

TEST_F(KernelExportsTest, BasePriorityOfAnotherThreadAndFailures) {
    const GuestFunctionRow rows[] = {{kCountingEntry, &CountingEntry}, {0, nullptr}};
    FillGuestLookupTable(rows);
    GuestThreadParams params;
    params.entry = kCountingEntry;
    params.createSuspended = true; // held, so its host thread stays alive
    GuestThreadHandle* thread = StartGuestThread(params, nullptr);
    ASSERT_NE(thread, nullptr);
    // Lowering needs no privileges.
    EXPECT_EQ(CallStdcall(__imp__KeSetBasePriorityThread, {HostToGuest(thread), 0xFFFFFFFE}), 0xFFFFFFFEu);
    EXPECT_EQ(os::ThreadPriority(thread->HostId()), os::kPriorityLowest);
    // An increment of -16 falls outside the ordinary range and selects the idle priority.
    EXPECT_EQ(KeSetBasePriorityThread(thread, -16), os::kPriorityIdle);
    EXPECT_EQ(os::ThreadPriority(thread->HostId()), os::kPriorityIdle);
    // The thread must be let go and run to its end before its handle is deleted.
    thread->Resume();
    thread->Wait(kWaitInfinite);
    DeleteKernelObject(thread);

    // No thread behind the handle: logged, the priority still returned.
    const std::string log = CaptureLog([&] {
        EXPECT_EQ(KeSetBasePriorityThread(nullptr, 16), os::kPriorityTimeCritical);
        // The base pointer is the host address of guest address 0, so this is a null guest handle
        // after translation; it must be handled like nullptr.
        EXPECT_EQ(KeSetBasePriorityThread(GuestMemoryBase, 8), os::kPriorityNormal);
    });
    EXPECT_EQ(
        log,
        "[KeSetBasePriorityThread] Failed to set priority: 3\n[KeSetBasePriorityThread] Failed to set priority: 3\n");
}

TEST_F(KernelExportsTest, ObjectReferenceWithoutAnOutPointer) {
    // The check on the stack still applies: three argument words and the return slot, 16 bytes.
    EXPECT_EQ(CallStdcall(ObReferenceObjectByHandle, {0xA0000010, 0, 0}), kStatusSuccess);
}

// ----------------------------------------------------------------- files

TEST_F(KernelExportsTest, AFailedFlushMarksTheFileAndStillAnswersZero) {
    // The full device takes the bytes into the stream's buffer and refuses
    // them when they are flushed.
    std::fstream stream("/dev/full", std::ios::binary | std::ios::out);
    ASSERT_TRUE(stream.is_open());
    FileHandle* file = NewKernelObject<FileHandle>(std::move(stream), "/dev/full", std::filesystem::path());
    file->stream.write("data", 4);
    // The four bytes are still in the stream's buffer, so no failure has been seen yet.
    EXPECT_FALSE(file->writeFailed);
    EXPECT_EQ(CallStdcall(NtFlushBuffersFile, {HostToGuest(file), kOut}), kStatusSuccess);
    // The guest gets success either way; this flag is where the failed write is remembered.
    EXPECT_TRUE(file->writeFailed);
    DeleteKernelObject(file);
    // A handle that names no file is answered the same way.
    EXPECT_EQ(CallStdcall(NtFlushBuffersFile, {0, kOut}), kStatusSuccess);
}

// ------------------------------------------------------------ debugging

TEST_F(KernelExportsTest, OnlyTheFirstBugCheckReports) {
    const std::string out = CaptureLog([&] {
        // The first check goes through the host function and the second through the guest entry,
        // so both ways share the flag that allows a single report.
        KeBugCheck(0xDEAD);
        Call(__imp__KeBugCheck, {7});
    });
    // Searching backwards from position 0 can match only there, so this tests how the log begins.
    // 57005 is 0xDEAD in decimal.
    EXPECT_EQ(out.rfind("[KeBugCheck] BugCheckMode 57005\n[KeBugCheck] The running software triggered KeBugCheck", 0),
              0u)
        << out;
    EXPECT_NE(out.find("\n[KeBugCheck] BugCheckMode 7\n"), std::string::npos);
    // The first and last occurrence being the same means there is exactly one, as the check above
    // has already found the word.
    EXPECT_EQ(out.find("triggered"), out.rfind("triggered")); // one report
    EXPECT_TRUE(BugCheckReported);

    std::string report = BugCheckReportText(0xDEAD);
    EXPECT_NE(report.find("\nBugCheckCode: 0x0000DEAD\n"), std::string::npos);
    EXPECT_NE(report.find("\nBugCheckParameter4: 0x0000000000000000\n\nThis is the Xbox equivalent"),
              std::string::npos);
    EXPECT_TRUE(report.ends_with("\n\nContinue Execution (Not Recommended)?\n"));
}

TEST_F(KernelExportsTest, DbgPrintWritesTheMessageAsItIs) {
    PutString(kText, "%s:%u%%");
    PutString(kText + 0x40, "slot");
    ctx.edx = 0x5555;
    EXPECT_EQ(CaptureLog([&] { Call(DbgPrint, {kText, kText + 0x40, 7}); }), "slot:7%");
    EXPECT_EQ(ctx.eax, 0u);
    // cdecl: only the return slot is removed, although three argument words were passed.
    EXPECT_EQ(Popped(), 4u);
    EXPECT_EQ(CaptureLog([&] { Call(DbgPrint, {0}); }), "(null)");

    // A call at the very top of guest memory: the argument words past its end
    // read as 0 instead of wrapping around to address 0.
    PutString(kText, "v=%d");
    // The return slot is at 0xFFFFFFF8 and the format pointer in the last word, 0xFFFFFFFC; the
    // value for %d would lie at 0x100000000, past the end. The entry is called directly because
    // Call would set esp itself.
    ctx.esp = 0xFFFFFFF8;
    GuestStore<uint32_t>(base, 0xFFFFFFFC, kText);
    EXPECT_EQ(CaptureLog([&] { DbgPrint(ctx, base); }), "v=0");
    EXPECT_EQ(ctx.esp, 0xFFFFFFFCu);
    // Clears the last word of guest memory again so that the text's address does not stay there.
    GuestStore<uint32_t>(base, 0xFFFFFFFC, 0);
}

} // namespace
