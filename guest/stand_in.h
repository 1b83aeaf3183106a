// Stand-ins for translated game routines.
//
// The translated game code is not part of this project. Every game routine
// that host code runs (a hook calls the game routine it wraps, start-up calls
// the entry point) exists here as a function of the translated shape, named
// sub_0x<address>, listed in GuestFunctionTable under its game address, where
// a host replacement of the same address takes its row. A stand-in does the
// least its callers rely on: it removes its arguments as the game routine
// would, leaves a neutral result, and records the call so tests can see it;
// tests can script its result.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/x86_context.h"

// One stand-in routine.
struct StandInRoutine {
    uint32_t address;
    const char* name;      // what the game routine does
    uint8_t argumentWords; // stack words it takes
    GuestConvention convention;
    bool setsResult; // whether it writes eax
    uint32_t result; // the eax it leaves by default
};

// A recorded call: ecx and the first eight stack argument words.
struct StandInCall {
    uint32_t ecx = 0;
    uint32_t args[8] = {};
};

// Every stand-in routine, ascending by address.
std::span<const StandInRoutine> StandInRoutines();
const StandInRoutine* FindStandInRoutine(uint32_t address);

// The body of every stand-in: records the call, sets eax (the script's
// result when one is set, else the default) and removes the return slot and,
// for stdcall, the arguments. Any guest thread.
void RunStandIn(uint32_t address, X86Context& ctx, uint8_t* base);

// Records a call of the demo's own routine at `address` as a stand-in's is
// recorded (ecx and the first eight stack words), so tests see both alike;
// returns the script's result when one is set, else `result`. Any guest
// thread.
uint32_t RecordStandInCall(uint32_t address, X86Context& ctx, uint8_t* base, uint32_t result);

// Calls so far, and the last one. Any thread.
uint64_t StandInCallCount(uint32_t address);
std::optional<StandInCall> LastStandInCall(uint32_t address);

// Replaces the result of the stand-in at `address` by what `script` returns
// (it may also read and write guest memory); an empty script restores the
// default. For tests.
using StandInScript = std::function<uint32_t(X86Context& ctx, uint8_t* base)>;
void ScriptStandIn(uint32_t address, StandInScript script);

// Whether a script is set for `address`: a demo routine that stands at a
// stand-in's address (its row kept) leaves its own work to a test's script.
bool StandInScripted(uint32_t address);

// Forgets every recorded call and script.
void ResetStandIns();

// Defines the stand-in sub_<address> and lists it as translated code.
#define TW_STAND_IN(address)                                                                                           \
    void sub_##address(X86Context& ctx, uint8_t* base) {                                                               \
        RunStandIn(address, ctx, base);                                                                                \
    }                                                                                                                  \
    TW_TRANSLATED_FUNCTION(address, sub_##address)
