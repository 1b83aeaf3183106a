// The kernel exports (and game-library routines) answered by a fixed
// behaviour: the game runs on a host without the Xbox hardware these calls
// reach. Each function is named by its shape: what it returns and how many
// argument words it removes (stdcall: esp += 4 + 4n; "NoArgs": esp += 4).
// "Ignore" leaves eax unchanged.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

void IgnoreNoArgs(X86Context& ctx, uint8_t* base);
void ReturnZeroNoArgs(X86Context& ctx, uint8_t* base);
void ReturnTwoNoArgs(X86Context& ctx, uint8_t* base);
void IgnoreStdcall1(X86Context& ctx, uint8_t* base);
void ReturnZeroStdcall1(X86Context& ctx, uint8_t* base);
void ReturnOneStdcall1(X86Context& ctx, uint8_t* base);
void ReturnFirstArgStdcall1(X86Context& ctx, uint8_t* base);
void IgnoreStdcall2(X86Context& ctx, uint8_t* base);
void ReturnZeroStdcall2(X86Context& ctx, uint8_t* base);
void ReturnNotFoundStdcall2(X86Context& ctx, uint8_t* base);        // 0xC0000034
void SucceedIfSecondArgStdcall2(X86Context& ctx, uint8_t* base);    // 0 if the second word is not 0, else 0xC0000001
void WriteFourStdcall2(X86Context& ctx, uint8_t* base);             // u32 4 through the second word; 0
void WritePlaceholderQwordStdcall2(X86Context& ctx, uint8_t* base); // u64 0xCAFEBABE through the first; 0
void IgnoreStdcall3(X86Context& ctx, uint8_t* base);
void ReturnZeroStdcall3(X86Context& ctx, uint8_t* base);
void ReturnSecondArgStdcall3(X86Context& ctx, uint8_t* base); // eax = second word, edx = 0
void IgnoreStdcall4(X86Context& ctx, uint8_t* base);
void ReturnZeroStdcall5(X86Context& ctx, uint8_t* base);
void FillTwentyBytesStdcall5(X86Context& ctx, uint8_t* base); // 20 bytes of 0xBB through the fifth word
void ReturnZeroStdcall6(X86Context& ctx, uint8_t* base);
void ReturnMinusOneStdcall6(X86Context& ctx, uint8_t* base);
void ReturnZeroStdcall8(X86Context& ctx, uint8_t* base);
void ReturnZeroStdcall9(X86Context& ctx, uint8_t* base);
void ReturnZeroStdcall10(X86Context& ctx, uint8_t* base);
// The digest routines: every digest the game computes is a fixed pattern.
void XcSHAInit(X86Context& ctx, uint8_t* base);  // (context): 20 bytes zeroed
void XcSHAFinal(X86Context& ctx, uint8_t* base); // (context, digest out): 20 bytes of 0xAA

// Ends the process at once through the standard library's terminate handler.
[[noreturn]] void TerminateOnCall(X86Context& ctx, uint8_t* base);
