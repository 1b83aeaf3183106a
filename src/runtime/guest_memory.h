// The 4 GiB guest memory block, the guest memory map and the function tables
// through which translated code finds host functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/x86_context.h"

// Host pointer of the guest memory block: a multiple of 4 GiB, or null when
// the reservation failed. Written once during static initialisation.
extern uint8_t* GuestMemoryBase;

constexpr uint64_t kGuestMemorySize = 0x1'0000'0000ULL;
constexpr uint32_t kGuestPageZeroSize = 0x1000;

// Guest memory map.
constexpr uint32_t kGuestImportSlotsBegin = 0x00429AE0; // 110 kernel import slots
constexpr uint32_t kGuestImportSlotsEnd = 0x00429C98;   // one past the last byte
constexpr uint32_t kGuestImportSlotCount = 110;
constexpr uint32_t kGuestLookupTableBase = 0x0067E8C0; // entry for A at base + 2*A
constexpr uint32_t kGuestRegularHeapBegin = 0x016A1000;
constexpr uint32_t kGuestRegularHeapEnd = 0xA0000000;
constexpr uint32_t kGuestPhysicalHeapBegin = 0xA0000000;
constexpr uint32_t kGuestPhysicalHeapEnd = 0xFD000000;
constexpr uint32_t kGuestGpuApertureBegin = 0xFD000000;
constexpr uint32_t kGuestGpuApertureEnd = 0xFE000000;

// Values an import slot holds as loaded (0x80000000 + ordinal); translated
// code maps a called slot value in this range back to the slot's address.
constexpr uint32_t kImportOrdinalValueFirst = 0x80000001;
constexpr uint32_t kImportOrdinalValueLast = 0x80000360;

// One row of the generated GuestFunctionTable.
struct GuestFunctionRow {
    uint64_t address;
    GuestFunction* function;
};
static_assert(sizeof(GuestFunctionRow) == 16);

// The generated, ascending table of every guest function with a host
// function, ended by a row whose address is 0.
extern const GuestFunctionRow GuestFunctionTable[];

// The five 4 GiB-aligned places the block may occupy, in the order tried.
constexpr uint64_t kGuestMemoryCandidates[5] = {0x1'0000'0000ULL, 0x2'0000'0000ULL, 0x3'0000'0000ULL, 0x4'0000'0000ULL,
                                                0x5'0000'0000ULL};

// Reserves the block at the first free candidate and makes page 0
// inaccessible. On failure prints one line to standard error, leaves
// GuestMemoryBase null and returns false. Call once, before any other thread.
bool ReserveGuestMemory();

// Writes every row of `table` that has a host function into GuestLookupTable,
// in table order (a later row overwrites the overlapping bytes of an earlier
// one fewer than 4 bytes below it). Requires the block.
void FillGuestLookupTable(const GuestFunctionRow* table);

// The static-initialisation step: reserve, then fill from GuestFunctionTable.
bool InitGuestMemory();

// The host function stored for guest code address `address` (null when none).
inline GuestFunction* LookupGuestFunction(uint32_t address) {
    uint64_t raw;
    std::memcpy(&raw, GuestMemoryBase + kGuestLookupTableBase + 2ULL * address, sizeof raw);
    return reinterpret_cast<GuestFunction*>(raw);
}

// The address translated code looks up when it calls through import slot
// `slotAddress` holding `value`: the slot itself for an ordinal value, else
// the value as an address.
constexpr uint32_t ResolveImportCallTarget(uint32_t value, uint32_t slotAddress) {
    return (value >= kImportOrdinalValueFirst && value <= kImportOrdinalValueLast) ? slotAddress : value;
}

// Guest <-> host pointers. A guest 0 stays null; a host pointer into the block
// becomes its low 32 bits (the base is 4 GiB-aligned).
template <typename T = uint8_t>
inline T* GuestToHost(uint32_t guest) {
    return guest ? reinterpret_cast<T*>(GuestMemoryBase + guest) : nullptr;
}
template <typename T = uint8_t>
inline T* GuestToHost(uint8_t* base, uint32_t guest) {
    return guest ? reinterpret_cast<T*>(base + guest) : nullptr;
}
inline uint32_t HostToGuest(const void* host) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host));
}

// Unaligned little-endian guest reads and writes.
template <typename T>
inline T GuestLoad(const uint8_t* base, uint32_t address) {
    T v;
    std::memcpy(&v, base + address, sizeof v);
    return v;
}
template <typename T>
inline void GuestStore(uint8_t* base, uint32_t address, T value) {
    std::memcpy(base + address, &value, sizeof value);
}
