// The game executable as loaded into guest memory: where it lies, where it
// starts and its TLS directory. Written by the executable loader at start-up
// (before any guest thread exists) and only read afterwards; the guest-thread
// set-up reads GuestTlsDirectory for every new thread.
#pragma once

#include <cstdint>

// The executable's TLS directory: six guest u32 values in file order.
struct XbeTlsDirectory {
    uint32_t rawDataStart; // guest address of the TLS template
    uint32_t rawDataEnd;   // one past its last byte
    uint32_t indexAddress; // guest address of the game's TLS index variable
    uint32_t callbacksAddress;
    uint32_t zeroFillSize; // bytes zeroed after the template
    uint32_t characteristics;
};
static_assert(sizeof(XbeTlsDirectory) == 24);

// Description of the loaded image.
struct GameImage {
    uint32_t baseAddress = 0; // the headers lie here
    uint32_t imageSize = 0;
    uint32_t headerSize = 0; // bytes copied to baseAddress
    uint32_t sectionCount = 0;
    uint32_t entryPoint = 0;    // decoded guest address, 0 when unusable
    bool debugEntryKey = false; // the entry point was encoded with the debug key
    uint32_t tlsAddress = 0;    // guest address of the TLS directory, as the header names it
};

// Null, or a host copy of the loaded executable's TLS directory. Freed by
// both exit routines (FreeGuestTlsDirectory).
extern XbeTlsDirectory* GuestTlsDirectory;

// The image last loaded; all zero before.
extern GameImage LoadedGameImage;

// Set just before the game's entry point runs as the first guest thread; the
// guest-thread set-up reads and clears it.
extern bool MainEntryPending;

// Points GuestTlsDirectory at a copy of `directory` (loading, main thread,
// before any guest thread exists).
void SetGuestTlsDirectory(const XbeTlsDirectory& directory);

// Sets GuestTlsDirectory to null. The copy itself stays readable, so a guest
// thread starting during shutdown never reads released memory.
void FreeGuestTlsDirectory();

// GuestTlsDirectory, read safely from any thread.
const XbeTlsDirectory* CurrentGuestTlsDirectory();
