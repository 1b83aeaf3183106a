// The loaded game executable's TLS directory and the first-thread flag, as
// the guest-thread set-up reads them. Written by start-up before any guest
// thread exists and only read afterwards.
#pragma once

#include <cstdint>

// The executable's TLS directory: six guest u32 values in file order.
struct XbeTlsDirectory {
    uint32_t rawDataStart;    // guest address of the TLS template
    uint32_t rawDataEnd;      // one past its last byte
    uint32_t indexAddress;    // guest address of the game's TLS index variable
    uint32_t callbacksAddress;
    uint32_t zeroFillSize;    // bytes zeroed after the template
    uint32_t characteristics;
};
static_assert(sizeof(XbeTlsDirectory) == 24);

// Null, or a host copy of the loaded executable's TLS directory.
extern XbeTlsDirectory* GuestTlsDirectory;

// Set just before the game's entry point runs as the first guest thread; the
// guest-thread set-up reads and clears it.
extern bool MainEntryPending;
