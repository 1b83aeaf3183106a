// The guest-call convention: how host entries read their arguments and
// return, and how host code calls translated code.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/guest_memory.h"

// ------------------------------------------------------- inside an entry

// The u32 argument word `index` (0-based): guest esp + 4 + 4*index.
inline uint32_t GuestArg(const X86Context& ctx, const uint8_t* base, unsigned index) {
    return GuestLoad<uint32_t>(base, ctx.esp + 4 + 4 * index);
}

// Argument `index` as a host pointer; 0 stays null.
template <typename T = uint8_t>
inline T* GuestArgPtr(const X86Context& ctx, uint8_t* base, unsigned index) {
    return GuestToHost<T>(base, GuestArg(ctx, base, index));
}

// Results: eax, or eax and edx for 64-bit values.
inline void SetGuestResult(X86Context& ctx, uint32_t value) {
    ctx.eax = value;
}
inline void SetGuestResult64(X86Context& ctx, uint64_t value) {
    ctx.eax = static_cast<uint32_t>(value);
    ctx.edx = static_cast<uint32_t>(value >> 32);
}

// Stack clean-up as the replaced function's convention requires.
inline void GuestReturnStdcall(X86Context& ctx, unsigned argumentWords) {
    ctx.esp += 4 + 4 * argumentWords;
}
inline void GuestReturnCdecl(X86Context& ctx) {
    ctx.esp += 4;
}

// ------------------------------------------- wrappers of ordinary functions

namespace guest_call_detail {

template <typename T>
constexpr unsigned WordsOf() {
    if constexpr (std::is_pointer_v<T>) return 1;
    else if constexpr (sizeof(T) == 8) return 2;
    else return 1;
}

template <typename T>
T ConvertArg(uint8_t* base, uint32_t lo, uint32_t hi) {
    if constexpr (std::is_pointer_v<T>) {
        return GuestToHost<std::remove_pointer_t<T>>(base, lo);
    } else if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<float>(lo);
    } else if constexpr (std::is_same_v<T, double>) {
        return std::bit_cast<double>((uint64_t(hi) << 32) | lo);
    } else if constexpr (sizeof(T) == 8) {
        return static_cast<T>((uint64_t(hi) << 32) | lo);
    } else if constexpr (std::is_same_v<T, bool>) {
        // A one-byte argument fills only the low byte of its stack word; the
        // game's code leaves the rest of the word as it happens to be.
        return static_cast<uint8_t>(lo) != 0;
    } else {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "unsupported guest argument type");
        return static_cast<T>(lo);
    }
}

template <typename R>
void StoreResult(X86Context& ctx, R value) {
    if constexpr (std::is_pointer_v<R>) {
        ctx.eax = HostToGuest(value);
    } else if constexpr (sizeof(R) == 8 && !std::is_floating_point_v<R>) {
        SetGuestResult64(ctx, static_cast<uint64_t>(value));
    } else {
        static_assert(!std::is_floating_point_v<R>,
                      "floating-point results go to the x87 stack; write the entry by hand");
        ctx.eax = static_cast<uint32_t>(value);
    }
}

template <typename... A>
constexpr std::array<unsigned, sizeof...(A)> WordOffsets() {
    std::array<unsigned, sizeof...(A)> offsets {};
    [[maybe_unused]] unsigned word = 0;
    [[maybe_unused]] unsigned i = 0;
    ((offsets[i++] = word, word += WordsOf<A>()), ...);
    return offsets;
}

template <typename Sig>
struct Traits;
template <typename R, typename... A>
struct Traits<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    static constexpr unsigned kWords = (0u + ... + WordsOf<A>());
    static constexpr auto kOffsets = WordOffsets<A...>();
};

template <typename T, typename Args, size_t... I>
Args ReadArgs([[maybe_unused]] const X86Context& ctx, [[maybe_unused]] uint8_t* base, std::index_sequence<I...>) {
    return Args {ConvertArg<std::tuple_element_t<I, Args>>(
        base, GuestArg(ctx, base, T::kOffsets[I]),
        WordsOf<std::tuple_element_t<I, Args>>() == 2 ? GuestArg(ctx, base, T::kOffsets[I] + 1) : 0)...};
}

template <auto Fn>
void Invoke(X86Context& ctx, uint8_t* base) {
    using T = Traits<decltype(Fn)>;
    using Args = typename T::Args;
    Args args = ReadArgs<T, Args>(ctx, base, std::make_index_sequence<std::tuple_size_v<Args>>());
    if constexpr (std::is_void_v<typename T::Result>) {
        std::apply(Fn, args);
    } else {
        StoreResult(ctx, std::apply(Fn, args));
    }
}

} // namespace guest_call_detail

// A guest entry for the ordinary function `Fn` with the stdcall convention:
// reads its arguments (pointers converted, 64-bit values from two words),
// calls it, stores the result and removes the arguments.
template <auto Fn>
void GuestStdcall(X86Context& ctx, uint8_t* base) {
    guest_call_detail::Invoke<Fn>(ctx, base);
    GuestReturnStdcall(ctx, guest_call_detail::Traits<decltype(Fn)>::kWords);
}

