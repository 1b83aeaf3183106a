// The register record of one guest thread. Its layout is shared with the
// translated game code, so every offset below is binding.
#pragma once

#include <cstddef>
#include <cstdint>

// One 128-bit SSE register.
union XmmRegister {
    uint8_t u8[16];
    uint32_t u32[4];
    uint64_t u64[2];
    float f32[4];
    double f64[2];
};
static_assert(sizeof(XmmRegister) == 16);

struct X86Context {
    // General registers: 32-bit values, each in an 8-byte slot whose upper
    // half stays zero.
    uint32_t eax, eaxHigh;
    uint32_t ebx, ebxHigh;
    uint32_t ecx, ecxHigh;
    uint32_t edx, edxHigh;
    uint32_t esi, esiHigh;
    uint32_t edi, ediHigh;
    uint32_t ebp, ebpHigh;
    uint32_t esp, espHigh;
    uint8_t unused40[12];
    uint32_t fsBase;        // guest address of the thread's control block
    uint32_t stackBase;     // copied from the control block
    uint32_t eflagsStatus;  // CF, PF, AF, ZF, SF, OF at their x86 bit positions
    uint32_t eflagsControl; // DF (bit 10) among them
    uint32_t unused5C;
    XmmRegister xmm[8];
    uint32_t mxcsr;
    uint32_t unusedE4;
    double st[8]; // x87 registers by physical index; st(i) = st[(top + i) & 7]
    uint16_t x87Top;
    uint16_t x87Control;
    uint16_t x87Status; // TOP mirrored in bits 11-13
    uint8_t x87Tags[8]; // 0 valid, 1 zero, 2 special, 3 empty
    uint8_t hostOnly136[26];
    uint64_t hostThreadBlock; // host pointer of the control block to free at thread end; 0 if none
};

static_assert(offsetof(X86Context, eax) == 0x00);
static_assert(offsetof(X86Context, ebx) == 0x08);
static_assert(offsetof(X86Context, ecx) == 0x10);
static_assert(offsetof(X86Context, edx) == 0x18);
static_assert(offsetof(X86Context, esi) == 0x20);
static_assert(offsetof(X86Context, edi) == 0x28);
static_assert(offsetof(X86Context, ebp) == 0x30);
static_assert(offsetof(X86Context, esp) == 0x38);
static_assert(offsetof(X86Context, unused40) == 0x40);
static_assert(offsetof(X86Context, fsBase) == 0x4C);
static_assert(offsetof(X86Context, stackBase) == 0x50);
static_assert(offsetof(X86Context, eflagsStatus) == 0x54);
static_assert(offsetof(X86Context, eflagsControl) == 0x58);
static_assert(offsetof(X86Context, xmm) == 0x60);
static_assert(offsetof(X86Context, mxcsr) == 0xE0);
static_assert(offsetof(X86Context, st) == 0xE8);
static_assert(offsetof(X86Context, x87Top) == 0x128);
static_assert(offsetof(X86Context, x87Control) == 0x12A);
static_assert(offsetof(X86Context, x87Status) == 0x12C);
static_assert(offsetof(X86Context, x87Tags) == 0x12E);
static_assert(offsetof(X86Context, hostOnly136) == 0x136);
static_assert(offsetof(X86Context, hostThreadBlock) == 0x150);
static_assert(sizeof(X86Context) == 0x158);

constexpr uint32_t kFreshMxcsr = 0x1F80;     // all exceptions masked, round to nearest
constexpr uint16_t kFreshX87Control = 0x37F; // all masked, 64-bit precision, round to nearest
constexpr uint8_t kX87TagEmpty = 3;
constexpr uint32_t kThreadStartEflags = 0x202;

// A context in the state host code starts a call on a new context with:
// everything zero but MXCSR, the x87 control word and empty x87 tags.
inline X86Context MakeFreshContext() {
    X86Context ctx {};
    ctx.mxcsr = kFreshMxcsr;
    ctx.x87Control = kFreshX87Control;
    for (auto& tag : ctx.x87Tags) tag = kX87TagEmpty;
    return ctx;
}

// The shape of every translated function and every host function that
// translated code calls: (register record, guest memory base).
using GuestFunction = void(X86Context& ctx, uint8_t* base);
