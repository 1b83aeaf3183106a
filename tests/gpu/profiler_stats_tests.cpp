// The frame profiler's figures without a window: the rows' formulas and
// clamps, their texts and tooltips, the command counts, the
// "Copy Stats" text, the histories and the memory figures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gpu/profiler_stats.h"
#include "gpu/render_thread_state.h"
#include "support/guest_heaps.h"

namespace {

using Row = ProfilerRow;

// Current values with every timer distinct.
ProfilerTimes SampleCurrent() {
    ProfilerTimes t;
    // The frame period is a field of its own, not an entry indexed by Row, which is why the
    // history is asked for it with no row at all. At 16.0 ms it stands for 1000 / 16 = 62.5 FPS in
    // the texts.
    t.framePeriod = 16.0;
    t[Row::GpuFrame] = 8.0;
    t[Row::Present] = 2.0;
    // This total includes Present and Draw Recording: 10.0 - 2.0 gives the 8.0 of Game Thread
    // work, and 10.0 - 4.0 - 2.0 leaves 4.0 for Game Logic. Changing it moves the expectations in
    // the derived rows, both tables that show them and the copied text.
    t[Row::GameThread] = 10.0;
    t[Row::RenderThreadWork] = 7.0;
    t[Row::FrameFence] = 0.5;
    t[Row::PresentWait] = 0.125;
    t[Row::SwapChainAcquire] = 0.25;
    t[Row::FrameEndWait] = 1.5;
    t[Row::PsoWork] = 0.75;
    t[Row::PerDrawFlush] = 2.5;
    t[Row::DrawCallsApi] = 1.25;
    // The two queue waits differ so that a mix-up shows. The idle one, 2.0, is taken off
    // Render-Thread Work (7.0 - 2.0 = 5.0) and shown in the tables, while the copied text prints
    // the 3.0.
    t[Row::QueueWaitAll] = 3.0;
    t[Row::QueueWaitIdle] = 2.0;
    t[Row::DrawRecording] = 4.0;
    t[Row::StateFlush] = 1.0;
    t[Row::OtherCommands] = 1.5;
    // The handlers' time encloses the flush and the driver call, so it must stay at or above 2.5 +
    // 1.25 = 3.75 here; the 1.25 left over is Draw Pre-Work.
    t[Row::DrawHandlers] = 5.0;
    t[Row::BeginCommandListWork] = 0.2;
    return t;
}

// Averages where PSO Work exceeds the flush, so "(excl. PSO)" clamps.
ProfilerTimes SampleAverage() {
    ProfilerTimes t;
    // A repeating fraction makes the copied text round. Four significant digits turn 16.666...
    // into 16.67, and the 1.0 / 3.0 below into 0.3333.
    t.framePeriod = 50.0 / 3.0;
    t[Row::GpuFrame] = 7.5;
    t[Row::Present] = 2.25;
    t[Row::GameThread] = 9.875;
    t[Row::RenderThreadWork] = 6.5;
    // This prints in full as 0.0625, since leading zeros are not significant digits, while the 0.0
    // on the next line prints as a plain 0 without decimals.
    t[Row::FrameFence] = 0.0625;
    t[Row::PresentWait] = 0.0;
    t[Row::SwapChainAcquire] = 1.0 / 3.0;
    t[Row::FrameEndWait] = 1.125;
    t[Row::PsoWork] = 1.5;
    t[Row::PerDrawFlush] = 1.25;
    t[Row::DrawCallsApi] = 0.5;
    t[Row::QueueWaitAll] = 4.5;
    t[Row::QueueWaitIdle] = 1.0;
    t[Row::DrawRecording] = 3.5;
    t[Row::StateFlush] = 0.875;
    t[Row::OtherCommands] = 1.75;
    t[Row::DrawHandlers] = 2.0;
    t[Row::BeginCommandListWork] = 0.125;
    return t;
}

// What one table row must show. A row without a value is a heading, and a null tooltip means that
// the row must have none, not that the tooltip goes unchecked.
struct ExpectedRow {
    const char* name;
    std::optional<double> value; // for SampleCurrent(); nothing for a heading
    bool fps;
    const char* tooltip;
};

// Compares a table with its expected rows by position, so the order of the rows is part of the
// check. Each value is a function of the timers and is called here on SampleCurrent(). N comes
// from the array's type, so a table may grow without a change here, but its expected list must
// grow with it. A fatal assertion returns from this helper only, not from the test that called it.
template <size_t N>
void ExpectRows(const std::array<ProfilerTableRow, N>& rows, const std::vector<ExpectedRow>& expected) {
    // This has to be fatal: the loop runs to N and indexes both lists, so a shorter expected list
    // would be read past its end.
    ASSERT_EQ(rows.size(), expected.size());
    const ProfilerTimes current = SampleCurrent();
    for (size_t i = 0; i < N; ++i) {
        // Names the row in each failure message, since all rows fail at the same source lines.
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(rows[i].name, expected[i].name);
        // Heading or not must agree before going on. If only the table had a value, the next step
        // would dereference an empty optional.
        ASSERT_EQ(rows[i].value != nullptr, expected[i].value.has_value());
        if (rows[i].value) {
            // The comparison allows a few units in the last place, because values such as 0.2 have
            // no exact binary form.
            EXPECT_DOUBLE_EQ(rows[i].value(current), *expected[i].value);
        }
        EXPECT_EQ(rows[i].fps, expected[i].fps);
        if (expected[i].tooltip) {
            // A missing tooltip ends the comparison here, with its own message, before the texts
            // are compared.
            ASSERT_NE(rows[i].tooltip, nullptr);
            EXPECT_STREQ(rows[i].tooltip, expected[i].tooltip);
        } else {
            EXPECT_EQ(rows[i].tooltip, nullptr);
        }
    }
}

} // namespace

