// The game's own copies of the C library's memory and string routines,
// replaced by the host's C library working directly on guest memory, and
// its debug-string output. Every routine has the guest-call shape; the
// string and memory ones are cdecl (the caller removes the arguments).
// Pointers are guest addresses (0 stays null); a pointer result is the
// guest address of the host result, 0 for null.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

void GuestMemcpy(X86Context& ctx, uint8_t* base);  // (dst, src, count) -> dst; overlapping ranges copy as memmove
void GuestMemset(X86Context& ctx, uint8_t* base);  // (dst, byte, count) -> dst
void GuestStrcpy(X86Context& ctx, uint8_t* base);  // (dst, src) -> dst
void GuestStrncpy(X86Context& ctx, uint8_t* base); // (dst, src, count) -> dst
void GuestStrcat(X86Context& ctx, uint8_t* base);  // (dst, src) -> dst
void GuestStrncat(X86Context& ctx, uint8_t* base); // (dst, src, count) -> dst
void GuestStrchr(X86Context& ctx, uint8_t* base);  // (s, c) -> first match or 0
void GuestStrrchr(X86Context& ctx, uint8_t* base); // (s, c) -> last match or 0
void GuestStrstr(X86Context& ctx, uint8_t* base);  // (s, sub) -> first match or 0
void GuestStrcmp(X86Context& ctx, uint8_t* base);  // (a, b) -> <0, 0, >0
void GuestStrncmp(X86Context& ctx, uint8_t* base); // (a, b, count) -> <0, 0, >0
void GuestStricmp(X86Context& ctx, uint8_t* base); // (a, b) -> <0, 0, >0, ASCII letters without case
void GuestStrlen(X86Context& ctx, uint8_t* base);  // (s) -> length in edx:eax
void GuestStrupr(X86Context& ctx, uint8_t* base);  // (s) -> s, a-z raised in place
void GuestStrlwr(X86Context& ctx, uint8_t* base);  // (s) -> s, A-Z lowered in place
// (s or 0, delimiters) -> next token or 0. The position is kept per host
// thread, so every game thread tokenises on its own.
void GuestStrtok(X86Context& ctx, uint8_t* base);

// stdcall (string): hands the string to the host's debug output.
void XapiOutputDebugStringA(X86Context& ctx, uint8_t* base);

// Compares two strings with the ASCII letters folded to lower case, as the
// game's library does; bytes compare unsigned.
int CompareCaseless(const char* a, const char* b);
