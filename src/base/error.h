// The one error type of the program. A call that can fail across a module
// boundary takes an `Error*` (which may be null when the caller does not care)
// and returns a plain result (false, null, 0); when it fails it describes why
// in the Error. Each module says once, in its interface, who writes the log
// line, so a failure is told exactly once: usually the caller (which adds
// what it was doing), while the rendering kit logs its own failures at the
// entry point, because most of its callers pass no Error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>

class Error {
public:
    Error() = default;

    // Whether an error was set.
    bool IsSet() const { return set_; }
    explicit operator bool() const { return set_; }

    // What went wrong, in words a player can pass on ("config.toml: Permission
    // denied"). Empty when nothing was set.
    const std::string& Message() const { return message_; }

    // The code the failure came with (an errno value, a VkResult, an NTSTATUS),
    // when it has one; 0 otherwise.
    int64_t Code() const { return code_; }
    bool HasCode() const { return hasCode_; }

    // Forgets the error.
    void Clear() { *this = Error(); }

    // Sets `message` (no code). Does nothing when `error` is null.
    static void Set(Error* error, std::string message);
    // Sets `message` and `code`. Does nothing when `error` is null.
    static void SetCode(Error* error, int64_t code, std::string message);
    // Sets "<what>: <system text of errno>" with the errno value as the code.
    // Does nothing when `error` is null.
    static void SetErrno(Error* error, std::string_view what, int errnoValue);

    // Sets a formatted message. Does nothing (formats nothing) when `error` is null.
    template <typename... Args>
    static void SetFmt(Error* error, fmt::format_string<Args...> format, Args&&... args) {
        if (error) Set(error, fmt::format(format, std::forward<Args>(args)...));
    }
    // Sets a formatted message with a code. Does nothing when `error` is null.
    template <typename... Args>
    static void SetCodeFmt(Error* error, int64_t code, fmt::format_string<Args...> format, Args&&... args) {
        if (error) SetCode(error, code, fmt::format(format, std::forward<Args>(args)...));
    }

    // Puts "<prefix>" before the message of a set error (a caller adding
    // which file or object it was working on); the code stays. Does nothing
    // when `error` is null or not set.
    static void AddPrefix(Error* error, std::string_view prefix);

private:
    std::string message_;
    int64_t code_ = 0;
    bool hasCode_ = false;
    bool set_ = false;
};
