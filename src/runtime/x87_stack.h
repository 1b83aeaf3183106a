// The guest x87 register stack as host code pushes and pops it: a hook that
// hands a floating-point result to the game, or takes one a game function
// left, moves the stack the way the processor's load and store-and-pop do.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Status-word bits the stack moves touch.
constexpr uint16_t kX87StatusInvalid = 0x0001;    // IE
constexpr uint16_t kX87StatusStackFault = 0x0040; // SF
constexpr uint16_t kX87StatusC1 = 0x0200;         // with SF: 1 overflow, 0 underflow
constexpr uint16_t kX87StatusTopMask = 0x3800;    // TOP, bits 11-13
constexpr unsigned kX87StatusTopShift = 11;

// Tag values (the fourth, empty, is kX87TagEmpty).
constexpr uint8_t kX87TagValid = 0;
constexpr uint8_t kX87TagZero = 1;
constexpr uint8_t kX87TagSpecial = 2; // NaN, infinity

// The value the masked invalid-operation response produces (negative quiet
// NaN, the "real indefinite").
double X87Indefinite();

// Pushes `value`: TOP moves down by one (mirrored in the status word) and the
// new ST(0) gets the value and its tag; C1 cleared. When the register was not
// empty the stack overflows: ST(0) becomes the indefinite value and IE, SF and
// C1 are set, as with every exception masked. Calling thread's context only.
void PushX87(X86Context& ctx, double value);

// Pops ST(0) and returns it: its tag becomes empty, TOP moves up by one, C1
// is cleared. An empty ST(0) underflows: the result is the indefinite NaN, IE
// and SF are set (C1 0), and the stack is still popped.
double PopX87(X86Context& ctx);
