// The x87 state images of guest memory: the translated x87 save and restore
// instructions and the 80-bit load call these to move a thread's x87 state
// (held in X86Context as doubles) to and from the processor's 80-bit formats.
// Their signatures are fixed by the translated code.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Image sizes of the save instruction's two forms.
constexpr uint32_t kX87StateImageSize32 = 108;
constexpr uint32_t kX87StateImageSize16 = 94;

// Writes the save image of `ctx`'s x87 state at guest `address`: control
// word, status word with TOP inserted, tag word and ST(0)..ST(7) as 80-bit
// values (every register converted, whatever its tag). `form32` picks the
// 108-byte form, else the 94-byte one. The instruction and operand pointer
// fields and the reserved halves of the 32-bit form are left as they are.
// The caller resets the unit afterwards.
void SaveX87StateImage(const X86Context& ctx, uint32_t address, uint8_t* base, bool form32);

// Reads the image at guest `address` back into `ctx`: control and status
// word as they stand, TOP from status bits 11-13, the tags, and each ST(i)
// converted with ReadExtended80.
void LoadX87StateImage(X86Context& ctx, uint32_t address, uint8_t* base, bool form32);

// The 80-bit extended value at `value` (10 bytes, little-endian) as a
// double, rounded once to nearest-even. Exponent 0x7FFF gives an infinity
// when the significand's fraction is 0, else a quiet NaN; exponent 0 reads as
// exponent 1; a significand without its integer bit is taken at face value.
double ReadExtended80(const uint8_t* value);

// Writes `value` as an 80-bit extended value to `out` (10 bytes). Exact for
// every finite double (denormals are normalised); NaN becomes the quiet NaN
// with significand 0xC000000000000000; the sign is kept in every case.
void WriteExtended80(double value, uint8_t* out);
