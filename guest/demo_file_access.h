// The demo game's file work: its data files read through "d:", its save
// written and read through "u:", all by the game library's file routines at
// their game addresses (which the host replaces), as translated code calls
// them. The save routines themselves are the game's, at 0x2A4420 and
// 0x2AEC9A (translated_routines.h).
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Lists the data folder and reads and checks the data file. Logs what it
// found; false when the data cannot be used. Game-loop thread.
bool LoadDemoData(X86Context& ctx, uint8_t* base);
