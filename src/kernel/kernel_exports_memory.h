// Kernel exports that allocate, free and measure memory. The Mm allocations
// come from the physical heap, aligned, with the physical-object header
// {u64 size + 32, u64 block address} in the 16 bytes below the address the
// game receives; the Ex pool allocations are plain regular-heap blocks. For
// both, the u64 16 bytes below a block minus 32 is its usable size.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

constexpr uint32_t kMmPageSize = 4096;
constexpr uint32_t kMmMinimumAlignment = 16;

// A physical-heap block of `size` bytes (0 taken as 1) aligned to
// `alignment` (a power of two, at least 16), with the header below it.
// Returns its host address, or null when the heap is exhausted or the
// alignment is not a power of two. Any thread (takes the physical-heap lock).
void* AllocAlignedPhysical(uint64_t size, uint64_t alignment);

// The alignment MmAllocateContiguousMemoryEx uses for a requested one: 4096
// for 0, 16 for anything up to 16, else the value itself.
uint64_t ContiguousAlignment(uint32_t requested);

// Guest entries (stdcall). Allocations return the block's guest address, 0
// when the heap is exhausted; frees ignore 0.
void MmAllocateContiguousMemory(X86Context& ctx, uint8_t* base);   // (size), page-aligned
void MmAllocateContiguousMemoryEx(X86Context& ctx, uint8_t* base); // (size, lowest, highest, alignment, protection)
void MmAllocateSystemMemory(X86Context& ctx, uint8_t* base);       // (size, protection), page-aligned
void MmFreeContiguousMemory(X86Context& ctx, uint8_t* base);       // (address); eax unchanged
void MmQueryAllocationSize(X86Context& ctx, uint8_t* base);        // (address) -> usable size (u32)
void ExAllocatePool(X86Context& ctx, uint8_t* base);               // (size)
void ExAllocatePoolWithTag(X86Context& ctx, uint8_t* base);        // (size, tag)
void ExFreePool(X86Context& ctx, uint8_t* base);                   // (address); eax unchanged
void ExQueryPoolBlockSize(X86Context& ctx, uint8_t* base);         // (address) -> usable size in edx:eax