// The derived rows are computed from the raw timers on each call and are not stored, so the test
// can change one timer in a copy and call the same function again.
TEST(ProfilerRows, DerivedRowsAndTheirClamps) {
    const ProfilerTimes t = SampleCurrent();
    EXPECT_DOUBLE_EQ(GameThreadWork(t), 8.0);
    EXPECT_DOUBLE_EQ(RenderThreadBusy(t), 5.0);
    EXPECT_DOUBLE_EQ(DrawPreWork(t), 1.25);
    EXPECT_DOUBLE_EQ(FlushWithoutPso(t), 1.75);
    EXPECT_DOUBLE_EQ(GameLogic(t), 4.0);
    // The figure equals 5.0 Draw Handlers + 1.5 Other Cmds + 0.2 Begin CmdList Work + 2.0 idle
    // queue wait. The handlers' sub-rows are already inside the 5.0, so adding them as well would
    // count them twice.
    EXPECT_DOUBLE_EQ(RenderThreadAccounted(t), 8.7);

    // Each difference below zero shows 0.
    struct Case {
        // Each case overwrites a single timer so that its subtraction goes negative: 1.0 - 2.0 for
        // the first two, 3.0 - 2.5 - 1.25 = -0.75 for Draw Pre-Work, 2.5 - 3.0 = -0.5 for the
        // flush, and 10.0 - 9.0 - 2.0 = -1.0 for Game Logic.
        const char* name;
        ProfilerRowValue value;
        Row row;
        double set;
    } clamps[] = {
        {"Game Thread below Present", &GameThreadWork, Row::GameThread, 1.0},
        {"Render-Thread Work below its idle wait", &RenderThreadBusy, Row::RenderThreadWork, 1.0},
        {"Draw Handlers below flush and draws", &DrawPreWork, Row::DrawHandlers, 3.0},
        {"PSO Work above the flush", &FlushWithoutPso, Row::PsoWork, 3.0},
        {"Draw Recording and Present above Game Thread", &GameLogic, Row::DrawRecording, 9.0},
    };
    for (const Case& c : clamps) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one overwritten timer from leaking into the next.
        ProfilerTimes clamped = SampleCurrent();
        clamped[c.row] = c.set;
        // The clamp yields exactly zero, so no tolerance is needed.
        EXPECT_EQ(c.value(clamped), 0.0);
    }
}

