/*
 * Gives guest calls a fixed answer in place of real work. An entry may first write a constant
 * through one of its pointer words, then goes through Ignore or Return, which finish the guest
 * call by removing the return address and the argument words; TerminateOnCall alone does not
 * return. The registrations at the end bind one function to several guest addresses where the
 * shape fits, so a change to a function reaches every address listed with it. No host state is
 * kept between calls.
 */
#include "kernel/kernel_stubs.h"

#include <cstring>
#include <exception>

#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/ntstatus.h"

namespace {

// Stored as a u64, so the upper four bytes written are 0.
constexpr uint32_t kPlaceholderQword = 0xCAFEBABE;
// Also the number of context bytes XcSHAInit clears, so changing it alters how much guest memory
// all three fill routines write.
constexpr uint32_t kDigestSize = 20;
// Differs from the filler below, so a digest from XcSHAFinal does not match one from
// FillTwentyBytesStdcall5.
constexpr uint8_t kFinalDigestByte = 0xAA;
constexpr uint8_t kFilledDigestByte = 0xBB;
constexpr uint32_t kWrittenFour = 4;

// Words must equal the number of words the guest caller pushed, or esp is off by 4 for each word
// of difference. Ignore<2> moves esp by 12: 4 for the return address and 8 for the arguments. The
// caller finds in eax whatever it held before the call.
template <unsigned Words>
void Ignore(X86Context& ctx) {
    GuestReturnStdcall(ctx, Words);
}

// Takes the value already computed, so an argument passed as the result is read from the guest
// stack before GuestReturnStdcall moves esp.
template <unsigned Words>
void Return(X86Context& ctx, uint32_t value) {
    SetGuestResult(ctx, value);
    GuestReturnStdcall(ctx, Words);
}

} // namespace

// With no argument words, only the return address is removed. This also suits a cdecl routine,
// whose caller clears its own arguments.
void IgnoreNoArgs(X86Context& ctx, uint8_t*) {
    Ignore<0>(ctx);
}
void ReturnZeroNoArgs(X86Context& ctx, uint8_t*) {
    Return<0>(ctx, 0);
}
// The 2 is a plain result value, not a word count; the count is the template argument 0.
void ReturnTwoNoArgs(X86Context& ctx, uint8_t*) {
    Return<0>(ctx, 2);
}
void IgnoreStdcall1(X86Context& ctx, uint8_t*) {
    Ignore<1>(ctx);
}
void ReturnZeroStdcall1(X86Context& ctx, uint8_t*) {
    Return<1>(ctx, 0);
}
void ReturnOneStdcall1(X86Context& ctx, uint8_t*) {
    Return<1>(ctx, 1);
}
// The word is fetched while esp still points at the call's frame, and comes back in eax unchanged,
// 0 included.
void ReturnFirstArgStdcall1(X86Context& ctx, uint8_t* base) {
    Return<1>(ctx, GuestArg(ctx, base, 0));
}
void IgnoreStdcall2(X86Context& ctx, uint8_t*) {
    Ignore<2>(ctx);
}
void ReturnZeroStdcall2(X86Context& ctx, uint8_t*) {
    Return<2>(ctx, 0);
}
// Gives the same status as ExQueryNonVolatileSetting does for an index it does not know, without
// reading either word.
void ReturnNotFoundStdcall2(X86Context& ctx, uint8_t*) {
    Return<2>(ctx, kStatusObjectNameNotFound);
}

// The first word is not looked at. A second word of 5 gives 0, a second word of 0 gives
// 0xC0000001; the word is only tested, not followed as an address.
void SucceedIfSecondArgStdcall2(X86Context& ctx, uint8_t* base) {
    Return<2>(ctx, GuestArg(ctx, base, 1) != 0 ? kStatusSuccess : kStatusUnsuccessful);
}

