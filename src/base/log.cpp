/*
 * Builds each log line as one string and hands it to the os layer in a single write. DetectConsole
 * reads the terminal state into the colour flag and may set ConsoleAttached; while that is false,
 * LogToConsole drops the message before formatting it. OpenConsoleWindow can attach later but
 * leaves the colour flag as it was.
 */
#include "base/log.h"

#include <string>

#include "os/os.h"

std::atomic<bool> ConsoleAttached {false};

namespace {
// Read once at start-up, like the console output handle it stands for.
std::atomic<bool> gConsoleColours {false};
} // namespace

void DetectConsole() {
    gConsoleColours = os::StandardOutputIsTerminal();
    if (os::StandardOutputAvailable()) ConsoleAttached = true;
}

void OpenConsoleWindow() {
    if (ConsoleAttached) return;
    if (os::StandardOutputAvailable()) ConsoleAttached = true;
}

uint16_t LogLevelAttribute(uint32_t level) {
    switch (level) {
    case kLogInfo: return 0x7;
    case kLogSuccess: return 0xA;
    case kLogWarning: return 0xE;
    case kLogError: return 0xC;
    default: return 0x7;
    }
}

std::string FormatLogLine(std::string_view message, uint32_t level, const char* name, bool colour) {
    std::string line;
    line.reserve(message.size() + 32);
    if (colour) line += os::ConsoleAttributeEscape(LogLevelAttribute(level));
    if (name) fmt::format_to(std::back_inserter(line), "[{}] {}", name, message);
    else fmt::format_to(std::back_inserter(line), "{}", message);
    line += '\n';
    // The reset to attribute 7 follows the newline; without it the level's colour would run on
    // into later output.
    if (colour) line += os::ConsoleAttributeEscape(0x7);
    return line;
}

void LogToConsole(std::string_view message, uint32_t level, const char* name) {
    if (!ConsoleAttached.load(std::memory_order_relaxed)) return;
    os::WriteStandardOutput(FormatLogLine(message, level, name, gConsoleColours.load(std::memory_order_relaxed)));
}