TEST(ProfilerRows, ThePerformanceTable) {
    // The indentation is part of each name and carries the nesting, so the leading spaces are
    // compared too. "Game Thread" occurs twice and differs only in that and in its value: 8.0
    // under Work, a heading under Idle. The flag after the value is set on the Application row and
    // the three Work rows, which can be read as a rate; the waits leave it off.
    ExpectRows(
        PerformanceRows,
        {
            {"Application", 16.0, true,
             "Whole frame period, wall clock, Present to Present.\n\nThe budget: compare the Work rows below "
             "against it.\nWall-clock thread totals are in Copy Stats."},
            {"Work (non-idle)", std::nullopt, false,
             "Busy time only: what each stage actually spends working.\n\nThe biggest Work row against "
             "Application is the bottleneck."},
            {"    Game Thread", 8.0, true,
             "Game logic plus draw recording.\n\nThe CPU work that builds the frame; its waiting lives in the "
             "Idle rows below."},
            {"    Render Thread (async)", 5.0, true,
             "The render thread translating game commands into GPU API calls,\nwith its idle queue waits "
             "removed.\n\nRuns alongside the game thread; the wall-clock total is in Copy Stats."},
            {"    GPU (async)", 8.0, true,
             "Time the GPU spends drawing the frame.\n\nMeasured with GPU timestamp queries; runs on its own "
             "clock,\noverlaps the frame period."},
            {"Idle", std::nullopt, false,
             "Waiting, not work: deliberate pacing or one stage blocked on another.\n\nIt does not count "
             "toward the Work rows above."},
            {"    Game Thread", std::nullopt, false, nullptr},
            {"        Present", 2.0, false,
             "Video::Present on the game thread: draws the overlay UI and\nqueues the frame end for the render "
             "thread.\n\nThe (wait) row below is the time it was blocked."},
            {"            Frame End (wait)", 1.5, false,
             "Blocked waiting for the render thread to finish\na frame end.\n\nNear zero unless the render "
             "thread is the bottleneck,\nor the game thread waits on purpose (VSync, GPU bound)."},
            {"    Render Thread", std::nullopt, false, nullptr},
            {"        Frame Fence (wait)", 0.5, false,
             "Blocked waiting for the GPU to finish an older frame\n(backpressure from the buffered-frame "
             "pipeline)."},
            {"        Swap Chain Acquire", 0.25, false, "Acquiring a free backbuffer image from the swap chain."},
            {"        Present Wait (VSync)", 0.125, false,
             "VSync pacing: waiting on the swap chain between frames\n(Vsync ON FIFO only)."},
            {"        Queue Wait", 2.0, false,
             "Starved render thread: commands exhausted, waiting for the\ngame thread to send more.\n\nSame "
             "value as Queue Wait (idle) in the Render-Thread Breakdown."},
        });
}

