// One frame of the host user interface, built by Video::Present over every
// game frame.
#pragma once

struct X86Context;

// Builds and hands over one UI frame; `context` is the presenting guest
// thread's registers (null from the installer's loop). The thread that calls
// Video::Present, under FrameLock. Neutral until the UI frame is built: it
// draws nothing and queues nothing.
void DrawUiFrame(X86Context* context);
