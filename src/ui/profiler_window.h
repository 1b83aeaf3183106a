// The frame profiler's window: the frame-time plot, the "Copy Stats" button,
// the performance table and the render-thread and game-thread breakdowns,
// its configuration, the guest heaps' memory and the GPU's description.
#pragma once

#include "gpu/profiler_stats.h"

struct ImFont;

// Draws the "Profiler" window into the current UI frame with `font` (at
// (default font size / its size) x ProfilerFontScale), its close button
// bound to `*open`. When the window is not collapsed the current values
// enter the histories and the shared index moves on once. The UI-frame
// thread, between ImGui's NewFrame and Render.
void DrawProfilerWindow(ImFont* font, bool* open);

// The profiler's histories (the UI-frame thread's; tests read the index and
// averages).
ProfilerHistory& TheProfilerHistory();
