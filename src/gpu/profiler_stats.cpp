/*
 * Turns the raw profiler timers and render counters into derived figures, table rows and finished
 * text. Readings are first copied into plain ProfilerTimes and ProfilerCounts values, and the
 * derived figures are computed from those copies, so texts made from one copy agree with each
 * other. The tables pair labels with functions over such a copy, which serve current and averaged
 * times alike. ProfilerHistory keeps a ring of past frames: Record fills the current slot,
 * Averages and OldestFirst read the ring, and Advance comes last, moving on to the slot the next
 * frame overwrites.
 */
#include "gpu/profiler_stats.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "gpu/render_thread_state.h"
#include "runtime/guest_heap.h"

namespace {

using Row = ProfilerRow;

constexpr double kMsPerSecond = 1000.0;
// The FPS columns never divide by less than a microsecond.
constexpr double kMinFpsTime = 0.001;
// Multiplying the sum of a whole ring by this gives its mean. The divisor is the ring size from
// the first frame on, however few slots have been recorded.
constexpr double kHistoryWeight = 1.0 / kProfilerHistorySize;
constexpr uint64_t kBytesPerMegabyte = 1ull << 20;

double Timer(const ProfilerTimes& t, Row row) {
    return t[row];
}

// The row is a template argument, so each instance is a function of the times alone. That is the
// same shape as FramePeriod and the derived figures, and lets a table entry hold the address of
// either kind.
template <Row row>
double RawTimer(const ProfilerTimes& t) {
    return t[row];
}

double FramePeriod(const ProfilerTimes& t) {
    return t.framePeriod;
}

// Feeds the copied statistics text. The tables, RenderThreadBusy and RenderThreadAccounted read
// the separate QueueWaitIdle row instead, so the two figures can differ.
double QueueWaitAll(const ProfilerTimes& t) {
    return t[Row::QueueWaitAll];
}

// Converts milliseconds per frame to microseconds per draw: 2 ms over 500 draws gives 4. A frame
// without draws gives 0 instead of dividing by zero.
double PerDraw(double ms, uint32_t drawCalls) {
    return drawCalls ? ms * 1000.0 / drawCalls : 0.0;
}

// The two counters are added to get the total, so a fast hit must not also be counted as a lookup:
// 900 hits and 100 lookups give 90%. The sum is widened to 64 bits so that it cannot wrap, and 0
// is returned when there were none.
double HitPercent(const ProfilerCounts& c) {
    const uint64_t lookups = uint64_t(c.fastPipelineHits) + c.pipelineLookups;
    return lookups ? 100.0 * c.fastPipelineHits / static_cast<double>(lookups) : 0.0;
}

} // namespace

// Present runs inside the game thread's time, so it is taken out to leave the busy part: 14 ms
// with 5 ms of Present gives 9 ms. The timers are separate readings that need not match exactly,
// so here and in the differences below a negative result becomes 0.
double GameThreadWork(const ProfilerTimes& t) {
    return std::max(0.0, Timer(t, Row::GameThread) - Timer(t, Row::Present));
}

// Only the idle queue wait is removed here; other waits, such as the frame fence, are not
// subtracted.
double RenderThreadBusy(const ProfilerTimes& t) {
    return std::max(0.0, Timer(t, Row::RenderThreadWork) - Timer(t, Row::QueueWaitIdle));
}

// Flush and API time are both parts of the draw handlers' time, so what remains is the handling
// around them: 5 ms less 2 ms and 1.5 ms leaves 1.5 ms. PsoWork is not subtracted, as it is
// already inside PerDrawFlush.
double DrawPreWork(const ProfilerTimes& t) {
    return std::max(0.0, Timer(t, Row::DrawHandlers) - Timer(t, Row::PerDrawFlush) - Timer(t, Row::DrawCallsApi));
}

// PsoWork is nested in PerDrawFlush, so this and PsoWork add up to the flush time unless the clamp
// applies.
double FlushWithoutPso(const ProfilerTimes& t) {
    return std::max(0.0, Timer(t, Row::PerDrawFlush) - Timer(t, Row::PsoWork));
}

// What GameThreadWork leaves once draw recording is removed too. StateFlush is not subtracted,
// because it is part of DrawRecording and would be taken off twice.
double GameLogic(const ProfilerTimes& t) {
    return std::max(0.0, Timer(t, Row::GameThread) - Timer(t, Row::DrawRecording) - Timer(t, Row::Present));
}

