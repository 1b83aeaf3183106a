/*
 * Runs the game's string and memory calls on the host's C library. Each routine takes its
 * arguments by index from the guest call, works on guest memory in place, stores a result and
 * returns in the guest's calling convention; ReturnPointer and ReturnInt do the last two steps for
 * most of them. The state kept between calls is GuestStrtok's position, one per host thread. The
 * list at the end pairs guest addresses with the routines.
 */
#include "kernel/crt_replacements.h"

#include <cstring>
#include <string_view>

#include "kernel/guest_string.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"

namespace {

char* Str(X86Context& ctx, uint8_t* base, unsigned index) {
    return GuestArgPtr<char>(ctx, base, index);
}

void ReturnPointer(X86Context& ctx, const void* host) {
    SetGuestResult(ctx, HostToGuest(host)); // null gives 0
    GuestReturnCdecl(ctx);
}

// A negative result keeps its bit pattern: -1 is stored as 0xFFFFFFFF.
void ReturnInt(X86Context& ctx, int value) {
    SetGuestResult(ctx, static_cast<uint32_t>(value));
    GuestReturnCdecl(ctx);
}

// strtok's position for the calling thread (a host pointer into guest memory).
thread_local char* tStrtokPosition = nullptr;

} // namespace

// Stops at the first differing byte or at the shared terminator, and returns the difference: "abc"
// against "ABD" gives 99 - 100 = -1, and "ab" against "abc" gives 0 - 99. Folding to lower case
// also fixes the order of the characters between 'Z' and 'a': '_' (95) sorts before 'A', which
// compares as 97.
int CompareCaseless(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(LowerAscii(*a));
        unsigned char cb = static_cast<unsigned char>(LowerAscii(*b));
        if (ca != cb || ca == 0) return int(ca) - int(cb);
    }
}

void GuestMemcpy(X86Context& ctx, uint8_t* base) {
    ReturnPointer(ctx, std::memmove(GuestArgPtr(ctx, base, 0), GuestArgPtr(ctx, base, 1), GuestArg(ctx, base, 2)));
}

void GuestMemset(X86Context& ctx, uint8_t* base) {
    // Only the low byte of the guest's word is used: 0x141 fills with 0x41.
    ReturnPointer(ctx, std::memset(GuestArgPtr(ctx, base, 0), GuestArg(ctx, base, 1) & 0xFF, GuestArg(ctx, base, 2)));
}

// Both pointers of a copy are the same base plus a guest address, so GCC's
// overlap analysis (with the sanitizer's instrumentation) sees them as one
// object and warns; whether the game's ranges overlap is the game's business,
// as with its own copies of these routines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"

void GuestStrcpy(X86Context& ctx, uint8_t* base) {
    ReturnPointer(ctx, std::strcpy(Str(ctx, base, 0), Str(ctx, base, 1)));
}

void GuestStrncpy(X86Context& ctx, uint8_t* base) {
    // The count covers the whole destination: "abc" with count 5 writes two zeros after the text,
    // and with count 3 no terminator.
    ReturnPointer(ctx, std::strncpy(Str(ctx, base, 0), Str(ctx, base, 1), GuestArg(ctx, base, 2)));
}

void GuestStrcat(X86Context& ctx, uint8_t* base) {
    ReturnPointer(ctx, std::strcat(Str(ctx, base, 0), Str(ctx, base, 1)));
}

void GuestStrncat(X86Context& ctx, uint8_t* base) {
    // Here the count limits the characters taken from the source, and a terminator follows them,
    // so up to count + 1 bytes are written.
    ReturnPointer(ctx, std::strncat(Str(ctx, base, 0), Str(ctx, base, 1), GuestArg(ctx, base, 2)));
}

#pragma GCC diagnostic pop

void GuestStrchr(X86Context& ctx, uint8_t* base) {
    // Searching for 0 finds the terminator, so the result is then the end of the string and not
    // null.
    ReturnPointer(ctx, std::strchr(Str(ctx, base, 0), static_cast<char>(GuestArg(ctx, base, 1) & 0xFF)));
}

void GuestStrrchr(X86Context& ctx, uint8_t* base) {
    ReturnPointer(ctx, std::strrchr(Str(ctx, base, 0), static_cast<char>(GuestArg(ctx, base, 1) & 0xFF)));
}

void GuestStrstr(X86Context& ctx, uint8_t* base) {
    ReturnPointer(ctx, std::strstr(Str(ctx, base, 0), Str(ctx, base, 1)));
}

