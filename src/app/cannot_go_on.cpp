/*
 * Words the last message of a failing run: the terminate handler turns the current exception into
 * a reason, wraps it in a fixed sentence and reports it before aborting.
 */
#include "app/cannot_go_on.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>

#include <fmt/format.h>

#include "base/log.h"

std::string CannotGoOnText(std::string_view what) {
    return fmt::format("The program cannot go on: {}.", what);
}

std::string EscapedExceptionReason(const std::exception_ptr& exception) {
    if (!exception) return "an unknown error";
    try {
        // Rethrowing lets the catch clauses sort the exception by type. The specific ones must
        // precede std::exception, their base, which would otherwise take them.
        std::rethrow_exception(exception);
    } catch (const std::bad_alloc&) {
        return "out of memory: an allocation failed";
    } catch (const std::system_error& failure) {
        return fmt::format("a system resource could not be had ({}), most likely a thread or memory", failure.what());
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {}
    return "an unknown error";
}

void ReportUncaughtException() {
    const std::string text = CannotGoOnText(EscapedExceptionReason(std::current_exception()));
    LogError("*", "{}", text);
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}