// Adds only rows that do not overlap. PerDrawFlush, PsoWork and DrawCallsApi are left out since
// DrawHandlers already contains them. BeginCommandListWork is measured outside RenderThreadWork,
// so this sum can come out larger than that row.
double RenderThreadAccounted(const ProfilerTimes& t) {
    return Timer(t, Row::DrawHandlers) + Timer(t, Row::OtherCommands) + Timer(t, Row::BeginCommandListWork) +
           Timer(t, Row::QueueWaitIdle);
}

// clang-format off
const std::array<ProfilerTableRow, 14> PerformanceRows = {{
    {"Application", &FramePeriod, true,
     "Whole frame period, wall clock, Present to Present.\n\nThe budget: compare the Work rows below against it.\n"
     "Wall-clock thread totals are in Copy Stats."},
    {"Work (non-idle)", nullptr, false,
     "Busy time only: what each stage actually spends working.\n\nThe biggest Work row against Application is the "
     "bottleneck."},
    {"    Game Thread", &GameThreadWork, true,
     "Game logic plus draw recording.\n\nThe CPU work that builds the frame; its waiting lives in the Idle rows "
     "below."},
    {"    Render Thread (async)", &RenderThreadBusy, true,
     "The render thread translating game commands into GPU API calls,\nwith its idle queue waits removed.\n\n"
     "Runs alongside the game thread; the wall-clock total is in Copy Stats."},
    {"    GPU (async)", &RawTimer<Row::GpuFrame>, true,
     "Time the GPU spends drawing the frame.\n\nMeasured with GPU timestamp queries; runs on its own clock,\n"
     "overlaps the frame period."},
    {"Idle", nullptr, false,
     "Waiting, not work: deliberate pacing or one stage blocked on another.\n\nIt does not count toward the Work "
     "rows above."},
    {"    Game Thread", nullptr, false, nullptr},
    {"        Present", &RawTimer<Row::Present>, false,
     "Video::Present on the game thread: draws the overlay UI and\nqueues the frame end for the render thread.\n\n"
     "The (wait) row below is the time it was blocked."},
    {"            Frame End (wait)", &RawTimer<Row::FrameEndWait>, false,
     "Blocked waiting for the render thread to finish\na frame end.\n\nNear zero unless the render thread is the "
     "bottleneck,\nor the game thread waits on purpose (VSync, GPU bound)."},
    {"    Render Thread", nullptr, false, nullptr},
    {"        Frame Fence (wait)", &RawTimer<Row::FrameFence>, false,
     "Blocked waiting for the GPU to finish an older frame\n(backpressure from the buffered-frame pipeline)."},
    {"        Swap Chain Acquire", &RawTimer<Row::SwapChainAcquire>, false,
     "Acquiring a free backbuffer image from the swap chain."},
    {"        Present Wait (VSync)", &RawTimer<Row::PresentWait>, false,
     "VSync pacing: waiting on the swap chain between frames\n(Vsync ON FIFO only)."},
    {"        Queue Wait", &RawTimer<Row::QueueWaitIdle>, false,
     "Starved render thread: commands exhausted, waiting for the\ngame thread to send more.\n\nSame value as Queue "
     "Wait (idle) in the Render-Thread Breakdown."},
}};

// A null function marks a heading without a value, and leading spaces in a label show that the row
// is part of the one above it. The array size has to follow the number of rows: too small does not
// compile, too large leaves empty rows at the end.
const std::array<ProfilerTableRow, 11> RenderThreadRows = {{
    {"Work (non-idle)", nullptr, false, nullptr},
    {"Begin CmdList Work", &RawTimer<Row::BeginCommandListWork>, false,
     "Resetting the command list for the next frame and freeing\none-frame resources.\n\nRuns outside the main "
     "render-thread timer, so it comes on top\nof Render-Thread Work."},
    {"Other Cmds", &RawTimer<Row::OtherCommands>, false,
     "Every command that is not a draw: texture and shader binds,\nconstant uploads, clears, viewport changes, "
     "cleanup.\n\nHigh values mean too many small state changes between draws."},
    {"Draw Handlers (total)", &RawTimer<Row::DrawHandlers>, false,
     "All time spent handling draw commands on the render thread.\nCovers setup, state flush and the driver draw "
     "call.\n\nSplit into the three rows below."},
    {"  Draw Pre-Work", &DrawPreWork, false,
     "Draw handler time minus flush and driver draw call.\n\nLeftover per-draw handling: primitive conversion and "
     "small\nchecks before the draw goes out."},
    {"  Per-Draw Flush", &RawTimer<Row::PerDrawFlush>, false,
     "Applying everything that changed before a draw can run:\nbarriers, multisample (MSAA) resolves, bindings, "
     "constants.\n\nIncludes PSO Work; the rows below split it out."},
    {"    PSO Work", &RawTimer<Row::PsoWork>, false,
     "PSO = Pipeline State Object: the complete GPU setup for one draw,\nincluding shaders, blend and depth "
     "handling.\nThis row is the cache lookup for that setup, plus building it on a miss.\n\nHigh values mean cache "
     "misses or first-time shader builds."},
    {"    (excl. PSO)", &FlushWithoutPso, false,
     "Per-Draw Flush with the PSO time removed.\n\nIsolates the cost of applying state from pipeline lookups."},
    {"  Draw Calls (API)", &RawTimer<Row::DrawCallsApi>, false,
     "Time inside the actual GPU driver draw call.\n\nHigh here with many draws means the driver call itself is\n"
     "expensive, often from frequent state changes between draws."},
    {"Idle", nullptr, false, nullptr},
    {"Queue Wait (idle)", &RawTimer<Row::QueueWaitIdle>, false,
     "Idle while the frame is open: the render thread ran out of\ncommands and waits for the game thread to send "
     "more.\n\nNot real work. High values mean the render thread is starved\nand the bottleneck is earlier in the "
     "pipeline.\nWaits while the next command list is still closed are excluded."},
}};

