// Kernel exports that reach the Xbox hardware layer: interrupts, deferred
// procedure calls, timers, PCI configuration space, synchronised execution,
// and the game routine that sets up the GPU register aperture. The host has
// none of that hardware: records are filled as the kernel fills them,
// interrupts can be connected but are never serviced.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Bus interrupt levels 0-27 have a vector (level + 48) and a table entry.
constexpr uint32_t kInterruptLevelCount = 28;
constexpr uint32_t kInterruptVectorBase = 48;

// Per-level record beside InterruptTable. Translated code has the connect
// compiled in and writes these fields at these places.
struct InterruptLevelRecord {
    uint8_t reserved0;
    uint8_t connected; // +1
    uint8_t reserved2[2];
    uint32_t mode; // +4
    uint32_t reserved8;
};
static_assert(sizeof(InterruptLevelRecord) == 12);

// Host address of the interrupt record connected at each level, or null;
// and the per-level records. Static storage, zero at start; written only by
// KeConnectInterrupt (during the game's start-up, without a lock).
extern void* InterruptTable[kInterruptLevelCount];
extern InterruptLevelRecord InterruptLevelTable[kInterruptLevelCount];

// The game's interrupt record (filled by KeInitializeInterrupt).
namespace interrupt_record {
constexpr uint32_t kServiceRoutine = 0;
constexpr uint32_t kServiceContext = 4;
constexpr uint32_t kBusInterruptLevel = 8;
constexpr uint32_t kIrql = 12;
constexpr uint32_t kConnected = 16; // byte
constexpr uint32_t kMode = 20;
} // namespace interrupt_record

// Guest entries (stdcall).
void HalGetInterruptVector(X86Context& ctx, uint8_t* base); // (level, irql out) -> vector or 0
void KeInitializeInterrupt(X86Context& ctx, uint8_t* base); // (record, routine, context, vector, irql, mode, share)
// (record) -> 1 when connected; 0 when the record is already connected, its
// level is taken, or its level lies beyond the table.
void KeConnectInterrupt(X86Context& ctx, uint8_t* base);
void KeInitializeDpc(X86Context& ctx, uint8_t* base);      // (record, routine, context)
void KeInitializeTimerEx(X86Context& ctx, uint8_t* base);  // (timer, type)
void HalReadWritePCISpace(X86Context& ctx, uint8_t* base); // (bus, slot, register, buffer, length, write)
// (interrupt, routine, context) -> low byte of the guest routine's eax; the
// routine runs on the calling thread with the context as its one argument.
void KeSynchronizeExecution(X86Context& ctx, uint8_t* base);

// Game routine (this-call, no stack arguments, ecx = the caller's object):
// stores the aperture's guest address in the object, sets bit 2 of the
// aperture word at 0x1804 and clears the words at 0x600140 and 0x9140; eax 1.
void InitGpuRegisterAperture(X86Context& ctx, uint8_t* base);
