/*
 * Serves the game's memory requests from two heaps inside guest memory, each guarded by its own
 * lock. Init has to run before the first allocation, because the allocators use the instance
 * pointers unchecked. Frees are routed by address: a block below the physical heap goes straight
 * back to the regular heap, while a physical object is first traced to its block through the
 * header in front of it. The hooks at the end translate guest stack arguments into these calls and
 * differ mainly in argument position, result and stack clean-up.
 */
#include "runtime/guest_heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

namespace GuestHeap {

// Constant-initialised with nothing to destroy: usable from any static
// constructor or destructor, in any order.
constinit HostCriticalSection RegularLock;
constinit SegregatedHeap* RegularInstance = nullptr;
constinit HostCriticalSection PhysicalLock;
constinit SegregatedHeap* PhysicalInstance = nullptr;

} // namespace GuestHeap

uint8_t* Nv2aRegisterBase = nullptr;

namespace {

// Bit 3 of the game library's heap flags: clear the new memory.
constexpr uint32_t kHeapZeroMemory = 8;

// The game library's heap-allocation routine rounds (size + 31) down to 16.
constexpr uint64_t kHeapAllocRoundUp = 31;
// The sum adds between 16 and 31 bytes to a request: 16 gives 47 and then 32, while 17 gives 48
// and stays 48.
constexpr uint64_t kHeapAllocGranuleMask = ~uint64_t(15);

#if defined(TW_DEBUG)
// Stops at the faulty call, before the pointer reaches the heap's own bookkeeping.
[[noreturn]] void ForeignFree(const void* pointer) {
    std::fprintf(stderr, "GuestHeap: free of %p, which neither guest heap handed out\n", pointer);
    std::abort();
}
#endif

} // namespace

namespace GuestHeap {

void Init() {
    // The instance pointer doubles as the mark that set-up is done; setting the heaps up again
    // would discard the record of blocks still in use.
    if (RegularInstance) return;
    uint8_t* base = GuestMemoryBase;
    RegularInstance = SegregatedHeapInit(base + kGuestRegularHeapBegin, kGuestRegularHeapEnd - kGuestRegularHeapBegin);
    PhysicalInstance =
        SegregatedHeapInit(base + kGuestPhysicalHeapBegin, kGuestPhysicalHeapEnd - kGuestPhysicalHeapBegin);
    LogInfo("*", "Regular Heap: guest 0x{:08X} - 0x{:08X}", kGuestRegularHeapBegin, kGuestRegularHeapEnd);
    LogInfo("*", "Physical Heap: guest 0x{:08X} - 0x{:08X}", kGuestPhysicalHeapBegin, kGuestPhysicalHeapEnd);
    Nv2aRegisterBase = base + kGuestGpuApertureBegin;
    LogInfo("*", "NV2A aperture: guest 0x{:08X} - 0x{:08X}", kGuestGpuApertureBegin, kGuestGpuApertureEnd);
}

void* Alloc(uint64_t size) {
    if (size == 0) size = 1;
    std::lock_guard lock(RegularLock);
    return SegregatedHeapAllocate(RegularInstance, size);
}

void* AllocPhysical(uint64_t n) {
    if (n == 0) n = 1;
    uint8_t* raw;
    uint8_t* header;
    {
        std::lock_guard lock(PhysicalLock);
        raw = static_cast<uint8_t*>(SegregatedHeapAllocate(PhysicalInstance, n));
        if (!raw) return nullptr;
        // `n` already includes the header, so a request of 0x50 bytes leaves 0x40 for the object,
        // while the size word stored is 0x60. Rounding down changes nothing when the block is
        // aligned to 16 bytes.
        header = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(raw) & ~uintptr_t(15));
        uint64_t sizeWord = n + kPhysicalHeaderSize;
        // Free reads this word from 8 bytes below the object, so the header layout and the offset
        // used there must change together.
        uint64_t rawWord = reinterpret_cast<uint64_t>(raw);
        std::memcpy(header, &sizeWord, sizeof sizeWord);
        std::memcpy(header + 8, &rawWord, sizeof rawWord);
    }
    return header + kPhysicalHeaderSize;
}

bool IsRegular(const void* pointer) {
    // Only the upper bound is tested, so the answer is meaningful just for pointers into guest
    // memory.
    return static_cast<const uint8_t*>(pointer) < GuestMemoryBase + kGuestPhysicalHeapBegin;
}

void Free(void* pointer) {
    if (!pointer) return;
    if (IsRegular(pointer)) {
        std::lock_guard lock(RegularLock);
        SegregatedHeapFree(RegularInstance, pointer);
        return;
    }
    auto* object = static_cast<uint8_t*>(pointer);
#if defined(TW_DEBUG)
    // The range is checked before the header is read, since a foreign pointer may have no readable
    // memory below it.
    if (object < GuestMemoryBase + kGuestPhysicalHeapBegin + kPhysicalHeaderSize ||
        object >= GuestMemoryBase + kGuestPhysicalHeapEnd) {
        ForeignFree(pointer);
    }
#endif
    uint64_t rawWord;
    std::memcpy(&rawWord, object - 8, sizeof rawWord);
    auto* raw = reinterpret_cast<uint8_t*>(rawWord);
    std::lock_guard lock(PhysicalLock);
#if defined(TW_DEBUG)
    // The block must be live and hold the object with its header.
    if (!SegregatedHeapOwnsBlock(PhysicalInstance, raw) || object - kPhysicalHeaderSize < raw ||
        object >= raw + SegregatedHeapUsableSize(raw)) {
        ForeignFree(pointer);
    }
#endif
    SegregatedHeapFree(PhysicalInstance, raw);
}

