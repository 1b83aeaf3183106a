// The two guest heaps: the regular heap, which serves the game's own
// allocations, and the physical heap, which holds the host objects the game
// addresses (kernel objects behind handles, GPU records, sound buffers).
// Both live inside guest memory so every block has a 32-bit guest address.
//
// Translated code has the heap hooks compiled in: it takes a heap's lock,
// calls SegregatedHeapAllocate or SegregatedHeapFree with the heap's instance
// and releases the lock itself. The locks and instance pointers below are
// therefore shared with generated code and keep this shape.
#pragma once

#include <cstdint>
#include <mutex> // callers hold the locks with std::lock_guard

#include "runtime/host_critical_section.h"
#include "runtime/segregated_heap.h"
#include "runtime/x86_context.h"

// Physical-heap object header: an object lies 16 bytes into its block, after
// {u64 block size + 16, u64 host address of the block}.
constexpr uint32_t kPhysicalHeaderSize = 16;

namespace GuestHeap {

// Held around every allocate and free of its heap (recursive, like the
// critical sections the game's code was written against). Nothing else is
// taken while one is held; callers with a lock of their own take theirs first.
// Constant-initialised, so they work before and after every static
// constructor and destructor.
extern HostCriticalSection RegularLock;
extern SegregatedHeap* RegularInstance; // at guest 0x016A1000; null until Init
extern HostCriticalSection PhysicalLock;
extern SegregatedHeap* PhysicalInstance; // at guest 0xA0000000; null until Init

// Sets both heaps up over guest memory and logs their ranges; a second call
// does nothing. Requires GuestMemoryBase; called from start-up before any
// guest thread exists.
void Init();

// A regular-heap block of `size` bytes (0 is served as 1), not cleared; null
// when the heap is exhausted or `size` is beyond any block. Any thread.
void* Alloc(uint64_t size);

// A physical-heap block of `n` bytes with the object header in front: returns
// the host address 16 bytes into the block, whose guest address is the
// object's handle; the object has n - 16 bytes. Null when the heap is
// exhausted (the header is then not written). Any thread.
void* AllocPhysical(uint64_t n);

// Frees `pointer` in the heap that owns it: a regular block as itself, a
// physical object through the block address stored 8 bytes below it. Null
// does nothing; in debug builds an address neither heap handed out stops the
// process with a message. Any thread.
void Free(void* pointer);

// Whether `pointer` lies in the regular heap's part of guest memory (the
// ownership rule: everything below the physical heap).
bool IsRegular(const void* pointer);

// Bytes in use in each heap (fragment headers included), read under that
// heap's lock; 0 before Init.
uint64_t RegularAllocatedBytes();
uint64_t PhysicalAllocatedBytes();

} // namespace GuestHeap

// Host pointer of the GPU register aperture (guest 0xFD000000-0xFDFFFFFF);
// null until GuestHeap::Init.
extern uint8_t* Nv2aRegisterBase;

// Moves a block into a new regular-heap block of `size` bytes (0 is served as
// 1): zeroed first when `flags` has bit 3, then min(old usable size, size)
// bytes copied, then the old block freed in the heap that owns it. Returns
// the new block's guest address, or 0 when no block could be had, in which
// case the old block stays as it was. `guestAddress` 0 is a plain allocation.
// Called directly by translated code.
uint32_t GuestRealloc(uint32_t flags, uint32_t guestAddress, uint32_t size);

// Replacements of the game library's heap routines (guest-call shape). There
// is one regular heap for all of the game's heap handles.
void HeapAllocCdeclHook(X86Context& ctx, uint8_t* base); // cdecl; size is the third word
void HeapAllocHook(X86Context& ctx, uint8_t* base);      // (heap, flags, size)
void HeapReAllocHook(X86Context& ctx, uint8_t* base);    // (heap, flags, address, size)
void VirtualAllocHook(X86Context& ctx, uint8_t* base);   // (address, size, type, protection)
void FreeFirstArgHook(X86Context& ctx, uint8_t* base);   // (address, second word); eax kept
void HeapFreeHook(X86Context& ctx, uint8_t* base);       // (heap, flags, address); eax 0
void FreeSecondArgHook(X86Context& ctx, uint8_t* base);  // (first, address, third); eax 0
void HeapFreeTrueHook(X86Context& ctx, uint8_t* base);   // (heap, flags, address); eax 1