// An output address of 0 skips the write but still returns 0, so the result does not tell whether
// the value was stored.
void WriteFourStdcall2(X86Context& ctx, uint8_t* base) {
    if (uint32_t out = GuestArg(ctx, base, 1)) GuestStore<uint32_t>(base, out, kWrittenFour);
    Return<2>(ctx, 0);
}

// Eight bytes must be writable at the address: the constant in the low four, zeros in the high
// four. An address of 0 skips the write and the result stays 0.
void WritePlaceholderQwordStdcall2(X86Context& ctx, uint8_t* base) {
    if (uint32_t out = GuestArg(ctx, base, 0)) GuestStore<uint64_t>(base, out, kPlaceholderQword);
    Return<2>(ctx, 0);
}

void IgnoreStdcall3(X86Context& ctx, uint8_t*) {
    Ignore<3>(ctx);
}
void ReturnZeroStdcall3(X86Context& ctx, uint8_t*) {
    Return<3>(ctx, 0);
}

// On 32-bit x86 a 64-bit result comes back in edx:eax, so clearing edx makes a caller that reads
// the pair see just the second word; a stale edx would end up in the upper half.
void ReturnSecondArgStdcall3(X86Context& ctx, uint8_t* base) {
    ctx.edx = 0;
    Return<3>(ctx, GuestArg(ctx, base, 1));
}

// Moves esp by 20: the return address and four words.
void IgnoreStdcall4(X86Context& ctx, uint8_t*) {
    Ignore<4>(ctx);
}
void ReturnZeroStdcall5(X86Context& ctx, uint8_t*) {
    Return<5>(ctx, 0);
}

// The output must have room for 20 bytes; a null pointer skips the fill. The other four words are
// not read, and eax keeps its old value, so the buffer is the only thing a caller gets.
void FillTwentyBytesStdcall5(X86Context& ctx, uint8_t* base) {
    if (uint8_t* out = GuestArgPtr(ctx, base, 4)) std::memset(out, kFilledDigestByte, kDigestSize);
    Ignore<5>(ctx);
}

void ReturnZeroStdcall6(X86Context& ctx, uint8_t*) {
    Return<6>(ctx, 0);
}
// All bits set, which a caller reading eax as signed sees as -1.
void ReturnMinusOneStdcall6(X86Context& ctx, uint8_t*) {
    Return<6>(ctx, 0xFFFFFFFF);
}
void ReturnZeroStdcall8(X86Context& ctx, uint8_t*) {
    Return<8>(ctx, 0);
}
void ReturnZeroStdcall9(X86Context& ctx, uint8_t*) {
    Return<9>(ctx, 0);
}
// Moves esp by 44: the return address and ten words.
void ReturnZeroStdcall10(X86Context& ctx, uint8_t*) {
    Return<10>(ctx, 0);
}

// Only the first 20 bytes of the context are cleared; whatever lies behind them keeps its content.
// A null context is skipped, and the argument word is removed all the same.
void XcSHAInit(X86Context& ctx, uint8_t* base) {
    if (uint8_t* context = GuestArgPtr(ctx, base, 0)) std::memset(context, 0, kDigestSize);
    Ignore<1>(ctx);
}

// The context word is not read, so the digest is the same for any input and does not depend on an
// earlier XcSHAInit. Two digests made here therefore compare equal. A null output skips the write.
void XcSHAFinal(X86Context& ctx, uint8_t* base) {
    if (uint8_t* digest = GuestArgPtr(ctx, base, 1)) std::memset(digest, kFinalDigestByte, kDigestSize);
    Ignore<2>(ctx);
}

// Makes no guest return, since control does not come back to the caller; both parameters stay
// unused.
void TerminateOnCall(X86Context&, uint8_t*) {
    std::terminate();
}