uint64_t RegularAllocatedBytes() {
    std::lock_guard lock(RegularLock);
    // The instance is tested under the lock, which also keeps the figures steady while they are
    // gathered.
    return RegularInstance ? SegregatedHeapGetDiagnostics(RegularInstance).allocated : 0;
}

uint64_t PhysicalAllocatedBytes() {
    std::lock_guard lock(PhysicalLock);
    return PhysicalInstance ? SegregatedHeapGetDiagnostics(PhysicalInstance).allocated : 0;
}

} // namespace GuestHeap

uint32_t GuestRealloc(uint32_t flags, uint32_t guestAddress, uint32_t size) {
    // Allocating first keeps the old block intact on failure, but both blocks exist during the
    // copy and the heap must have room for both. Size 0 still yields a new block and frees the old
    // one.
    auto* block = static_cast<uint8_t*>(GuestHeap::Alloc(size));
    if (!block) return 0; // the old block stays where it was
    // Clearing has to come before the copy, or it would wipe the moved data. Growing a block with
    // 64 usable bytes to 100 copies 64 and leaves bytes 64 to 99 zero.
    if (flags & kHeapZeroMemory) std::memset(block, 0, size);
    if (guestAddress) {
        uint8_t* old = GuestMemoryBase + guestAddress;
        uint64_t oldSize = SegregatedHeapUsableSize(old);
        std::memcpy(block, old, static_cast<size_t>(std::min<uint64_t>(oldSize, size)));
        GuestHeap::Free(old);
    }
    return HostToGuest(block);
}

// ------------------------------------------------------------ guest hooks

namespace {

uint32_t AllocGuest(uint64_t size) {
    return HostToGuest(GuestHeap::Alloc(size));
}

// A guest address passed to a free hook: an unsigned offset; 0 frees nothing.
void FreeGuest(uint8_t* base, uint32_t address) {
    if (address) GuestHeap::Free(base + address);
}

} // namespace

void HeapAllocCdeclHook(X86Context& ctx, uint8_t* base) {
    // The size is passed on without the rounding that HeapAllocHook applies, and no flags are
    // looked at.
    SetGuestResult(ctx, AllocGuest(GuestArg(ctx, base, 2)));
    GuestReturnCdecl(ctx);
}

void HeapAllocHook(X86Context& ctx, uint8_t* base) {
    uint32_t flags = GuestArg(ctx, base, 1);
    uint32_t size = GuestArg(ctx, base, 2);
    // Rounded in 64 bits: a size near 4 GiB cannot wrap to a small block.
    uint32_t block = AllocGuest((size + kHeapAllocRoundUp) & kHeapAllocGranuleMask);
    // Only the bytes the game asked for are cleared, not those added by the rounding.
    if (block && (flags & kHeapZeroMemory)) std::memset(base + block, 0, size);
    SetGuestResult(ctx, block);
    GuestReturnStdcall(ctx, 3);
}

void HeapReAllocHook(X86Context& ctx, uint8_t* base) {
    SetGuestResult(ctx, GuestRealloc(GuestArg(ctx, base, 1), GuestArg(ctx, base, 2), GuestArg(ctx, base, 3)));
    GuestReturnStdcall(ctx, 4);
}

void VirtualAllocHook(X86Context& ctx, uint8_t* base) {
    auto size = static_cast<int32_t>(GuestArg(ctx, base, 1));
    // Sizes of 0x80000000 and above turn negative as signed values and yield 0 without trying the
    // heap. The other three arguments are not read.
    SetGuestResult(ctx, size < 0 ? 0 : AllocGuest(static_cast<uint64_t>(size)));
    GuestReturnStdcall(ctx, 4);
}

void FreeFirstArgHook(X86Context& ctx, uint8_t* base) {
    FreeGuest(base, GuestArg(ctx, base, 0));
    // Two argument words and the return slot raise esp by 12; the count must match what the game's
    // callers pushed, or their stack is off afterwards.
    GuestReturnStdcall(ctx, 2);
}

void HeapFreeHook(X86Context& ctx, uint8_t* base) {
    FreeGuest(base, GuestArg(ctx, base, 2));
    SetGuestResult(ctx, 0);
    GuestReturnStdcall(ctx, 3);
}

void FreeSecondArgHook(X86Context& ctx, uint8_t* base) {
    // The address is the second word here, not the third as in HeapFreeHook; the result and
    // clean-up are the same.
    FreeGuest(base, GuestArg(ctx, base, 1));
    SetGuestResult(ctx, 0);
    GuestReturnStdcall(ctx, 3);
}

void HeapFreeTrueHook(X86Context& ctx, uint8_t* base) {
    FreeGuest(base, GuestArg(ctx, base, 2));
    // The result is 1 even when the address was 0 and nothing was freed.
    SetGuestResult(ctx, 1);
    GuestReturnStdcall(ctx, 3);
}

// Each line defines an entry named after its guest address that forwards to the hook. An address
// must be paired with a hook of the same argument order and clean-up, because nothing checks this
// at build time.
TW_GUEST_FUNCTION(0x002ABFCB, HeapAllocCdeclHook)
TW_GUEST_FUNCTION(0x002AC3EF, HeapAllocHook)
TW_GUEST_FUNCTION(0x002ACD5E, HeapReAllocHook)
TW_GUEST_FUNCTION(0x002ADA9A, VirtualAllocHook)
TW_GUEST_FUNCTION(0x002B0494, FreeFirstArgHook)
TW_GUEST_FUNCTION(0x002ACB6A, HeapFreeHook)
TW_GUEST_FUNCTION(0x002ADAC8, FreeSecondArgHook)
TW_GUEST_FUNCTION(0x002AD48C, HeapFreeTrueHook)
