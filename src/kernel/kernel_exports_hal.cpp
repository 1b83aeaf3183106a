/*
 * Fills the interrupt, deferred-procedure and timer records that the game keeps in guest memory,
 * and gives neutral answers where hardware would respond. An interrupt passes through three
 * entries in order: HalGetInterruptVector turns a level into a vector, KeInitializeInterrupt
 * stores it in the record as a level again, and KeConnectInterrupt claims that level in the two
 * shared tables. The other entries stand alone. Each reads its arguments from the guest stack and
 * ends by popping as many words as its guest signature has, used or not.
 */
#include "kernel/kernel_exports_hal.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kernel/kernel_event.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"

// A null slot means the level is free; KeConnectInterrupt relies on this, so the table must start
// zeroed.
void* InterruptTable[kInterruptLevelCount] = {};
InterruptLevelRecord InterruptLevelTable[kInterruptLevelCount] = {};

namespace {

// HalGetInterruptVector: irql = this minus the level.
constexpr uint32_t kIrqlOfLevelZero = 27;

// Deferred-procedure record.
constexpr uint16_t kDpcType = 19;
constexpr uint32_t kDpcTypeOffset = 0;     // u16
constexpr uint32_t kDpcInsertedOffset = 2; // byte
constexpr uint32_t kDpcRoutineOffset = 12;
constexpr uint32_t kDpcContextOffset = 16;

// Timer record: the dispatcher header, then 24 bytes of timer state.
constexpr uint8_t kTimerTypeBase = 8;
constexpr uint8_t kTimerHeaderSize = 15;
constexpr uint32_t kTimerStateSize = 24;

// The GPU aperture set-up.
constexpr uint32_t kApertureControlWord = 0x1804;
constexpr uint32_t kApertureControlBit = 4;
constexpr uint32_t kApertureClearedWords[] = {0x600140, 0x9140};

} // namespace

void HalGetInterruptVector(X86Context& ctx, uint8_t* base) {
    uint32_t level = GuestArg(ctx, base, 0);
    uint32_t vector = 0;
    // Level 3 gives vector 51 and IRQL 24; level 27 gives vector 75 and IRQL 0, so the subtraction
    // below cannot wrap. A level of 28 or more returns 0 and leaves the IRQL output unwritten.
    if (level < kInterruptLevelCount) {
        vector = level + kInterruptVectorBase;
        if (uint32_t irqlOut = GuestArg(ctx, base, 1))
            GuestStore<uint8_t>(base, irqlOut, static_cast<uint8_t>(kIrqlOfLevelZero - level));
    }
    SetGuestResult(ctx, vector);
    GuestReturnStdcall(ctx, 2);
}

void KeInitializeInterrupt(X86Context& ctx, uint8_t* base) {
    if (uint32_t record = GuestArg(ctx, base, 0)) {
        using namespace interrupt_record;
        GuestStore<uint32_t>(base, record + kServiceRoutine, GuestArg(ctx, base, 1));
        GuestStore<uint32_t>(base, record + kServiceContext, GuestArg(ctx, base, 2));
        // Undoes the vector offset: 51 is stored as level 3. A vector under 48, such as the 0
        // given for a refused level, wraps to a huge number, which KeConnectInterrupt then turns
        // down.
        GuestStore<uint32_t>(base, record + kBusInterruptLevel, GuestArg(ctx, base, 3) - kInterruptVectorBase);
        GuestStore<uint32_t>(base, record + kIrql, GuestArg(ctx, base, 4) & 0xFF);
        // Must be cleared here, since KeConnectInterrupt refuses a record whose connected byte is
        // not 0.
        GuestStore<uint8_t>(base, record + kConnected, 0);
        GuestStore<uint32_t>(base, record + kMode, GuestArg(ctx, base, 5));
    }
    GuestReturnStdcall(ctx, 7);
}

void KeConnectInterrupt(X86Context& ctx, uint8_t* base) {
    using namespace interrupt_record;
    uint32_t connected = 0;
    uint32_t record = GuestArg(ctx, base, 0);
    if (record) {
        uint32_t level = GuestLoad<uint32_t>(base, record + kBusInterruptLevel);
        // A level beyond the table (no vector hands one out) is refused
        // rather than written past the table's end.
        if (GuestLoad<uint8_t>(base, record + kConnected) == 0 && level < kInterruptLevelCount &&
            InterruptTable[level] == nullptr) {
            GuestStore<uint8_t>(base, record + kConnected, 1);
            // The table holds the host pointer, not the guest address, and from here on the level
            // counts as taken.
            InterruptTable[level] = base + record;
            InterruptLevelTable[level].connected = 1;
            InterruptLevelTable[level].mode = GuestLoad<uint32_t>(base, record + kMode);
            connected = 1;
        }
    }
    SetGuestResult(ctx, connected);
    GuestReturnStdcall(ctx, 1);
}

