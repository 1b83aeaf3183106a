#include "runtime/guest_call.h"

#include "base/log.h"

GuestFunction* FindGuestFunction(uint32_t address) {
    constexpr uint64_t kLast = (kGuestMemorySize - 8 - kGuestLookupTableBase) / 2;
    if (!GuestMemoryBase || address < kGuestPageZeroSize || address > kLast) return nullptr;
    return LookupGuestFunction(address);
}

X86Context PrepareGuestCall(const X86Context& caller, uint8_t* base, std::span<const uint32_t> args, uint32_t thisPtr) {
    X86Context ctx = MakeFreshContext();
    ctx.ebp = caller.ebp;
    ctx.fsBase = caller.fsBase;
    ctx.stackBase = caller.stackBase;
    uint32_t esp = caller.esp - 4 * static_cast<uint32_t>(args.size());
    for (size_t i = 0; i < args.size(); ++i) GuestStore<uint32_t>(base, esp + 4 * static_cast<uint32_t>(i), args[i]);
    ctx.esp = esp - 4; // return slot, left as it is
    ctx.ecx = thisPtr;
    return ctx;
}

uint32_t CallGuestFunction(const X86Context& caller, uint8_t* base, GuestFunction* fn,
                           std::initializer_list<uint32_t> args, uint32_t thisPtr, X86Context* out) {
    X86Context ctx = PrepareGuestCall(caller, base, std::span<const uint32_t>(args.begin(), args.size()), thisPtr);
    fn(ctx, base);
    if (out) *out = ctx;
    return ctx.eax;
}

uint32_t CallGuestAddress(const X86Context& caller, uint8_t* base, uint32_t address,
                          std::initializer_list<uint32_t> args, uint32_t thisPtr, X86Context* out) {
    GuestFunction* fn = FindGuestFunction(address);
    if (!fn) {
        LogError("CallGuestAddress", "no host function for guest address 0x{:08X}", address);
        return 0;
    }
    return CallGuestFunction(caller, base, fn, args, thisPtr, out);
}
