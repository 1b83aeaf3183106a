// The UI library's platform layer: feeds ImGui from the window events the
// event watch queued (window/ui_event_queue.h), on the thread that builds the UI
// frame. It stands in for ImGui's SDL back end, which would call SDL's video
// functions from that thread and, in this version of the library, has no
// input queue: a press and release that arrive between two frames would be
// lost, so presses are latched until the frame after they began.
#pragma once

#include <SDL.h>

#include <imgui.h>

// Sets the library up for this layer (key map, clipboard, back-end name) and
// installs its event handler with SetUiPlatformEventHandler. The UI context
// must exist. Main thread, at the UI start-up.
void ImGuiPlatformInit();

// Removes the event handler and forgets the input state. Main thread.
void ImGuiPlatformShutdown();

// Takes one queued event into the layer's input state (mouse position,
// buttons, wheel, keys and modifiers, text, focus). The UI-frame thread,
// inside ProcessQueuedUIEvents.
void ImGuiPlatformHandleEvent(const SDL_Event& event);

// Starts the platform's side of a frame: the time since the last frame, the
// mouse position (in window coordinates; the no-position value when the
// mouse left the window), buttons and keys into the library's input. A button
// or key pressed since the last frame counts as down in this frame even when
// it was released again. The UI-frame thread, before ImGui's NewFrame.
void ImGuiPlatformNewFrame();

// The sizes the UI frame's mouse mapping works with.
struct UiMouseMapping {
    float windowWidth = 0, windowHeight = 0;       // the window, in window coordinates
    float swapChainWidth = 0, swapChainHeight = 0; // its swap chain, in pixels
    float renderWidth = 0, renderHeight = 0;       // the render size the UI is laid out in
};

// A mouse position in window coordinates moved into the render size:
// x' = x * (swap-chain width / window width) - (swap-chain width - render
// width) * 0.5, y alike. The no-position value (-FLT_MAX) stays as it is; a
// side of the window that is not positive keeps its scale at 1.
ImVec2 MapMouseToRender(ImVec2 position, const UiMouseMapping& mapping);

// The text the last "copy" put on the clipboard; the system clipboard is set
// on the main thread (SDL's video functions belong to it).
const char* ImGuiPlatformClipboardText();
