// Buffer records whose release the render thread postponed because a
// vertex-stream binding still referred to their GPU buffer. The buffer
// cache's destroy hook takes them and queues their release again, so they
// go one frame cycle later. Guarded by the pending-release lock; any thread.
#pragma once

#include <vector>

struct GuestBuffer;

// Appends a record (render thread).
void AddPendingRelease(GuestBuffer* buffer);

// Takes the whole list, leaving it empty (the destroy hook then sends a
// ReleaseResource for each, in order).
std::vector<GuestBuffer*> TakePendingReleases();
