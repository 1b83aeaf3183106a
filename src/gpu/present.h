// The end of a game frame on the game's side: Video::Present hands the frame
// to the render thread (and the UI frame with it), the frame lock keeps draw
// recording out while it does, and a guest thread's present mode (0 while
// the game's loading screen runs, d3d/device_state_entries.h) makes every
// present of that thread wait for its frame and pace at 60 Hz.
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>

#include "runtime/x86_context.h"

// Held exclusively by Video::Present for its frame hand-over and shared by
// the draw entries while they record, so a frame boundary never splits a
// draw. Any game thread.
extern std::shared_mutex FrameLock;

// Set by the texture-lock upload hook when it queued a texture upload; the
// next Video::Present consumes it and waits for its frame. Any thread.
inline std::atomic<uint8_t> PresentWaitRequest {0};

// Video::Present's 60 Hz pacing period in present mode 0.
constexpr int64_t kPresentModePeriodNs = 16'666'667;
// How long a present waits for the render thread without progress before it
// says so (and waits on).
constexpr int64_t kStalledFrameReportNs = 10'000'000'000;

namespace Video {

// Ends a game frame (see the top of this file): under FrameLock exclusive it
// waits for the previous frame, builds the UI frame, decides whether to wait
// for this one, resets the staging allocator and upload pool of the next
// frame count, queues Present and raises the submitted count; when it
// waits, it also refits the aspect parameters after a render-size change.
// In present mode 0 it then paces the thread at 60 Hz. `context` is the
// calling guest thread's registers, null from the installer's loop (which
// always waits). Game-loop thread (or the installer's); no result.
void Present(X86Context* context);

} // namespace Video

// The calling thread's present-mode flag: 1, the start value of every
// thread, or 0, in which every Video::Present of the thread waits for its
// frame and paces the thread at 60 Hz. Calling thread only.
uint8_t CurrentPresentMode();
void SetCurrentPresentMode(uint8_t mode);

// How long a waiting present lets the render thread make no progress before
// it tells so (tests; 0 or less restores 10 s).
void SetStalledFrameReportForTesting(int64_t ns);
