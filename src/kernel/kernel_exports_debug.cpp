/*
 * Turns the game's debug prints and bug checks into host output and then lets the game run on.
 * DbgPrint formats from guest memory straight to standard output. A bug check goes through the
 * log, and one process-wide flag decides whether the long report follows the code line.
 */
#include "kernel/kernel_exports_debug.h"

#include "base/log.h"
#include "kernel/guest_format.h"
#include "os/os.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"

std::atomic<bool> BugCheckReported {false};

std::string BugCheckReportText(uint32_t code) {
    constexpr uint64_t kParameter = 0;
    return fmt::format("The running software triggered KeBugCheck with the following information\n"
                       "BugCheckCode: 0x{:08X}\n"
                       "BugCheckParameter1: 0x{:016X}\n"
                       "BugCheckParameter2: 0x{:016X}\n"
                       "BugCheckParameter3: 0x{:016X}\n"
                       "BugCheckParameter4: 0x{:016X}\n\n"
                       "This is the Xbox equivalent to a BSOD and would cause the console to automatically reboot\n\n"
                       "Continue Execution (Not Recommended)?\n",
                       code, kParameter, kParameter, kParameter, kParameter);
}

void KeBugCheck(uint32_t code) {
    LogError("KeBugCheck", "BugCheckMode {}", code);
    // The exchange sets the flag before the report is written, so when several threads bug-check
    // together just one reads false and goes on.
    if (BugCheckReported.exchange(true)) return;
    std::string report = BugCheckReportText(code);
    report.pop_back(); // the log line brings its own newline
    LogToConsole(report, kLogError, "KeBugCheck");
}

void DbgPrint(X86Context& ctx, uint8_t* base) {
    // At entry esp holds the return address and esp + 4 the format, so the variable arguments
    // begin at esp + 8.
    GuestArgumentWords args(base, uint64_t(ctx.esp) + 8);
    os::WriteStandardOutput(FormatGuestString(base, GuestArg(ctx, base, 0), args));
    SetGuestResult(ctx, 0);
    // Cdecl: the caller removes the arguments, whose number is not known here.
    GuestReturnCdecl(ctx);
}

void __imp__KeBugCheck(X86Context& ctx, uint8_t* base) {
    GuestStdcall<&KeBugCheck>(ctx, base);
}

TW_GUEST_FUNCTION(0x00429C74, DbgPrint)
TW_GUEST_FUNCTION(0x002B1948, DbgPrint)
TW_GUEST_FUNCTION(0x00429C94, __imp__KeBugCheck)