// The same with the cdecl convention (the caller removes the arguments).
template <auto Fn>
void GuestCdecl(X86Context& ctx, uint8_t* base) {
    guest_call_detail::Invoke<Fn>(ctx, base);
    GuestReturnCdecl(ctx);
}

// ------------------------------------------------ calling translated code

// Who removes a called guest function's stack arguments. Cdecl: the callee
// removes only the return slot (esp + 4), the caller the arguments. Stdcall:
// the callee removes both (esp + 4 + 4 per argument word). A member function
// (`this` in ecx, never on the stack) removes its stack arguments: Stdcall.
enum class GuestConvention : uint8_t { Cdecl, Stdcall };

// A guest address plus an offset, wrapping at 4 GiB as the game's 32-bit
// address arithmetic does (an offset read from guest memory may carry a sum
// past the top of the guest space).
constexpr uint32_t GuestOffset(uint32_t address, uint32_t offset) {
    return address + offset;
}

// The host function for a guest code address, or null when the address has
// no entry or lies beyond what the lookup table can describe.
GuestFunction* FindGuestFunction(uint32_t address);

// Prepares a fresh context on the calling guest thread's stack for a call
// with `args`: ebp, esp and fs base copied from `caller`, the words written
// below esp (first argument lowest), the return slot reserved but not
// written, and `thisPtr` in ecx.
X86Context PrepareGuestCall(const X86Context& caller, uint8_t* base, std::span<const uint32_t> args,
                            uint32_t thisPtr = 0);

// Calls `fn` on a fresh context prepared from `caller`; returns eax. `out`,
// when given, receives the callee's final context (esp after the callee's
// convention, edx, ...).
uint32_t CallGuestFunction(const X86Context& caller, uint8_t* base, GuestFunction* fn,
                           std::initializer_list<uint32_t> args, uint32_t thisPtr = 0, X86Context* out = nullptr);

// Same, for a guest address known only at run time (through GuestLookupTable).
// Returns 0 and logs when the address has no host function.
uint32_t CallGuestAddress(const X86Context& caller, uint8_t* base, uint32_t address,
                          std::initializer_list<uint32_t> args, uint32_t thisPtr = 0, X86Context* out = nullptr);

// Prepares a fresh context as above, with its stack at `stackTop` instead of
// the caller's esp (for calls a hook makes at a stack position of its own).
X86Context PrepareGuestCallAt(const X86Context& caller, uint8_t* base, uint32_t stackTop,
                              std::span<const uint32_t> args, uint32_t thisPtr = 0);

// Calls `fn` on a fresh context whose stack starts at `stackTop`; returns eax.
// Otherwise as CallGuestFunction.
uint32_t CallGuestFunctionAt(const X86Context& caller, uint8_t* base, uint32_t stackTop, GuestFunction* fn,
                             std::initializer_list<uint32_t> args, uint32_t thisPtr = 0, X86Context* out = nullptr);

// Calls `fn` on a copy of the caller's whole context (registers, flags, x87
// and SSE state) with ecx = `thisPtr` and one stack argument: `arg` is
// written at esp - 4 and the copy's esp lowered by 8 (argument and return
// slot). The copy's esp is not read back; the caller's context is unchanged.
// Returns the copy's eax.
uint32_t CallGuestOnCopiedContext(const X86Context& caller, uint8_t* base, GuestFunction* fn, uint32_t thisPtr,
                                  uint32_t arg);

// Calls `fn` on the calling context itself, as the game's own call at the
// same point would: `args` written below esp (first argument lowest), esp
// lowered past them and the return slot (not written), then, after the
// callee, the arguments removed when `callee` is Cdecl. ecx and the other
// registers are the caller's (set ecx first for a member function). Returns
// eax. On return esp is where it was before the call.
uint32_t CallGuestInPlace(X86Context& ctx, uint8_t* base, GuestFunction* fn, std::initializer_list<uint32_t> args,
                          GuestConvention callee);

// The same for a game function known only by its guest address (a function
// pointer read from guest memory), found through GuestLookupTable. An address
// without a host function is logged (level 3) and taken as a callee that
// returned 0 with its convention, so the stack stays balanced.
uint32_t CallGuestAddressInPlace(X86Context& ctx, uint8_t* base, uint32_t address, std::initializer_list<uint32_t> args,
                                 GuestConvention callee);

// The same for a game function whose result is floating point: after the
// call ST(0) is popped (PopX87) and returned; an empty stack gives the
// indefinite NaN with the invalid and stack-fault bits set.
double CallGuestAddressForX87Result(X86Context& ctx, uint8_t* base, uint32_t address,
                                    std::initializer_list<uint32_t> args, GuestConvention callee);

// Passes control to the game function at guest `address` (through
// GuestLookupTable) on the unchanged context: the hook's own return slot and
// arguments become the callee's, so the callee's return is the hook's return.
// A hook calls this as its last action (it may still read eax afterwards).
// An address without a host function is logged (level 3) and returns eax 0
// with esp + 4.
void TailCallGuestAddress(X86Context& ctx, uint8_t* base, uint32_t address);
