// The demo game's file work: its data files read through "d:", its save
// written and read through "u:", all by the game library's file routines at
// their game addresses (which the host replaces), as translated code calls
// them. The save routines themselves are the game's, at 0x2A4420 and
// 0x2AEC9A (translated_routines.h).
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// A file read whole into a block of the game's heap.
struct DemoFileBlock {
    bool opened = false;  // the file exists and opened
    uint32_t address = 0; // guest address of the block; 0 when it could not be read
    uint32_t size = 0;
};

// Reads the file at `guestPath` through the game library's file routines into
// a block from its heap routine. Game-loop thread.
DemoFileBlock ReadDemoFile(X86Context& ctx, uint8_t* base, const char* guestPath);

// Returns a block to the game's heap (0 does nothing).
void FreeDemoBlock(X86Context& ctx, uint8_t* base, uint32_t address);

// Lists the data folder and reads and checks the data file. Logs what it
// found; false when the data cannot be used. Game-loop thread.
bool LoadDemoData(X86Context& ctx, uint8_t* base);