// Describes the sum made by RenderThreadAccounted, so a term added or removed there has to be
// reflected in this text.
const char* const TotalAccountedTooltip =
    "Sum of the rows above: flush, draws, other commands,\ncommand list open and queue wait.\n\nCompare with "
    "Render-Thread Work to see how much of the\nrender thread's time is explained.";

// Game Logic, Draw Recording and Present together make up the GameThread timer, unless GameLogic
// was clamped to 0. State Flush is a part of Draw Recording and must not be added again.
const std::array<ProfilerTableRow, 4> GameThreadRows = {{
    {"Game Logic", &GameLogic, false,
     "Everything else the game does in a frame: simulation, scripts,\nanimation, collision.\n\nComputed as the "
     "wall-clock Game Thread total minus Draw Recording minus Present."},
    {"Draw Recording", &RawTimer<Row::DrawRecording>, false,
     "The game thread converting its draw calls into commands for the\nrender thread: vertex data copies, vertex "
     "patching, queueing.\n\nRuns while the game builds the frame. Includes State Flush."},
    {"  State Flush", &RawTimer<Row::StateFlush>, false,
     "Sending the settings that changed since the last draw:\ntextures, shaders, constants, blend modes."},
    {"Present", &RawTimer<Row::Present>, false,
     "Handing the finished frame over: waiting for the render thread\nand the GPU, showing the image, then pacing to "
     "the target FPS.\n\nMostly waiting, not CPU work.\nThe (wait) rows under Present in the main table show which\n"
     "side it waited on."},
}};
// clang-format on

double SharePercent(double value, double whole) {
    // A whole of zero or less gives 0, which covers the time before a first frame period is known.
    // The result is not capped: 20 of 16 gives 125.
    return whole > 0.0 ? value / whole * 100.0 : 0.0;
}

// For example, 4 of 16 becomes "4.000 ms (25.0%)".
std::string FormatTimeAndShare(double value, double whole) {
    return fmt::format("{:.3f} ms ({:.1f}%)", value, SharePercent(value, whole));
}

std::string FormatRowFps(double value) {
    // 20 ms becomes "50.000 FPS". The lower bound means a time of 0 shows as 1000000.000 FPS
    // instead of infinity.
    return fmt::format("{:.3f} FPS", kMsPerSecond / std::max(kMinFpsTime, value));
}

std::string FormatTime(double value) {
    return fmt::format("{:.3f} ms", value);
}

// Each value is set against its own whole, the current one first: 4 of 16 and 5 of 10 give "25.0%
// / 50.0%".
std::string FormatShares(double current, double currentWhole, double average, double averageWhole) {
    return fmt::format("{:.1f}% / {:.1f}%", SharePercent(current, currentWhole), SharePercent(average, averageWhole));
}

// The per-draw lines divide current times, not averages, because the counts also describe a single
// frame. The padding inside the strings lines the values up in a column.
std::array<std::string, 6> CommandCountLines(const ProfilerTimes& current, const ProfilerCounts& c) {
    return {
        fmt::format("  Draw Calls:        {}", c.drawCalls),
        fmt::format("  State Changes:     {}", c.stateChanges),
        fmt::format("  Total Commands:    {}", c.commands),
        fmt::format("  PSO / Draw:        {:.2f} us", PerDraw(current[Row::PsoWork], c.drawCalls)),
        fmt::format("  API Call / Draw:   {:.2f} us", PerDraw(current[Row::DrawCallsApi], c.drawCalls)),
        fmt::format("  PSO Cache Hits:    {} / {} ({:.1f}%)", c.fastPipelineHits,
                    c.fastPipelineHits + c.pipelineLookups, HitPercent(c)),
    };
}

