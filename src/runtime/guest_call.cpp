/*
 * Runs translated game functions from host code by laying out their arguments and return slot in
 * guest memory. Some calls use a fresh or copied context, so the callee's register changes reach
 * the caller only through the returned eax or an optional output context. The in-place calls share
 * the caller's context and therefore have to leave esp balanced. Calls by guest address pass
 * through one lookup that logs an address without a host function.
 */
#include "runtime/guest_call.h"

#include "base/log.h"
#include "runtime/x87_stack.h"

GuestFunction* FindGuestFunction(uint32_t address) {
    // The highest address for which the table base plus twice the address still leaves eight bytes
    // before the end of guest memory. Page zero is refused as well, so a null function pointer
    // from the game gives null here.
    constexpr uint64_t kLast = (kGuestMemorySize - 8 - kGuestLookupTableBase) / 2;
    if (!GuestMemoryBase || address < kGuestPageZeroSize || address > kLast) return nullptr;
    return LookupGuestFunction(address);
}

namespace {

// Writes `args` below `stackTop` (first argument lowest); returns the new top.
uint32_t PushArguments(uint8_t* base, uint32_t stackTop, std::span<const uint32_t> args) {
    // With stackTop 0x1000 and three words, esp becomes 0xFF4 and the words lie at 0xFF4, 0xFF8
    // and 0xFFC.
    uint32_t esp = stackTop - 4 * static_cast<uint32_t>(args.size());
    for (size_t i = 0; i < args.size(); ++i) GuestStore<uint32_t>(base, esp + 4 * static_cast<uint32_t>(i), args[i]);
    return esp;
}

GuestFunction* FindOrLog(uint32_t address, const char* caller) {
    GuestFunction* fn = FindGuestFunction(address);
    if (!fn) LogError(caller, "no host function for guest address 0x{:08X}", address);
    return fn;
}

} // namespace

X86Context PrepareGuestCall(const X86Context& caller, uint8_t* base, std::span<const uint32_t> args, uint32_t thisPtr) {
    return PrepareGuestCallAt(caller, base, caller.esp, args, thisPtr);
}

X86Context PrepareGuestCallAt(const X86Context& caller, uint8_t* base, uint32_t stackTop,
                              std::span<const uint32_t> args, uint32_t thisPtr) {
    X86Context ctx = MakeFreshContext();
    ctx.ebp = caller.ebp;
    ctx.fsBase = caller.fsBase;
    ctx.stackBase = caller.stackBase;
    uint32_t esp = stackTop - 4 * static_cast<uint32_t>(args.size());
    PushArguments(base, stackTop, args);
    ctx.esp = esp - 4; // return slot, left as it is
    ctx.ecx = thisPtr;
    return ctx;
}

uint32_t CallGuestFunction(const X86Context& caller, uint8_t* base, GuestFunction* fn,
                           std::initializer_list<uint32_t> args, uint32_t thisPtr, X86Context* out) {
    X86Context ctx = PrepareGuestCall(caller, base, std::span<const uint32_t>(args.begin(), args.size()), thisPtr);
    // The callee moves only the esp of this local context, so either convention works without any
    // clean-up here.
    fn(ctx, base);
    if (out) *out = ctx;
    return ctx.eax;
}

uint32_t CallGuestAddress(const X86Context& caller, uint8_t* base, uint32_t address,
                          std::initializer_list<uint32_t> args, uint32_t thisPtr, X86Context* out) {
    GuestFunction* fn = FindOrLog(address, "CallGuestAddress");
    // `out` is not written on this path.
    if (!fn) return 0;
    return CallGuestFunction(caller, base, fn, args, thisPtr, out);
}

uint32_t CallGuestFunctionAt(const X86Context& caller, uint8_t* base, uint32_t stackTop, GuestFunction* fn,
                             std::initializer_list<uint32_t> args, uint32_t thisPtr, X86Context* out) {
    X86Context ctx =
        PrepareGuestCallAt(caller, base, stackTop, std::span<const uint32_t>(args.begin(), args.size()), thisPtr);
    fn(ctx, base);
    if (out) *out = ctx;
    return ctx.eax;
}

uint32_t CallGuestOnCopiedContext(const X86Context& caller, uint8_t* base, GuestFunction* fn, uint32_t thisPtr,
                                  uint32_t arg) {
    X86Context copy = caller;
    copy.ecx = thisPtr;
    GuestStore<uint32_t>(base, caller.esp - 4, arg);
    // The callee finds `arg` at its esp + 4, where GuestArg looks for argument 0.
    copy.esp = caller.esp - 8;
    fn(copy, base);
    return copy.eax;
}

uint32_t CallGuestInPlace(X86Context& ctx, uint8_t* base, GuestFunction* fn, std::initializer_list<uint32_t> args,
                          GuestConvention callee) {
    const auto words = static_cast<uint32_t>(args.size());
    ctx.esp = PushArguments(base, ctx.esp, std::span<const uint32_t>(args.begin(), args.size())) - 4;
    fn(ctx, base);
    // Two words from esp 0x1000 start the callee at 0xFF4. A Cdecl callee comes back with 0xFF8
    // and needs the 8 added here; a Stdcall callee is already at 0x1000.
    if (callee == GuestConvention::Cdecl) ctx.esp += 4 * words;
    return ctx.eax;
}

uint32_t CallGuestAddressInPlace(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args,
                                 GuestConvention callee) {
    GuestFunction* fn = FindOrLog(address, "CallGuestAddressInPlace");
    if (fn) return CallGuestInPlace(ctx, base, fn, args, callee);
    // Nothing has been pushed yet, so esp already has its value from before the call.
    ctx.eax = 0;
    return 0;
}

double CallGuestAddressForX87Result(X86Context& ctx, uint8_t* base, uint32_t address,
                                    std::initializer_list<uint32_t> args, GuestConvention callee) {
    CallGuestAddressInPlace(ctx, base, address, args, callee);
    return PopX87(ctx);
}

void TailCallGuestAddress(X86Context& ctx, uint8_t* base, uint32_t address) {
    GuestFunction* fn = FindOrLog(address, "TailCallGuestAddress");
    if (fn) {
        fn(ctx, base);
        return;
    }
    // The number of arguments is unknown here, so only the return slot is removed.
    ctx.eax = 0;
    ctx.esp += 4;
}