TEST(ProfilerRows, TheRenderThreadBreakdown) {
    // The nested values add up: 1.25 pre-work + 2.5 flush + 1.25 driver calls = 5.0 Draw Handlers,
    // and inside the flush 0.75 PSO Work + 1.75 without it = 2.5. Queue Wait is the idle one, 2.0,
    // and not the 3.0 of all waits.
    ExpectRows(RenderThreadRows,
               {
                   {"Work (non-idle)", std::nullopt, false, nullptr},
                   {"Begin CmdList Work", 0.2, false,
                    "Resetting the command list for the next frame and freeing\none-frame resources.\n\nRuns outside "
                    "the main render-thread timer, so it comes on top\nof Render-Thread Work."},
                   {"Other Cmds", 1.5, false,
                    "Every command that is not a draw: texture and shader binds,\nconstant uploads, clears, viewport "
                    "changes, cleanup.\n\nHigh values mean too many small state changes between draws."},
                   {"Draw Handlers (total)", 5.0, false,
                    "All time spent handling draw commands on the render thread.\nCovers setup, state flush and the "
                    "driver draw call.\n\nSplit into the three rows below."},
                   {"  Draw Pre-Work", 1.25, false,
                    "Draw handler time minus flush and driver draw call.\n\nLeftover per-draw handling: primitive "
                    "conversion and small\nchecks before the draw goes out."},
                   {"  Per-Draw Flush", 2.5, false,
                    "Applying everything that changed before a draw can run:\nbarriers, multisample (MSAA) resolves, "
                    "bindings, constants.\n\nIncludes PSO Work; the rows below split it out."},
                   {"    PSO Work", 0.75, false,
                    "PSO = Pipeline State Object: the complete GPU setup for one draw,\nincluding shaders, blend and "
                    "depth handling.\nThis row is the cache lookup for that setup, plus building it on a miss.\n\nHigh "
                    "values mean cache misses or first-time shader builds."},
                   {"    (excl. PSO)", 1.75, false,
                    "Per-Draw Flush with the PSO time removed.\n\nIsolates the cost of applying state from pipeline "
                    "lookups."},
                   {"  Draw Calls (API)", 1.25, false,
                    "Time inside the actual GPU driver draw call.\n\nHigh here with many draws means the driver call "
                    "itself is\nexpensive, often from frequent state changes between draws."},
                   {"Idle", std::nullopt, false, nullptr},
                   {"Queue Wait (idle)", 2.0, false,
                    "Idle while the frame is open: the render thread ran out of\ncommands and waits for the game "
                    "thread to send more.\n\nNot real work. High values mean the render thread is starved\nand the "
                    "bottleneck is earlier in the pipeline.\nWaits while the next command list is still closed are "
                    "excluded."},
               });
    EXPECT_STREQ(TotalAccountedTooltip,
                 "Sum of the rows above: flush, draws, other commands,\ncommand list open and queue wait.\n\nCompare "
                 "with Render-Thread Work to see how much of the\nrender thread's time is explained.");
}

TEST(ProfilerRows, TheGameThreadBreakdown) {
    // The three outer rows split the 10.0 of the game thread without overlap: 4.0 logic + 4.0
    // recording + 2.0 Present. State Flush lies inside Draw Recording, so its 1.0 is not a further
    // share.
    ExpectRows(GameThreadRows,
               {
                   {"Game Logic", 4.0, false,
                    "Everything else the game does in a frame: simulation, scripts,\nanimation, collision.\n\n"
                    "Computed as the wall-clock Game Thread total minus Draw Recording minus Present."},
                   {"Draw Recording", 4.0, false,
                    "The game thread converting its draw calls into commands for the\nrender thread: vertex data "
                    "copies, vertex patching, queueing.\n\nRuns while the game builds the frame. Includes State "
                    "Flush."},
                   {"  State Flush", 1.0, false,
                    "Sending the settings that changed since the last draw:\ntextures, shaders, constants, blend "
                    "modes."},
                   {"Present", 2.0, false,
                    "Handing the finished frame over: waiting for the render thread\nand the GPU, showing the image, "
                    "then pacing to the target FPS.\n\nMostly waiting, not CPU work.\nThe (wait) rows under Present in "
                    "the main table show which\nside it waited on."},
               });
}

