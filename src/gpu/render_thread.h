// The render thread: the only consumer of the render-command queue and the
// only thread that records the frame's command list. It takes up to 30
// commands at a time, keeps the render-side copy of the device state the
// commands change, records draws (the state flush before each draw is
// draw_state.h), and ends each frame at its Present: post pass, submit,
// present, switch slots, wait for the slot's previous work, release what
// was released while it was in flight, open the next frame, and wake the
// threads waiting for the frame's completion (TheFrameCounters).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "gpu/render_command.h"

// The video unit's start, run once by the program's static initialisation
// (src/app/main.cpp) before main: the render-thread state at its initial
// values, the render-command queue, and the render thread itself at the
// highest priority, named "Render Thread" (waiting for work). A thread that
// cannot be started raises std::system_error. Tests do not run it; they
// drive the same code through ProcessRenderCommands or RunRenderLoop.
void VideoUnitInit();

// Held (recursively) around the game's SetRenderTarget and resource-release
// routines by the device-state entries and by translated code that inlines
// them. Made during static initialisation; any thread.
extern std::recursive_mutex RenderTargetMutex;

// The render thread's body: dequeues and processes commands for ever.
[[noreturn]] void RenderThreadMain();

// The loop of RenderThreadMain, which tests run on a thread of their own and
// end by setting `stop` (checked at least every 10 ms). Null runs for ever.
void RunRenderLoop(const std::atomic<bool>* stop);

// One batch of dequeued commands, in order: Present runs the frame's end,
// runs of CopyBufferRange are recorded together, every other command goes
// to ExecuteRenderCommand; each is counted. Render thread (or a test that
// stands for it, with no render thread running).
void ProcessRenderCommands(const RenderCommand* commands, uint32_t count);

// Executes one command other than Present and CopyBufferRange: an
// InstallPipeline at once; any other command is deferred (the first time
// with a warning) while no command list is open, else it changes the state,
// records its work and is counted. Unknown types are ignored. Render thread.
void ExecuteRenderCommand(const RenderCommand& command);

// Inserts `pipeline` into the render thread's pipeline map under `hash`
// unless the map already holds a pipeline for it (the new one is then
// destroyed). True when inserted. The InstallPipeline command, and the
// start-up and installer compiles while no game draw is recorded; any
// thread (the map's lock, held for the one operation).
bool InsertRenderPipeline(uint64_t hash, std::unique_ptr<plume::RenderPipeline> pipeline);

// Whether the pipeline map holds a pipeline for `hash`. Any thread.
bool RenderPipelineMapContains(uint64_t hash);

// The post pass's brightness exponent: 1 / g with g = 1 + (brightness - 0.5)
// x 1.2, 10 below g = 0.1 and 0.25 above g = 4.
float BrightnessExponent(float brightness);
