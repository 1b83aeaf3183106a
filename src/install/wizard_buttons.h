// The installer wizard's buttons and their focus. The wizard is drawn in
// immediate mode: every frame registers its buttons afresh, in a fixed
// order, as rectangles in display pixels, and a button is known by its index
// in that order. The same buttons serve the mouse (hover and click), the
// keyboard and any gamepad (accept, back and directional moves, which the
// wizard's loop turns its events into).
//
// Everything here runs on the main thread, which runs the wizard's loop and
// builds its UI frames; nothing is locked.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <vector>

struct X86Context;

// One registered button: min x, min y, max x, max y in display pixels.
struct WizardButtonRect {
    float minX, minY, maxX, maxY;
};

// The focus model's state, one instance for the process.
struct WizardFocusState {
    // The rectangles of the frame being drawn, or of the last one between
    // frames (the loop's moves work on them); emptied at each frame start.
    std::vector<WizardButtonRect> buttons;
    int32_t focusedButton = -1; // -1: none
    int32_t previousFocus = -1; // the focus at the end of the last drawn frame
    int32_t defaultButton = 0;  // this frame's default button
    uint32_t lastPage = 0;      // the page of the last frame
    bool resetFocusPending = false;
    bool acceptRequested = false;
    bool backRequested = false;
    bool mouseMoved = false;             // the mouse moved during this frame
    bool mouseHovered = false;           // some button took the focus by hover this frame
    float stickMemory[2] = {0.0f, 0.0f}; // last left-stick reading, x then y
};

// The state. Main thread.
WizardFocusState& WizardFocus();

// The wizard's entry: last page 0, a default focus pending, focus and
// previous focus -1, no requests, both stick memories 0.
void ResetWizardFocus();

// Frame start: no default yet (0), the list emptied, the mouse's movement
// taken from ImGui, and on a page change the focus cleared with a default
// focus pending. Before anything of the frame is drawn.
void BeginWizardButtonFrame(uint32_t page);

// Registers one visible, enabled button: its index is the list's length.
// A moving mouse over it (edges included) focuses it, a click (the press)
// focuses and activates it, and a pending accept activates it when it is
// focused (consuming the accept). `focused` says whether it holds the focus
// now. Returns whether it was activated in this frame.
bool RegisterWizardButton(ImVec2 min, ImVec2 max, bool& focused, bool isDefault);

// The wizard's labelled button in `font`: registered only when enabled (a
// disabled one cannot be focused, reached or clicked), its label centred,
// white at alpha 127 (50 when disabled) over a soft shadow, or opaque yellow
// while focused; plays `cue` through PlayUiSound with `context` when
// activated. Returns whether it was activated.
bool WizardButton(X86Context* context, ImFont* font, ImVec2 min, ImVec2 max, const char* label, float fontSize,
                  bool enabled, const char* cue, bool isDefault);

// Moves the focus by (dx, dy) (+1 right or down) over the last frame's
// buttons: to the nearest button beyond the focused one's edge in that
// direction (by the sum of the distances across and along, the earliest
// registered on a tie), or, with no valid focus, to the default button.
void MoveWizardFocus(float dx, float dy);

// The loop's accept: pending only when a button is focused (an accept with
// nothing focused also clears a pending one).
void RequestWizardAccept();

// Frame end, steps of the focus: a mouse moving over empty space drops the
// focus; a pending default focus lands silently (unless the player uses the
// mouse); a new focus plays "cursor". Only in frames whose page was drawn.
// The back request and the dropping of an unused accept follow in the page
// flow.
void EndWizardButtonFrame(X86Context* context);

// Plays a cue of the wizard (PlayUiSound with `context`) and tells the test
// observer. Main thread.
void PlayWizardCue(X86Context* context, const char* cue);

// Test seam: sees every cue the wizard plays, before it is played (null:
// none). Main thread.
using WizardCueObserver = void (*)(const char* cue);
void SetWizardCueObserverForTesting(WizardCueObserver observer);
