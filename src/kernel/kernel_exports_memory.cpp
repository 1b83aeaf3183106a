/*
 * Serves the kernel's memory exports from two guest heaps. Mm allocations pass through
 * AllocAlignedPhysical, which over-allocates from the physical heap, aligns the address and writes
 * a 16-byte header below it; Ex allocations go straight to GuestHeap::Alloc. Freeing and measuring
 * are shared by both families, which works because either kind of block has its size word at the
 * same distance below its address.
 */
#include "kernel/kernel_exports_memory.h"

#include <bit>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"

namespace {

// Header fields below an Mm block, and the usable-size rule for every block.
constexpr uint32_t kSizeWordBelow = 16;
constexpr uint32_t kBlockWordBelow = 8;
constexpr uint64_t kSizeWordExcess = 32;

// Fixes the alignment so that the function has the one-argument form AllocationEntry takes as a
// template argument.
void* AllocPageAligned(uint64_t size) {
    return AllocAlignedPhysical(size, kMmPageSize);
}

// An allocation entry whose first argument word is the size.
template <void* (*Allocate)(uint64_t), unsigned Words>
void AllocationEntry(X86Context& ctx, uint8_t* base) {
    SetGuestResult(ctx, HostToGuest(Allocate(GuestArg(ctx, base, 0)))); // null gives 0
    GuestReturnStdcall(ctx, Words);
}

void FreeGuestBlock(X86Context& ctx, uint8_t* base) {
    // Zero is tested before the base is added, because base + 0 would no longer look like a null
    // pointer.
    if (uint32_t address = GuestArg(ctx, base, 0)) GuestHeap::Free(base + address);
    GuestReturnStdcall(ctx, 1);
}

// The address must be the start of a live block: the word 16 bytes below it is read as it stands.
// A stored 132 gives 100; address 0 gives 0.
uint64_t UsableSize(uint8_t* base, uint32_t address) {
    return address ? GuestLoad<uint64_t>(base, address - kSizeWordBelow) - kSizeWordExcess : 0;
}

} // namespace

void* AllocAlignedPhysical(uint64_t size, uint64_t alignment) {
    // The mask below works only for powers of two, and an alignment under 16 could leave too
    // little room for the header.
    if (!std::has_single_bit(alignment) || alignment < kMmMinimumAlignment) return nullptr;
    if (size == 0) size = 1;
    // The physical heap instance is shared between threads, so the lock comes before the
    // allocation and is held until return.
    std::lock_guard lock(GuestHeap::PhysicalLock);
    // Sizes up to 4 GiB plus an alignment up to 2 GiB cannot wrap in 64 bits;
    // the heap refuses whatever exceeds its arena.
    auto* block = static_cast<uint8_t*>(SegregatedHeapAllocate(GuestHeap::PhysicalInstance, size + alignment));
    if (!block) return nullptr;
    // Blocks are 32-byte aligned, so the result lies 16 to `alignment` bytes
    // above the block: room for the header, and size bytes after it.
    auto* result = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + alignment) & ~(alignment - 1));
    // Example: size 100, alignment 4096 and a block at 0x10020 give the result 0x11000. The size
    // word 132 goes to 0x10FF0 and the block address to 0x10FF8; the data ends at 0x11064, inside
    // the block's end at 0x11084.
    uint64_t sizeWord = size + kSizeWordExcess;
    uint64_t blockWord = reinterpret_cast<uint64_t>(block);
    std::memcpy(result - kSizeWordBelow, &sizeWord, sizeof sizeWord);
    std::memcpy(result - kBlockWordBelow, &blockWord, sizeof blockWord);
    return result;
}

// Zero has to be tested first, or it would fall under the 16-byte rule. Requests of 1 to 16 all
// give 16, even 3 or 12; larger values pass unchecked, so 24 stays 24 for the caller to reject.
uint64_t ContiguousAlignment(uint32_t requested) {
    if (requested == 0) return kMmPageSize;
    if (requested <= kMmMinimumAlignment) return kMmMinimumAlignment;
    return requested;
}

void MmAllocateContiguousMemory(X86Context& ctx, uint8_t* base) {
    AllocationEntry<AllocPageAligned, 1>(ctx, base);
}

void MmAllocateContiguousMemoryEx(X86Context& ctx, uint8_t* base) {
    uint32_t requested = GuestArg(ctx, base, 3);
    uint64_t alignment = ContiguousAlignment(requested);
    uint32_t result = 0;
    // Tested here as well as in AllocAlignedPhysical, so a bad alignment is logged while an
    // exhausted heap just returns 0. The address limits and the protection word are not used.
    if (std::has_single_bit(alignment)) {
        result = HostToGuest(AllocAlignedPhysical(GuestArg(ctx, base, 0), alignment));
    } else {
        LogError("MmAllocateContiguousMemoryEx", "Alignment 0x{:X} is not a power of two", requested);
    }
    SetGuestResult(ctx, result);
    GuestReturnStdcall(ctx, 5);
}

void MmAllocateSystemMemory(X86Context& ctx, uint8_t* base) {
    // The protection word is popped but not read.
    AllocationEntry<AllocPageAligned, 2>(ctx, base);
}

void MmFreeContiguousMemory(X86Context& ctx, uint8_t* base) {
    FreeGuestBlock(ctx, base);
}

void MmQueryAllocationSize(X86Context& ctx, uint8_t* base) {
    // Keeps the low 32 bits of the size, unlike ExQueryPoolBlockSize, which returns all 64.
    SetGuestResult(ctx, static_cast<uint32_t>(UsableSize(base, GuestArg(ctx, base, 0))));
    GuestReturnStdcall(ctx, 1);
}

void ExAllocatePool(X86Context& ctx, uint8_t* base) {
    AllocationEntry<GuestHeap::Alloc, 1>(ctx, base);
}

void ExAllocatePoolWithTag(X86Context& ctx, uint8_t* base) {
    // The tag is popped but not stored.
    AllocationEntry<GuestHeap::Alloc, 2>(ctx, base);
}

void ExFreePool(X86Context& ctx, uint8_t* base) {
    FreeGuestBlock(ctx, base);
}

void ExQueryPoolBlockSize(X86Context& ctx, uint8_t* base) {
    SetGuestResult64(ctx, UsableSize(base, GuestArg(ctx, base, 0)));
    GuestReturnStdcall(ctx, 1);
}

// Each line ties a guest address to its entry; MmFreeContiguousMemory is reached from two
// addresses.
TW_GUEST_FUNCTION(0x00429B04, MmAllocateContiguousMemory)
TW_GUEST_FUNCTION(0x00429C14, MmAllocateContiguousMemoryEx)
TW_GUEST_FUNCTION(0x00429C78, MmAllocateSystemMemory)
TW_GUEST_FUNCTION(0x00429B0C, MmFreeContiguousMemory)
TW_GUEST_FUNCTION(0x002B170D, MmFreeContiguousMemory)
TW_GUEST_FUNCTION(0x00429C84, MmQueryAllocationSize)
TW_GUEST_FUNCTION(0x00429C30, ExAllocatePool)
TW_GUEST_FUNCTION(0x00429BD0, ExAllocatePoolWithTag)
TW_GUEST_FUNCTION(0x00429C34, ExFreePool)
TW_GUEST_FUNCTION(0x00429C18, ExQueryPoolBlockSize)