void GuestStrcmp(X86Context& ctx, uint8_t* base) {
    ReturnInt(ctx, std::strcmp(Str(ctx, base, 0), Str(ctx, base, 1)));
}

void GuestStrncmp(X86Context& ctx, uint8_t* base) {
    ReturnInt(ctx, std::strncmp(Str(ctx, base, 0), Str(ctx, base, 1), GuestArg(ctx, base, 2)));
}

void GuestStricmp(X86Context& ctx, uint8_t* base) {
    ReturnInt(ctx, CompareCaseless(Str(ctx, base, 0), Str(ctx, base, 1)));
}

void GuestStrlen(X86Context& ctx, uint8_t* base) {
    // The 64-bit form fills edx as well, with 0 for any length below 4 GiB.
    SetGuestResult64(ctx, std::strlen(Str(ctx, base, 0)));
    GuestReturnCdecl(ctx);
}

void GuestStrupr(X86Context& ctx, uint8_t* base) {
    // `s` stays at the start because it is the result; `p` does the walking.
    char* s = Str(ctx, base, 0);
    for (char* p = s; *p; ++p) *p = UpperAscii(*p);
    ReturnPointer(ctx, s);
}

void GuestStrlwr(X86Context& ctx, uint8_t* base) {
    char* s = Str(ctx, base, 0);
    for (char* p = s; *p; ++p) *p = LowerAscii(*p);
    ReturnPointer(ctx, s);
}

// Cuts tokens in place by writing zeros over delimiters. For "a,,b" with ",", the first call
// returns "a" and keeps the position at the second comma; the next, with a null string, skips that
// comma and returns "b"; the third finds only the terminator and returns 0. The guest's string
// must stay in place between calls, since the position points into it.
void GuestStrtok(X86Context& ctx, uint8_t* base) {
    char* s = Str(ctx, base, 0);
    const char* delimiters = Str(ctx, base, 1);
    if (!s) s = tStrtokPosition;
    char* token = nullptr;
    if (s) {
        s += std::strspn(s, delimiters);
        if (*s) {
            token = s;
            s += std::strcspn(s, delimiters);
            // At the end of the string the position stays on the terminator instead of stepping
            // past it, so later calls keep returning 0.
            if (*s) *s++ = 0;
        }
    }
    // Stored even when no token was found, so a new string replaces the old position in every
    // case.
    tStrtokPosition = s;
    ReturnPointer(ctx, token);
}

void XapiOutputDebugStringA(X86Context& ctx, uint8_t* base) {
    if (uint32_t text = GuestArg(ctx, base, 0)) {
        os::OutputDebugString(
            std::string_view(reinterpret_cast<const char*>(base + text), BoundedGuestStringLength(base, text)));
    }
    // The one argument word is removed on both paths, also when the string was null.
    GuestReturnStdcall(ctx, 1);
}

// Two guest addresses share GuestMemcpy, so both get its handling of overlapping ranges.
TW_GUEST_FUNCTION(0x0037E820, GuestMemcpy)
TW_GUEST_FUNCTION(0x0037FDA0, GuestMemcpy)
TW_GUEST_FUNCTION(0x00380F60, GuestMemset)
TW_GUEST_FUNCTION(0x0037FC10, GuestStrcpy)
TW_GUEST_FUNCTION(0x0037F1E0, GuestStrncpy)
TW_GUEST_FUNCTION(0x0037FC20, GuestStrcat)
TW_GUEST_FUNCTION(0x00380720, GuestStrncat)
TW_GUEST_FUNCTION(0x002EC170, GuestStrchr)
TW_GUEST_FUNCTION(0x002EC190, GuestStrrchr)
TW_GUEST_FUNCTION(0x0037EB60, GuestStrstr)
TW_GUEST_FUNCTION(0x003800E0, GuestStrcmp)
TW_GUEST_FUNCTION(0x0037DEC0, GuestStrncmp)
TW_GUEST_FUNCTION(0x002EC0C0, GuestStricmp)
TW_GUEST_FUNCTION(0x0037FD10, GuestStrlen)
TW_GUEST_FUNCTION(0x002EC110, GuestStrupr)
TW_GUEST_FUNCTION(0x002EC140, GuestStrlwr)
TW_GUEST_FUNCTION(0x0038066D, GuestStrtok)
TW_GUEST_FUNCTION(0x002AAEDE, XapiOutputDebugStringA)
