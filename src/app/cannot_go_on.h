// The end of a run that cannot go on for want of memory or of a thread: said
// as such, in the log and where the player sees it, rather than as a bare
// abort or a hint at graphics drivers.
#pragma once

#include <exception>
#include <string>
#include <string_view>

// "The program cannot go on: <what>." Any thread.
std::string CannotGoOnText(std::string_view what);

// What an exception that escaped a thread says in that line: out of memory
// for std::bad_alloc, a system resource (most likely a thread or memory) with
// the system's words for std::system_error, else its what(). Any thread.
std::string EscapedExceptionReason(const std::exception_ptr& exception);

// The terminate handler (std::set_terminate at start-up): logs
// CannotGoOnText of the escaped exception as an error line, writes it to
// standard error (where a player or a bug report finds it) and aborts, so the
// default core dump still follows. Any thread; never returns.
[[noreturn]] void ReportUncaughtException();