std::string FormatCopyStats(const ProfilerTimes& cur, const ProfilerTimes& avg, const ProfilerCounts& c) {
    return fmt::format(
        "AVERAGES:\n"
        "Application          {:.4g} ms\n"
        "GPU Frame            {:.4g} ms\n"
        "Present              {:.4g} ms\n"
        "Game Thread          {:.4g} ms\n"
        "Render-Thread Work   {:.4g} ms\n"
        "Present Wait         {:.4g} ms\n"
        "Frame Fence          {:.4g} ms\n"
        "Swap Chain Acquire   {:.4g} ms\n"
        "Frame End Wait       {:.4g} ms\n"
        "\n"
        "RENDER-THREAD BREAKDOWN (averages):\n"
        "PSO Work             {:.4g} ms\n"
        "Per-Draw Flush       {:.4g} ms\n"
        "  (excl. PSO)        {:.4g} ms\n"
        "Draw Calls (API)     {:.4g} ms\n"
        "Draw Handlers (tot)  {:.4g} ms\n"
        "  Draw Pre-Work      {:.4g} ms\n"
        "Other Cmds           {:.4g} ms\n"
        "Begin CmdList Work   {:.4g} ms\n"
        "Queue Wait (starved) {:.4g} ms\n"
        "\n"
        "COMMAND COUNTS (last frame):\n"
        "Draw Calls            {}\n"
        "State Changes         {}\n"
        "Total Commands        {}\n"
        "PSO per Draw          {:.2f} us\n"
        "API Call per Draw     {:.2f} us\n"
        "PSO Cache Hits        {} / {} ({:.1f}%)\n"
        "\n"
        "GAME-THREAD BREAKDOWN (averages):\n"
        "Draw Recording        {:.4g} ms\n"
        "  State Flush         {:.4g} ms\n"
        "Present (in GT)       {:.4g} ms\n"
        "Game Logic            {:.4g} ms\n"
        "\n"
        "CURRENT:\n"
        "Application          {:.4g} ms ({:.1f} FPS)\n"
        "GPU Frame            {:.4g} ms ({:.1f} FPS)\n"
        "Render-Thread Work   {:.4g} ms\n"
        "PSO Work (current)   {:.4g} ms\n"
        "Per-Draw Flush (cur) {:.4g} ms\n"
        "Draw Handlers (cur)  {:.4g} ms\n"
        "  Draw Pre-Work(cur) {:.4g} ms\n"
        "Draw Calls (cur)     {:.4g} ms\n"
        "Other Cmds (cur)     {:.4g} ms\n"
        "Queue Wait (cur)     {:.4g} ms\n"
        "Draw Recording (cur) {:.4g} ms\n"
        "Present (in GT, cur) {:.4g} ms\n"
        "Game Logic (cur)     {:.4g} ms\n",
        // Averages.
        avg.framePeriod, avg[Row::GpuFrame], avg[Row::Present], avg[Row::GameThread], avg[Row::RenderThreadWork],
        avg[Row::PresentWait], avg[Row::FrameFence], avg[Row::SwapChainAcquire], avg[Row::FrameEndWait],
        // Render-thread breakdown.
        avg[Row::PsoWork], avg[Row::PerDrawFlush], FlushWithoutPso(avg), avg[Row::DrawCallsApi], avg[Row::DrawHandlers],
        DrawPreWork(avg), avg[Row::OtherCommands], avg[Row::BeginCommandListWork], QueueWaitAll(avg),
        // Command counts.
        c.drawCalls, c.stateChanges, c.commands, PerDraw(cur[Row::PsoWork], c.drawCalls),
        PerDraw(cur[Row::DrawCallsApi], c.drawCalls), c.fastPipelineHits, c.fastPipelineHits + c.pipelineLookups,
        HitPercent(c),
        // Game-thread breakdown.
        avg[Row::DrawRecording], avg[Row::StateFlush], avg[Row::Present], GameLogic(avg),
        // Current values.
        cur.framePeriod, kMsPerSecond / cur.framePeriod, cur[Row::GpuFrame], kMsPerSecond / cur[Row::GpuFrame],
        cur[Row::RenderThreadWork], cur[Row::PsoWork], cur[Row::PerDrawFlush], cur[Row::DrawHandlers], DrawPreWork(cur),
        cur[Row::DrawCallsApi], cur[Row::OtherCommands], QueueWaitAll(cur), cur[Row::DrawRecording], cur[Row::Present],
        GameLogic(cur));
}