TEST(ProfilerTexts, TimesSharesAndRates) {
    // The texts are built while the array is initialised, so the loop below only compares strings.
    // A rate is 1000 / ms with a ceiling of 1000000: 0.0004 ms would give 2500000 and is held
    // there, as is 0.0. FormatShares takes each part followed by its whole, so 1 of 4 and 3 of 4
    // give 25.0% and 75.0%. The value 0.0625 lies exactly between two texts of three decimals and
    // goes to the even digit, 0.062.
    struct Case {
        std::string text, expected;
    } cases[] = {
        {FormatRowFps(0.0), "1000000.000 FPS"},
        {FormatRowFps(0.0004), "1000000.000 FPS"},
        {FormatRowFps(16.0), "62.500 FPS"},
        {FormatTimeAndShare(4.0, 16.0), "4.000 ms (25.0%)"},
        // The first frame has no period: a share of nothing is 0, not inf or nan.
        {FormatTimeAndShare(4.0, 0.0), "4.000 ms (0.0%)"},
        {FormatTimeAndShare(0.0, 0.0), "0.000 ms (0.0%)"},
        {FormatTime(0.0625), "0.062 ms"},
        {FormatShares(1.0, 4.0, 3.0, 4.0), "25.0% / 75.0%"},
        {FormatShares(1.0, 0.0, 0.0, 0.0), "0.0% / 0.0%"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(ProfilerTexts, CommandCounts) {
    // In order: draw calls, state changes, commands, then cache hits and the lookups that came on
    // top of them. The last two are added for the total, so 3 and 1 read as 3 / 4.
    ProfilerCounts counts {4, 12, 40, 3, 1};
    // The costs per draw divide milliseconds by the draws and show microseconds: 0.75 ms / 4 =
    // 187.50 us for PSO Work and 1.25 ms / 4 = 312.50 us for the API call.
    EXPECT_EQ(CommandCountLines(SampleCurrent(), counts), (std::array<std::string, 6> {
                                                              "  Draw Calls:        4",
                                                              "  State Changes:     12",
                                                              "  Total Commands:    40",
                                                              "  PSO / Draw:        187.50 us",
                                                              "  API Call / Draw:   312.50 us",
                                                              "  PSO Cache Hits:    3 / 4 (75.0%)",
                                                          }));
    // Without draws or lookups nothing is divided by zero.
    EXPECT_EQ(CommandCountLines(SampleCurrent(), {}), (std::array<std::string, 6> {
                                                          "  Draw Calls:        0",
                                                          "  State Changes:     0",
                                                          "  Total Commands:    0",
                                                          "  PSO / Draw:        0.00 us",
                                                          "  API Call / Draw:   0.00 us",
                                                          "  PSO Cache Hits:    0 / 0 (0.0%)",
                                                      }));
}

// The whole text is compared as one string, so labels, padding, blank lines and the final line
// break all count. Sections differ in their source: averages first, then the last frame's counts,
// and current values at the end.
TEST(ProfilerTexts, CopyStatsForKnownValues) {
    // Derived lines are worked out from the averages themselves: Draw Pre-Work is 2.0 - 1.25 - 0.5
    // = 0.25, Game Logic is 9.875 - 3.5 - 2.25 = 4.125, and the flush without PSO is 1.25 - 1.5,
    // shown as 0. The waiting line uses the timer of all queue waits, 4.5 on average and 3 at
    // present.
    const std::string expected = "AVERAGES:\n"
                                 "Application          16.67 ms\n"
                                 "GPU Frame            7.5 ms\n"
                                 "Present              2.25 ms\n"
                                 "Game Thread          9.875 ms\n"
                                 "Render-Thread Work   6.5 ms\n"
                                 "Present Wait         0 ms\n"
                                 "Frame Fence          0.0625 ms\n"
                                 "Swap Chain Acquire   0.3333 ms\n"
                                 "Frame End Wait       1.125 ms\n"
                                 "\n"
                                 "RENDER-THREAD BREAKDOWN (averages):\n"
                                 "PSO Work             1.5 ms\n"
                                 "Per-Draw Flush       1.25 ms\n"
                                 "  (excl. PSO)        0 ms\n"
                                 "Draw Calls (API)     0.5 ms\n"
                                 "Draw Handlers (tot)  2 ms\n"
                                 "  Draw Pre-Work      0.25 ms\n"
                                 "Other Cmds           1.75 ms\n"
                                 "Begin CmdList Work   0.125 ms\n"
                                 "Queue Wait (starved) 4.5 ms\n"
                                 "\n"
                                 "COMMAND COUNTS (last frame):\n"
                                 "Draw Calls            4\n"
                                 "State Changes         12\n"
                                 "Total Commands        40\n"
                                 "PSO per Draw          187.50 us\n"
                                 "API Call per Draw     312.50 us\n"
                                 "PSO Cache Hits        3 / 4 (75.0%)\n"
                                 "\n"
                                 "GAME-THREAD BREAKDOWN (averages):\n"
                                 "Draw Recording        3.5 ms\n"
                                 "  State Flush         0.875 ms\n"
                                 "Present (in GT)       2.25 ms\n"
                                 "Game Logic            4.125 ms\n"
                                 "\n"
                                 "CURRENT:\n"
                                 "Application          16 ms (62.5 FPS)\n"
                                 "GPU Frame            8 ms (125.0 FPS)\n"
                                 "Render-Thread Work   7 ms\n"
                                 "PSO Work (current)   0.75 ms\n"
                                 "Per-Draw Flush (cur) 2.5 ms\n"
                                 "Draw Handlers (cur)  5 ms\n"
                                 "  Draw Pre-Work(cur) 1.25 ms\n"
                                 "Draw Calls (cur)     1.25 ms\n"
                                 "Other Cmds (cur)     1.5 ms\n"
                                 "Queue Wait (cur)     3 ms\n"
                                 "Draw Recording (cur) 4 ms\n"
                                 "Present (in GT, cur) 2 ms\n"
                                 "Game Logic (cur)     4 ms\n";
    // Swapping the two sets would show at once in the costs per draw, which use the current times:
    // 0.75 ms / 4 gives 187.50 us, where the average 1.5 ms would give 375.00 us.
    EXPECT_EQ(FormatCopyStats(SampleCurrent(), SampleAverage(), {4, 12, 40, 3, 1}), expected);
}

TEST(ProfilerHistory, RecordsAtTheSharedIndexAndAveragesOver256) {
    ProfilerHistory history;
    ProfilerTimes times;
    // Multiples of the history size make the averages whole: one entry of 256.0 among 256 slots
    // averages 1.0, and 512.0 averages 2.0.
    times.framePeriod = 256.0;
    times[Row::GpuFrame] = 512.0;
    history.Record(times);
    // A history not yet full counts its zeros.
    ProfilerTimes averages = history.Averages();
    EXPECT_DOUBLE_EQ(averages.framePeriod, 1.0);
    EXPECT_DOUBLE_EQ(averages[Row::GpuFrame], 2.0);
    EXPECT_EQ(averages[Row::Present], 0.0);
    // Recording does not move the index. The caller advances it separately, so a second Record
    // before Advance would write the same slot.
    EXPECT_EQ(history.Index(), 0u);

    // Oldest first: the entry just recorded comes last.
    std::array<float, kProfilerHistorySize> periods = history.OldestFirst(std::nullopt);
    EXPECT_EQ(periods.back(), 256.0f);
    EXPECT_EQ(periods.front(), 0.0f);
    // The same order holds for a row's own history, chosen by passing the row in place of nullopt.
    EXPECT_EQ(history.OldestFirst(Row::GpuFrame).back(), 512.0f);

    // The index wraps: it runs from 1 up to the last slot, and the final step brings it back to 0,
    // where the first entry was recorded.
    for (uint32_t i = 1; i <= kProfilerHistorySize; ++i) {
        history.Advance();
        EXPECT_EQ(history.Index(), i % kProfilerHistorySize);
    }
    // After a full turn the slot is written again.
    times.framePeriod = 0.0;
    // The new 0.0 replaces the old 256.0 in slot 0. Were it kept or added to, the average would
    // still be 1.0.
    history.Record(times);
    EXPECT_EQ(history.Averages().framePeriod, 0.0);
}

// Memory shows only once both guest heaps exist (the installer's frames come
// before them).
TEST(ProfilerMemory, AbsentBeforeTheHeapsThenTheirAllocatedMegabytes) {
    // The heaps belong to the process, so another test may already have set them up. The check for
    // missing figures is made only when they do not exist yet.
    if (!GuestHeap::RegularInstance) {
        EXPECT_FALSE(ReadProfilerMemoryFigures().has_value());
    }
    SetUpGuestHeaps();
    // Other allocations may already be counted, so the test measures growth from this point and
    // expects no fixed total.
    const uint64_t regularBefore = GuestHeap::RegularAllocatedBytes();
    // The shift makes this exactly 3 MB, enough to show in figures that are cut to whole
    // megabytes.
    void* block = GuestHeap::Alloc(3u << 20);
    ASSERT_NE(block, nullptr);
    std::optional<ProfilerMemoryFigures> figures = ReadProfilerMemoryFigures();
    ASSERT_TRUE(figures.has_value());
    // The shift by 20 drops the part below a megabyte instead of rounding. The figures were read
    // with the block still allocated, and the total must not change between that read and this
    // one.
    EXPECT_EQ(figures->heap, fmt::format("{} MB", (GuestHeap::RegularAllocatedBytes()) >> 20));
    // Adding exactly 3 MB raises the truncated figure by 3 whatever the remainder was. The
    // comparison is not for equality, so extra bytes counted by the heap do no harm.
    EXPECT_GE(GuestHeap::RegularAllocatedBytes() >> 20, (regularBefore >> 20) + 3);
    EXPECT_EQ(figures->physicalHeap, fmt::format("{} MB", GuestHeap::PhysicalAllocatedBytes() >> 20));
    // Freed only after all the readings, because they must include the block.
    GuestHeap::Free(block);
}

// The counts come from what the render thread published at its last frame
// end, each to its own line.
TEST(ProfilerTexts, CommandCountsComeFromTheRenderThreadsLastFrame) {
    // Every counter has its own value, so two lines fed from each other's counter would fail. The
    // fast hits and the lookups are separate counts that add up to the total: 4 + 2 = 6, and 4 / 6
    // is 66.7%.
    LastFrameRenderCounters.drawCalls = 5;
    LastFrameRenderCounters.stateChanges = 17;
    LastFrameRenderCounters.commands = 61;
    LastFrameRenderCounters.fastPipelineHits = 4;
    LastFrameRenderCounters.pipelineLookups = 2;
    ProfilerTimes current;
    // Two timers are enough, as the lines use no others: 0.5 ms / 5 draws = 100.00 us and 1.0 ms /
    // 5 = 200.00 us.
    current[Row::PsoWork] = 0.5;
    current[Row::DrawCallsApi] = 1.0;
    EXPECT_EQ(CommandCountLines(current, ReadProfilerCounts()), (std::array<std::string, 6> {
                                                                    "  Draw Calls:        5",
                                                                    "  State Changes:     17",
                                                                    "  Total Commands:    61",
                                                                    "  PSO / Draw:        100.00 us",
                                                                    "  API Call / Draw:   200.00 us",
                                                                    "  PSO Cache Hits:    4 / 6 (66.7%)",
                                                                }));
    // The counters are global and outlive the test, so they go back to zero for whatever runs next
    // in the process.
    LastFrameRenderCounters.drawCalls = LastFrameRenderCounters.stateChanges = LastFrameRenderCounters.commands = 0;
    LastFrameRenderCounters.fastPipelineHits = LastFrameRenderCounters.pipelineLookups = 0;
}
