// The frame profiler's timing records: one per profiler row, written by their
// producers (render thread, game-loop thread, present) and read by the UI.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

constexpr size_t kProfilerHistorySize = 256;

struct ProfilerTimer {
    std::atomic<double> value {0.0};         // last published measurement, ms
    double history[kProfilerHistorySize] {}; // UI thread only
    int64_t startNs = 0;                     // timed span: start time (producer thread only)
    std::atomic<double> accumulatorMs {0.0}; // per-frame total: running sum
    std::atomic<uint8_t> active {0};
    std::atomic<uint8_t> running {0};

    // Timed span: start on the producer thread...
    void Start();
    // ...and stop: when active, value <- elapsed ms (exchange), running <- 0.
    void Stop();
    // Per-frame total: adds `ms` while ProfilerEnabled is set.
    void Add(double ms);
    // End of frame: value <- accumulator (exchange), accumulator <- 0.
    void PublishTotal();
};

// The profiler rows, in the order the profiler lists them.
enum class ProfilerRow : uint32_t {
    GpuFrame,
    Present,
    GameThread,
    RenderThreadWork,
    FrameFence,
    PresentWait,
    SwapChainAcquire,
    FrameEndWait,
    PsoWork,
    PerDrawFlush,
    DrawCallsApi,
    QueueWaitAll,
    QueueWaitIdle,
    DrawRecording,
    StateFlush,
    OtherCommands,
    DrawHandlers,
    BeginCommandListWork,
    Count,
};
constexpr size_t kProfilerTimerCount = static_cast<size_t>(ProfilerRow::Count);

// The row names as the profiler shows them.
extern const std::array<std::string_view, kProfilerTimerCount> ProfilerRowNames;

// The 18 timers, zero at start. Process-wide.
extern std::array<ProfilerTimer, kProfilerTimerCount> ProfilerTimers;

inline ProfilerTimer& GetProfilerTimer(ProfilerRow row) {
    return ProfilerTimers[static_cast<size_t>(row)];
}

// Set from the profiler window's visibility once per UI frame; per-frame
// totals are collected only while it is set.
extern std::atomic<bool> ProfilerEnabled;

// The period between the last two Video::Present calls in ms (the profiler's
// "Application" row and the FPS display); 0 until a second present. Written
// by Video::Present, read by the UI frame.
extern std::atomic<double> PresentFramePeriodMs;

// Buffer uploads queued since start, a running total nothing resets. Written
// by the buffer-upload path, read by the profiler.
extern std::atomic<uint32_t> BufferUploadCount;