std::optional<ProfilerMemoryFigures> ReadProfilerMemoryFigures() {
    // Both heaps must exist before their byte counts are read; until then the caller gets no
    // figures at all, not zeros.
    if (!GuestHeap::RegularInstance || !GuestHeap::PhysicalInstance) return std::nullopt;
    // The integer division drops the fraction: 1572864 bytes, one and a half megabytes, prints as
    // "1 MB".
    auto megabytes = [](uint64_t bytes) { return fmt::format("{} MB", static_cast<int>(bytes / kBytesPerMegabyte)); };
    return ProfilerMemoryFigures {megabytes(GuestHeap::RegularAllocatedBytes()),
                                  megabytes(GuestHeap::PhysicalAllocatedBytes())};
}

// Timer values go into the rings inside the global ProfilerTimers, while frame periods go into
// this object. Both use the same index, so a slot describes one frame across all rows. Calling it
// again before Advance overwrites the same slot.
void ProfilerHistory::Record(const ProfilerTimes& current) {
    for (size_t i = 0; i < kProfilerTimerCount; ++i) ProfilerTimers[i].history[index_] = current.timers[i];
    framePeriods_[index_] = current.framePeriod;
}

// Sums every slot again on each call instead of keeping a running total, so overwritten slots need
// no correction. The order of the slots does not matter here, and a frame just recorded is already
// included.
ProfilerTimes ProfilerHistory::Averages() const {
    ProfilerTimes averages;
    for (size_t i = 0; i < kProfilerTimerCount; ++i) {
        double sum = 0.0;
        for (double value : ProfilerTimers[i].history) sum += value;
        averages.timers[i] = sum * kHistoryWeight;
    }
    // The frame period has no entry in ProfilerTimers, so its ring is averaged separately.
    double sum = 0.0;
    for (double value : framePeriods_) sum += value;
    averages.framePeriod = sum * kHistoryWeight;
    return averages;
}

void ProfilerHistory::Advance() {
    // Wraps to 0 after the last slot, which keeps the index valid for the writes in Record.
    index_ = (index_ + 1) % kProfilerHistorySize;
}

// Expects to run after Record and before Advance, while the index still names the newest slot.
// Reading starts one past it, at the oldest slot, and ends on it: a ring of 4 with index 1 is read
// as 2, 3, 0, 1. After Advance the index names the oldest slot, which would then come out last.
std::array<float, kProfilerHistorySize> ProfilerHistory::OldestFirst(std::optional<ProfilerRow> row) const {
    // No row selects the frame period, the one series kept in this object.
    const double* history = row ? ProfilerTimers[static_cast<size_t>(*row)].history : framePeriods_.data();
    std::array<float, kProfilerHistorySize> values;
    for (size_t i = 0; i < kProfilerHistorySize; ++i)
        values[i] = static_cast<float>(history[(index_ + 1 + i) % kProfilerHistorySize]);
    return values;
}

// Each value is loaded on its own with relaxed order, so a copy taken while timers are being
// updated can mix values of two frames. That is one reason the differences above are clamped at 0.
ProfilerTimes ReadCurrentProfilerTimes() {
    ProfilerTimes times;
    for (size_t i = 0; i < kProfilerTimerCount; ++i)
        times.timers[i] = ProfilerTimers[i].value.load(std::memory_order_relaxed);
    times.framePeriod = PresentFramePeriodMs.load(std::memory_order_relaxed);
    return times;
}

ProfilerCounts ReadProfilerCounts() {
    // The counters are loaded once each into a plain copy, so the hits, total and percentage
    // printed from it agree even if new counts are published meanwhile. The loads are not one
    // atomic snapshot, however.
    const PublishedRenderCounters& c = LastFrameRenderCounters;
    ProfilerCounts counts;
    counts.drawCalls = c.drawCalls.load(std::memory_order_relaxed);
    counts.stateChanges = c.stateChanges.load(std::memory_order_relaxed);
    counts.commands = c.commands.load(std::memory_order_relaxed);
    counts.fastPipelineHits = c.fastPipelineHits.load(std::memory_order_relaxed);
    counts.pipelineLookups = c.pipelineLookups.load(std::memory_order_relaxed);
    return counts;
}
