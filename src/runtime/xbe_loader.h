// Loading the game executable (default.xbe) into guest memory. Every size,
// offset and address of the file is checked before a byte is copied: a file
// that is truncated, lies about its sizes, or would land outside the part of
// guest memory that belongs to the image is refused with a reason, never
// loaded in part.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "runtime/game_image.h"
#include "runtime/guest_memory.h"

// One section as the loader copies it.
struct XbeSection {
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawAddress; // file offset
    uint32_t rawSize;
};

// A checked executable: everything needed to copy it.
struct XbeLayout {
    GameImage image;
    std::vector<XbeSection> sections;
    bool hasTls = false;    // the TLS address lies in a section
    XbeTlsDirectory tls {}; // its contents as they will be loaded
};

// The entry point of an encoded value: the retail decoding when it lies below
// imageSize - 1000, the debug decoding when that does (the debug one wins
// when both do), else 0. `debugKey` receives which key was used.
uint32_t DecodeXbeEntryPoint(uint32_t encoded, uint32_t imageSize, bool* debugKey = nullptr);

// The guest addresses an executable may occupy: above page 0, below the
// guest heaps, and clear of the entries `table` writes into GuestLookupTable.
struct GuestImageWindow {
    uint64_t begin;
    uint64_t end;
    uint64_t lookupBegin; // used part of GuestLookupTable; empty when begin == end
    uint64_t lookupEnd;
};
GuestImageWindow ComputeGuestImageWindow(const GuestFunctionRow* table);

// Checks `file` completely. On success fills `layout` and returns true; on
// failure returns false and `error` says what is wrong, in words a player
// can pass on. Touches no guest memory.
bool ParseXbe(std::span<const uint8_t> file, const GuestImageWindow& window, XbeLayout& layout, Error* error = nullptr);

// Copies a checked executable into the guest block at `base` (headers, then
// each section's raw data; the rest of each section stays as it was, zero in
// a fresh block; the kernel import slots keep their file values), and
// publishes LoadedGameImage and a fresh GuestTlsDirectory (null without one).
void CopyXbeIntoGuest(std::span<const uint8_t> file, const XbeLayout& layout, uint8_t* base);

// ParseXbe with the window of GuestFunctionTable, then CopyXbeIntoGuest.
// Returns the decoded entry point, or 0 with `error` set.
uint32_t LoadXbe(std::span<const uint8_t> file, uint8_t* base, Error* error = nullptr);
