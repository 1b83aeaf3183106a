/*
 * Maps the guest block at the first candidate address that works, then writes host function
 * pointers into a table inside it, so the reservation must succeed before the fill.
 */
#include "runtime/guest_memory.h"

#include <cstdio>

#include "os/os.h"

uint8_t* GuestMemoryBase = nullptr;

// Programs without translated code (the tests) see an empty table; the
// executable links the generated one, which replaces this definition.
extern const GuestFunctionRow GuestFunctionTable[];
__attribute__((weak)) extern const GuestFunctionRow GuestFunctionTable[] = {{0, nullptr}};

bool ReserveGuestMemory() {
    GuestMemoryBase = nullptr;
    Error error;
    for (uint64_t candidate : kGuestMemoryCandidates) {
        void* p = os::MapFixed(candidate, kGuestMemorySize, &error);
        if (p) {
            GuestMemoryBase = static_cast<uint8_t*>(p);
            break;
        }
    }
    if (!GuestMemoryBase) {
        std::fprintf(stderr, "Failed to allocate guest memory: error 0x%X\n", static_cast<unsigned>(error.Code()));
        return false;
    }
    // Guest addresses 0 to 0xFFF then fault on access, which catches reads and writes through a
    // null guest pointer.
    os::ProtectNoAccess(GuestMemoryBase, kGuestPageZeroSize);
    return true;
}

void FillGuestLookupTable(const GuestFunctionRow* table) {
    for (const GuestFunctionRow* row = table; row->address != 0; ++row) {
        // A null function skips just this row; only a zero address ends the table.
        if (!row->function) continue;
        uint64_t raw = reinterpret_cast<uint64_t>(row->function);
        // Eight-byte entries sit two bytes apart per address: 0x1000 lands at 0x0067E8C0 + 0x2000
        // = 0x006808C0.
        std::memcpy(GuestMemoryBase + kGuestLookupTableBase + 2ULL * row->address, &raw, sizeof raw);
    }
}

bool InitGuestMemory() {
    if (!ReserveGuestMemory()) return false;
    FillGuestLookupTable(GuestFunctionTable);
    return true;
}
