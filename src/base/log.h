// The console log: the program's only log. One line per call, written to
// standard output while a console is attached, coloured by level on a terminal.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>

#include <fmt/core.h>

enum LogLevel : uint32_t {
    kLogInfo = 0,
    kLogSuccess = 1,
    kLogWarning = 2,
    kLogError = 3,
};

// Whether log lines are written. Set by DetectConsole at start-up; only ever
// goes from false to true.
extern std::atomic<bool> ConsoleAttached;

// Reads whether standard output is open and whether it is a terminal (which
// decides the colours). Called once at start-up before the first log line.
void DetectConsole();

// Opens a console when none is attached. Linux has no console to allocate: a
// program started without standard output stays silent. Sets ConsoleAttached
// when standard output is open.
void OpenConsoleWindow();

// Windows console attribute of a log level (7, 0xA, 0xE, 0xC; other levels 7).
uint16_t LogLevelAttribute(uint32_t level);

// Formats one log line, with colour escapes when `colour` is set:
// "[name] message\n" or "message\n" when name is null.
std::string FormatLogLine(std::string_view message, uint32_t level, const char* name, bool colour);

// Writes one log line (see FormatLogLine). Safe from any thread; the line and
// its colour changes are written in one piece.
void LogToConsole(std::string_view message, uint32_t level, const char* name);

template <typename... Args>
void LogFormat(uint32_t level, const char* name, fmt::format_string<Args...> format, Args&&... args) {
    if (!ConsoleAttached.load(std::memory_order_relaxed)) return;
    LogToConsole(fmt::format(format, std::forward<Args>(args)...), level, name);
}

template <typename... Args>
void LogInfo(const char* name, fmt::format_string<Args...> format, Args&&... args) {
    LogFormat(kLogInfo, name, format, std::forward<Args>(args)...);
}
template <typename... Args>
void LogSuccess(const char* name, fmt::format_string<Args...> format, Args&&... args) {
    LogFormat(kLogSuccess, name, format, std::forward<Args>(args)...);
}
template <typename... Args>
void LogWarning(const char* name, fmt::format_string<Args...> format, Args&&... args) {
    LogFormat(kLogWarning, name, format, std::forward<Args>(args)...);
}
template <typename... Args>
void LogError(const char* name, fmt::format_string<Args...> format, Args&&... args) {
    LogFormat(kLogError, name, format, std::forward<Args>(args)...);
}

// A "tell once" line: the first Warning or Error through it writes its log
// line, later calls write nothing until Reset (a device, a test or a state
// reset starts over). The flag is set even while no console is attached.
// Any thread: the first caller wins; a default-made LogOnce has told nothing.
class LogOnce {
public:
    template <typename... Args>
    void Warning(const char* name, fmt::format_string<Args...> format, Args&&... args) {
        if (!told_.exchange(true, std::memory_order_relaxed))
            LogFormat(kLogWarning, name, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void Error(const char* name, fmt::format_string<Args...> format, Args&&... args) {
        if (!told_.exchange(true, std::memory_order_relaxed))
            LogFormat(kLogError, name, format, std::forward<Args>(args)...);
    }
    // Whether the line was told since the last Reset.
    bool Told() const { return told_.load(std::memory_order_relaxed); }
    void Reset() { told_.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> told_ {false};
};
