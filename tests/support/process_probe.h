// Test helpers that run a program and capture what it writes.
#pragma once

#include <string>
#include <vector>

struct ProbeResult {
    int exitCode = -1;
    std::string output;
};

// Runs argv[0] with its standard output (and error) on a pipe.
ProbeResult RunOnPipe(const std::vector<std::string>& argv);

// Runs argv[0] with its standard output (and error) on a pseudo-terminal.
ProbeResult RunOnPty(const std::vector<std::string>& argv);

// Path of a program built into the build tree's bin folder.
std::string BinPath(const char* name);
