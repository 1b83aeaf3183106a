// Kernel exports of the debugging family: the debug print and the bug check.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "runtime/x86_context.h"

// Set by the first bug check of the run, after its report; later bug checks
// only log their code.
extern std::atomic<bool> BugCheckReported;

// The report a bug check prepares, with its code in eight hex digits and the
// four parameters 0.
std::string BugCheckReportText(uint32_t code);

// Logs "BugCheckMode {code}" (error, "KeBugCheck"); the first bug check of
// the run also logs its report. Returns to the caller: the game continues,
// as the report's "continue" choice would have it. Called directly by
// translated code; any thread.
void KeBugCheck(uint32_t code);

// Guest entries. DbgPrint is cdecl (format, arguments...): writes the
// formatted message (FormatGuestString) to standard output; eax 0.
void DbgPrint(X86Context& ctx, uint8_t* base);
void __imp__KeBugCheck(X86Context& ctx, uint8_t* base); // stdcall (code); eax unchanged
