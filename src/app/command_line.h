// The program's command line: its parsing and the process-wide state that
// the game patches, the pipeline cache and start-up read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The boot options (base/process_state.h) and this flag are written by
// ApplyCommandLine before any guest thread exists; only read afterwards.
extern bool CommandLineDumpPipelineCache;

constexpr size_t kMaxCommandLineEvents = 256;

// Everything the command line says, before it is applied.
struct ParsedCommandLine {
    bool install = false;
    bool installCheck = false;
    bool useCwd = false;
    bool graphicsApiRetry = false;
    bool quickBoot = false;
    bool dumpPipelineCache = false;
    int32_t startLevel = -1;
    std::vector<int32_t> eventIds;
    bool playAllEvents = false;
    // Points into the argument list; null when absent.
    const char* sdlVideoDriver = nullptr;
    // Warnings for options without a value, in the order met; start-up logs
    // them (level 2, name "*").
    std::vector<std::string> warnings;
};

// Parses argv[1] onwards (`args` excludes the program name). Unknown tokens
// are ignored; an option without its value leaves a warning and its default.
// The result points into `args` for the video driver name.
ParsedCommandLine ParseCommandLine(std::span<char* const> args);

// A start level wins over events: with a level given, the event list is
// emptied and play-all cleared.
void PreferLevelOverEvents(ParsedCommandLine& options);

// Writes the boot options into the process-wide state (base/process_state.h)
// and the pipeline-cache dump flag above. CommandLineEventIds holds at most
// kMaxCommandLineEvents ids.
void ApplyCommandLine(const ParsedCommandLine& options);