// Import slots, then the game-library routines each shape also serves.
TW_GUEST_FUNCTION(0x00429B4C, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x00429B7C, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x00429BD4, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x00429C28, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x00429C5C, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x00429C90, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x00014710, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x00029A00, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x000E53B0, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x000F4240, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x002B126A, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x002B17E8, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x002B9AE0, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x00351DE0, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x00367490, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x0036A8A0, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x0036AB00, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x0036BBE0, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x0037D7FC, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x0037EBE6, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x00388460, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x003CED20, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x003CF4C0, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x003DA150, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x0040634F, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x0041A46B, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x0041C0D5, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x0041CD65, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x0041D78A, IgnoreNoArgs)
TW_GUEST_FUNCTION(0x0041FF7F, IgnoreNoArgs)

TW_GUEST_FUNCTION(0x00429C3C, ReturnZeroNoArgs)
TW_GUEST_FUNCTION(0x0023DF30, ReturnZeroNoArgs)
TW_GUEST_FUNCTION(0x002BE430, ReturnZeroNoArgs)
TW_GUEST_FUNCTION(0x00335880, ReturnZeroNoArgs)
TW_GUEST_FUNCTION(0x00344160, ReturnZeroNoArgs)
TW_GUEST_FUNCTION(0x003D0F10, ReturnZeroNoArgs)
TW_GUEST_FUNCTION(0x003D3240, ReturnZeroNoArgs)

TW_GUEST_FUNCTION(0x00429BD8, ReturnTwoNoArgs)
TW_GUEST_FUNCTION(0x0013D180, ReturnTwoNoArgs)

TW_GUEST_FUNCTION(0x00429B14, IgnoreStdcall1)
TW_GUEST_FUNCTION(0x00429B70, IgnoreStdcall1)
TW_GUEST_FUNCTION(0x00429C68, IgnoreStdcall1)
TW_GUEST_FUNCTION(0x00429C70, IgnoreStdcall1)
TW_GUEST_FUNCTION(0x00254160, IgnoreStdcall1)
TW_GUEST_FUNCTION(0x002B5D00, IgnoreStdcall1)
TW_GUEST_FUNCTION(0x003D5F60, IgnoreStdcall1)
TW_GUEST_FUNCTION(0x0041FA98, IgnoreStdcall1)

TW_GUEST_FUNCTION(0x00429B30, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x00429B5C, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x00429BC8, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x00429C20, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x00429C24, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x00429C7C, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x00429C80, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x00429C88, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x000C2060, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x002B0CE1, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x003D4720, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x003E4FB4, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x003E52DC, ReturnZeroStdcall1)
TW_GUEST_FUNCTION(0x0041FF80, ReturnZeroStdcall1)

TW_GUEST_FUNCTION(0x00429B10, ReturnOneStdcall1)
TW_GUEST_FUNCTION(0x00429BF4, ReturnOneStdcall1)
TW_GUEST_FUNCTION(0x002AF4B3, ReturnOneStdcall1)
TW_GUEST_FUNCTION(0x003DD8A0, ReturnOneStdcall1)

TW_GUEST_FUNCTION(0x00429C4C, ReturnFirstArgStdcall1)

TW_GUEST_FUNCTION(0x00429BCC, IgnoreStdcall2)
TW_GUEST_FUNCTION(0x00429BE8, IgnoreStdcall2)
TW_GUEST_FUNCTION(0x000A9170, IgnoreStdcall2)
TW_GUEST_FUNCTION(0x002B18A2, IgnoreStdcall2)
TW_GUEST_FUNCTION(0x003D1320, IgnoreStdcall2)
TW_GUEST_FUNCTION(0x003D4950, IgnoreStdcall2)

TW_GUEST_FUNCTION(0x00429B60, ReturnZeroStdcall2)
TW_GUEST_FUNCTION(0x00429BBC, ReturnZeroStdcall2)
TW_GUEST_FUNCTION(0x00429C58, ReturnZeroStdcall2)
TW_GUEST_FUNCTION(0x002B0C27, ReturnZeroStdcall2)
TW_GUEST_FUNCTION(0x00314420, ReturnZeroStdcall2)
TW_GUEST_FUNCTION(0x003D0F40, ReturnZeroStdcall2)
TW_GUEST_FUNCTION(0x003E4148, ReturnZeroStdcall2)
TW_GUEST_FUNCTION(0x003E4164, ReturnZeroStdcall2)
TW_GUEST_FUNCTION(0x003E4180, ReturnZeroStdcall2)
TW_GUEST_FUNCTION(0x003E4916, ReturnZeroStdcall2)

