/*
 * Fills in an Error through a pointer that may be null; setting replaces an earlier error whole,
 * while AddPrefix changes only the text of one already set.
 */
#include "base/error.h"

#include <system_error>

void Error::Set(Error* error, std::string message) {
    if (!error) return;
    error->message_ = std::move(message);
    // Drops the code of an earlier SetCode, which would otherwise appear beside the new message.
    error->code_ = 0;
    error->hasCode_ = false;
    error->set_ = true;
}

void Error::SetCode(Error* error, int64_t code, std::string message) {
    if (!error) return;
    error->message_ = std::move(message);
    error->code_ = code;
    error->hasCode_ = true;
    error->set_ = true;
}

void Error::SetErrno(Error* error, std::string_view what, int errnoValue) {
    if (!error) return;
    // std::generic_category gives the strerror text without a thread-unsafe call.
    std::string text = std::generic_category().message(errnoValue);
    SetCode(error, errnoValue, what.empty() ? text : fmt::format("{}: {}", what, text));
}

void Error::AddPrefix(Error* error, std::string_view prefix) {
    if (!error || !error->set_) return;
    error->message_.insert(0, prefix);
}
