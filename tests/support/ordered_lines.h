// Checking a program's output for lines in a given order.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

// Success when each of `lines` occurs in `output`, each at or after the place
// where the one before it was found; otherwise a failure naming the first
// line missing or out of order, with the whole output.
inline testing::AssertionResult LinesInOrder(const std::string& output, std::initializer_list<const char*> lines) {
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = output.find(line, at);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "missing or out of order: " << line << "\n" << output;
        at = found;
    }
    return testing::AssertionSuccess();
}