TW_GUEST_FUNCTION(0x00429B2C, ReturnNotFoundStdcall2)
TW_GUEST_FUNCTION(0x00429AF8, SucceedIfSecondArgStdcall2)
TW_GUEST_FUNCTION(0x00429C08, WriteFourStdcall2)
TW_GUEST_FUNCTION(0x00429BC4, WritePlaceholderQwordStdcall2)

TW_GUEST_FUNCTION(0x00429B00, IgnoreStdcall3)
TW_GUEST_FUNCTION(0x00429B98, IgnoreStdcall3)
TW_GUEST_FUNCTION(0x0025A5E0, IgnoreStdcall3)
TW_GUEST_FUNCTION(0x002AE4FB, IgnoreStdcall3)
TW_GUEST_FUNCTION(0x002B1930, IgnoreStdcall3)

TW_GUEST_FUNCTION(0x00429AE8, ReturnZeroStdcall3)
TW_GUEST_FUNCTION(0x00429BF0, ReturnZeroStdcall3)
TW_GUEST_FUNCTION(0x00429C04, ReturnZeroStdcall3)
TW_GUEST_FUNCTION(0x00429C50, ReturnZeroStdcall3)
TW_GUEST_FUNCTION(0x00429C54, ReturnZeroStdcall3)
TW_GUEST_FUNCTION(0x003E5861, ReturnZeroStdcall3)
TW_GUEST_FUNCTION(0x0041FF85, ReturnZeroStdcall3)

TW_GUEST_FUNCTION(0x00429AF0, ReturnSecondArgStdcall3)

TW_GUEST_FUNCTION(0x00429C60, IgnoreStdcall4)
TW_GUEST_FUNCTION(0x00050C08, IgnoreStdcall4)
TW_GUEST_FUNCTION(0x0025A650, IgnoreStdcall4)
TW_GUEST_FUNCTION(0x002B1803, IgnoreStdcall4)

TW_GUEST_FUNCTION(0x00429AEC, ReturnZeroStdcall5)
TW_GUEST_FUNCTION(0x00429B20, ReturnZeroStdcall5)
TW_GUEST_FUNCTION(0x00429B84, ReturnZeroStdcall5)
TW_GUEST_FUNCTION(0x00429B88, ReturnZeroStdcall5)
TW_GUEST_FUNCTION(0x003E35B5, ReturnZeroStdcall5)

TW_GUEST_FUNCTION(0x00429C10, FillTwentyBytesStdcall5)
TW_GUEST_FUNCTION(0x002B1942, FillTwentyBytesStdcall5)

TW_GUEST_FUNCTION(0x00429C64, ReturnZeroStdcall6)
TW_GUEST_FUNCTION(0x00429B24, ReturnMinusOneStdcall6)

TW_GUEST_FUNCTION(0x00429B80, ReturnZeroStdcall8)
TW_GUEST_FUNCTION(0x003E57BE, ReturnZeroStdcall8)

TW_GUEST_FUNCTION(0x00429BB4, ReturnZeroStdcall9)

TW_GUEST_FUNCTION(0x00429B34, ReturnZeroStdcall10)
TW_GUEST_FUNCTION(0x00429B90, ReturnZeroStdcall10)
TW_GUEST_FUNCTION(0x00429B94, ReturnZeroStdcall10)

TW_GUEST_FUNCTION(0x00429AFC, TerminateOnCall)

TW_GUEST_FUNCTION(0x00429B9C, XcSHAInit)
TW_GUEST_FUNCTION(0x002B1936, XcSHAInit)
TW_GUEST_FUNCTION(0x00429BA0, XcSHAFinal)
TW_GUEST_FUNCTION(0x002B193C, XcSHAFinal)