void KeInitializeDpc(X86Context& ctx, uint8_t* base) {
    if (uint32_t record = GuestArg(ctx, base, 0)) {
        // Only the type, inserted, routine and context fields are written; bytes 3 to 11 of the
        // record keep what they held.
        GuestStore<uint16_t>(base, record + kDpcTypeOffset, kDpcType);
        GuestStore<uint8_t>(base, record + kDpcInsertedOffset, 0);
        GuestStore<uint32_t>(base, record + kDpcRoutineOffset, GuestArg(ctx, base, 1));
        GuestStore<uint32_t>(base, record + kDpcContextOffset, GuestArg(ctx, base, 2));
    }
    GuestReturnStdcall(ctx, 3);
}

void KeInitializeTimerEx(X86Context& ctx, uint8_t* base) {
    if (uint32_t timer = GuestArg(ctx, base, 0)) {
        auto header = GuestLoad<_XDISPATCHER_HEADER>(base, timer); // the absolute flag stays
        // Types 0 and 1 become 8 and 9. Both lie above kSynchronizationEvent, so
        // KeWaitForSingleObject answers a wait on a timer with a timeout and does not bind its
        // header.
        header.type = static_cast<uint8_t>(kTimerTypeBase + GuestArg(ctx, base, 1));
        header.size = kTimerHeaderSize;
        header.inserted = 0;
        header.signalState = 0;
        // An empty wait list: both links point at the list head itself.
        const uint32_t listHead = timer + offsetof(_XDISPATCHER_HEADER, waitListFlink);
        // For a timer at 0x1000 both links become 0x1008. This also overwrites any earlier binding
        // marker and Event address.
        header.waitListFlink = listHead;
        header.waitListBlink = listHead;
        GuestStore(base, timer, header);
        // Clears timer + 16 to timer + 39, directly after the 16-byte header.
        std::memset(base + timer + sizeof header, 0, kTimerStateSize);
    }
    GuestReturnStdcall(ctx, 2);
}

void HalReadWritePCISpace(X86Context& ctx, uint8_t* base) {
    uint32_t buffer = GuestArg(ctx, base, 3);
    // The flag is a byte argument, so the upper 24 bits of its stack word are ignored.
    bool write = (GuestArg(ctx, base, 5) & 0xFF) != 0;
    // A read hands back zeros; a write is dropped.
    if (!write && buffer) {
        // The length is cut so that a buffer near the end of guest memory is cleared only up to
        // that end.
        uint64_t length = std::min<uint64_t>(GuestArg(ctx, base, 4), kGuestMemorySize - buffer);
        std::memset(base + buffer, 0, length);
    }
    GuestReturnStdcall(ctx, 6);
}

void KeSynchronizeExecution(X86Context& ctx, uint8_t* base) {
    uint32_t routine = GuestArg(ctx, base, 1);
    uint32_t context = GuestArg(ctx, base, 2);
    // Runs the routine at once, without taking a lock; the interrupt argument is not read. The
    // routine and context are fetched first because the nested call runs guest code on the same
    // context.
    uint32_t result = CallGuestAddress(ctx, base, routine, {context});
    SetGuestResult(ctx, result & 0xFF);
    GuestReturnStdcall(ctx, 3);
}

void InitGpuRegisterAperture(X86Context& ctx, uint8_t* base) {
    // Without an object only this store is skipped; the aperture words are still set up.
    if (ctx.ecx) GuestStore<uint32_t>(base, ctx.ecx, kGuestGpuApertureBegin);
    uint32_t control = kGuestGpuApertureBegin + kApertureControlWord;
    // Read, change and write back, so the other bits survive: 0x3 becomes 0x7.
    GuestStore<uint32_t>(base, control, GuestLoad<uint32_t>(base, control) | kApertureControlBit);
    for (uint32_t offset : kApertureClearedWords) GuestStore<uint32_t>(base, kGuestGpuApertureBegin + offset, 0);
    SetGuestResult(ctx, 1);
    // There are no stack arguments, so nothing is popped beyond the return address.
    GuestReturnCdecl(ctx);
}

TW_GUEST_FUNCTION(0x00429C38, HalGetInterruptVector)
TW_GUEST_FUNCTION(0x00429C44, KeInitializeInterrupt)
TW_GUEST_FUNCTION(0x00429C40, KeConnectInterrupt)
TW_GUEST_FUNCTION(0x00429C00, KeInitializeDpc)
TW_GUEST_FUNCTION(0x00429BEC, KeInitializeTimerEx)
TW_GUEST_FUNCTION(0x00429C6C, HalReadWritePCISpace)
TW_GUEST_FUNCTION(0x00429C8C, KeSynchronizeExecution)
TW_GUEST_FUNCTION(0x003D7B81, InitGpuRegisterAperture)
