// The host UI as the render core sees it: the render core knows nothing of
// the UI library or its overlays, and reaches them only through the two
// hooks the UI installs at start-up (InstallUiFrame, ui/ui_frame.h). Without
// them a present builds no UI frame and DrawImGui draws nothing.
#pragma once

struct X86Context;

struct UiHooks {
    // Builds one UI frame over the game frame and hands it to the render
    // thread (a DrawImGui command). Called by Video::Present under
    // FrameLock, with the presenting guest thread's registers (null from the
    // installer's loop).
    void (*buildFrame)(X86Context* context) = nullptr;
    // Draws the last UI frame's draw data over the main render target.
    // Render thread, for DrawImGui.
    void (*drawFrame)() = nullptr;
};

// Installs the hooks. Main thread, at start-up (or a test before it
// presents); any thread may read them afterwards.
void SetUiHooks(const UiHooks& hooks);

// The installed hooks (members null while none are). Any thread.
UiHooks CurrentUiHooks();
