// The demo game's archives, through the game's own archive and voice-stream
// routines at their game addresses (which the mod loader's hooks wrap):
// - 0x1F7F0 (this-call on the archive object, the file name) reads the
//   ".one" file whole through the game library's file routines into a heap
//   block the object owns (+44; its size at +40); eax 1, or 0 when it
//   cannot be read (the object unchanged);
// - 0x1F360 (stdcall, the object) lays the owned file out as the game's
//   member table (+52): the count at +16, record i at +52 + 56 i from
//   record 2 on, each the file's entry with its data address in the block;
//   eax the member count, or 0 (the object unchanged) for a file that is no
//   archive;
// - 0x1F570 (this-call on the object: index, destination, completion object
//   or 0, completion value) copies a member's `size` bytes to the
//   destination (unpacking a member whose flags have bit 0, within the
//   file) and completes the read through 0x1F470 (stdcall: the
//   completion object, bytes, value; the object counts completions and keeps
//   the last bytes and value); eax the bytes, 0 for an index outside the
//   table;
// - 0x32A860 (esi the stream object, ebx the mode, edi the member index)
//   reads a member of the current voice archive (the name the voice
//   language word selects) by index;
// - 0x32A920 (esi the stream object, edi the file name; stack arguments
//   offset and length) reads a file by name from `offset`, at most `length`
//   bytes.
// Both voice starts record on the stream object how they were started and
// what they read, and log it with its checksum.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Opens and loads data/demo.one, reads every member (logging each one's size
// and checksum), keeps the texels of the dictionary texture the format tiles
// draw, then starts voice member 1 through the game's voice-start routine
// (0x32A9A0). Game-loop thread, once, after the data files are read.
void LoadDemoArchives(X86Context& ctx, uint8_t* base);

// Returns the archive object's file block and member table to the heap.
// Game-loop thread, at the end.
void ReleaseDemoArchives(X86Context& ctx, uint8_t* base);
