// The frame profiler's figures without the window: the values of its rows
// (current or averaged over the histories), the derived rows and their
// formulas, the texts of its tables, and the "Copy Stats" text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gpu/profiler_timer.h"

// One set of the profiler's times in ms: the current values or the averages.
struct ProfilerTimes {
    double framePeriod = 0.0; // "Application"
    std::array<double, kProfilerTimerCount> timers {};

    double operator[](ProfilerRow row) const { return timers[static_cast<size_t>(row)]; }
    double& operator[](ProfilerRow row) { return timers[static_cast<size_t>(row)]; }
};

// The render thread's counters of its last frame.
struct ProfilerCounts {
    uint32_t drawCalls = 0;
    uint32_t stateChanges = 0;
    uint32_t commands = 0;
    uint32_t fastPipelineHits = 0; // h
    uint32_t pipelineLookups = 0;  // l: the lookups that were not fast hits
};

// A value of a row, worked out from one set of times.
using ProfilerRowValue = double (*)(const ProfilerTimes& times);

// The derived rows; differences are clamped at 0.
double GameThreadWork(const ProfilerTimes& t);   // Game Thread - Present
double RenderThreadBusy(const ProfilerTimes& t); // Render-Thread Work - Queue Wait (idle)
double DrawPreWork(const ProfilerTimes& t);      // Draw Handlers - Per-Draw Flush - Draw Calls (API)
double FlushWithoutPso(const ProfilerTimes& t);  // Per-Draw Flush - PSO Work
double GameLogic(const ProfilerTimes& t);        // Game Thread - Draw Recording - Present
double
RenderThreadAccounted(const ProfilerTimes& t); // Draw Handlers + Other Cmds + Begin CmdList Work + Queue Wait (idle)

// A row of one of the profiler's tables: a heading has no value.
struct ProfilerTableRow {
    const char* name;
    ProfilerRowValue value; // null: a heading
    bool fps;               // the "Performance" table's FPS columns apply
    const char* tooltip;    // null: none
};

// The rows of the "Performance", "RT Breakdown" (without its "Total Acct."
// line) and "GT Breakdown" tables, in order.
extern const std::array<ProfilerTableRow, 14> PerformanceRows;
extern const std::array<ProfilerTableRow, 11> RenderThreadRows;
extern const std::array<ProfilerTableRow, 4> GameThreadRows;
// The tooltip of the "Total Acct." line.
extern const char* const TotalAccountedTooltip;

// `value` as a share of `whole` in percent; 0 when the whole is not positive
// (the first frame has no period).
double SharePercent(double value, double whole);

// "%.3f ms (%.1f%%)": a value and its share of `whole`.
std::string FormatTimeAndShare(double value, double whole);
// "%.3f FPS" of 1,000 / max(0.001, value): 0 gives 1000000.000 FPS.
std::string FormatRowFps(double value);
// "%.3f ms".
std::string FormatTime(double value);
// "%.1f%% / %.1f%%": shares of the current and the average whole.
std::string FormatShares(double current, double currentWhole, double average, double averageWhole);

// The lines under "Per-Frame Command Counts", from the current PSO Work and
// Draw Calls (API) times and the counters; per-draw times are 0 without draw
// calls and the hit rate is 0 without lookups.
std::array<std::string, 6> CommandCountLines(const ProfilerTimes& current, const ProfilerCounts& counts);

// The "Copy Stats" text: averages, render-thread breakdown, command counts,
// game-thread breakdown and current values, in the template's layout.
std::string FormatCopyStats(const ProfilerTimes& current, const ProfilerTimes& average, const ProfilerCounts& counts);

// The two allocated-bytes figures of the "Memory" table, each "%d MB"; empty
// while either guest heap does not exist (the installer's frames). Reads each
// heap's figure under its lock. Any thread.
struct ProfilerMemoryFigures {
    std::string heap;
    std::string physicalHeap;
};
std::optional<ProfilerMemoryFigures> ReadProfilerMemoryFigures();

// The profiler's histories: every timer and the frame period at each of the
// last 256 UI frames in which the window was drawn, and one shared index.
// UI-frame thread only.
class ProfilerHistory {
public:
    // Stores `current` at the shared index (timers into their records'
    // histories).
    void Record(const ProfilerTimes& current);
    // The sum of each history times 1/256 (a history not yet full counts its
    // zeros).
    ProfilerTimes Averages() const;
    // Moves the shared index on, wrapping at 256.
    void Advance();
    uint32_t Index() const { return index_; }
    // Values of `row`'s history (or the frame period's, for nothing), oldest
    // first, taken just after Record (before Advance).
    std::array<float, kProfilerHistorySize> OldestFirst(std::optional<ProfilerRow> row) const;

private:
    std::array<double, kProfilerHistorySize> framePeriods_ {};
    uint32_t index_ = 0;
};

// The current values: every timer's published value and the frame period.
// Any thread (the values are read without locks).
ProfilerTimes ReadCurrentProfilerTimes();

// The render thread's last-frame counters. Any thread.
ProfilerCounts ReadProfilerCounts();
