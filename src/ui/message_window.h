// The message window: the host's one modal prompt, a text and a row of
// buttons over the game image. A caller asks by calling MessageWindow::Open
// every frame with its own result variable until Open returns true, then
// reads the answer from the variable and puts it back to -1. Before the game
// has started the window is answered through its event listener (keyboard,
// mouse, gamepads); once the game runs, through the game's controller record
// of the chosen port.
//
// Two styles: the normal one dims the screen and draws a panel that opens
// and closes; the embedded one draws only the text and the labels where a
// game menu shows its entries, and leaves the input to its caller.
#pragma once

#include <imgui.h>

#include <atomic>
#include <span>
#include <string>
#include <vector>

#include "window/sdl_event_listener.h"

struct ImFont;
struct X86Context;

// A point given as fractions of the display size.
struct MessageWindowAnchor {
    float x = 0;
    float y = 0;
};

// The one window's state. Fields the listener writes on the main thread
// (the requests and the navigation values) and the flag it reads are
// atomics; everything else belongs to the UI-frame thread.
struct MessageWindowState {
    ImFont* Font = nullptr;                         // text and labels; set by Init
    std::string Text;                               // the message (annotation markup allowed)
    std::vector<std::string> Buttons;               // labels, index 0 leftmost
    int Selection = 0;                              // highlighted button; -1 none (accept ignored)
    int Result = -1;                                // -1 until answered, then an index or CancelResult
    int CancelResult = 0;                           // the answer of a cancel
    int PadIndex = 0;                               // controller record read once the game runs
    bool Embedded = false;                          // embedded style
    bool CallerHandlesInput = false;                // the caller moves Selection itself
    bool CustomLayout = false;                      // place at TextAnchor / ButtonAnchors; cleared by Open
    MessageWindowAnchor TextAnchor;                 // centre of the text block (custom layout)
    std::vector<MessageWindowAnchor> ButtonAnchors; // label centres (custom layout)
    std::atomic<bool> Visible {false};              // drawn; others read it
    bool Active = false;                            // open and waiting for a choice
    bool Closing = false;                           // answered; the close runs
    bool Appeared = false;                          // 1/30 s have passed since Open
    float OpenFactor = 0;                           // 0 closed .. 1 open (panel width)
    double StateTime = 0;                           // UI clock of Open, then of the choice
    float TextScale = 1;                            // 0.5 .. 1: shrink of text and labels
    std::atomic<float> NavValue[2] {0.0f, 0.0f};    // [0] > 0.5 previous, < -0.5 next button
    std::atomic<bool> AcceptRequested {false};
    std::atomic<bool> CancelRequested {false};
    bool PrevUp = false;   // NavValue[0] was above 0.5 in the previous input step
    bool PrevDown = false; // ... below -0.5
};

// Drives the window before the game has started: keys, the left mouse
// button and gamepads while the window is visible and the game window has
// focus (or AllowBackgroundInput is on). Never consumes an event.
class SDLEventListenerForMessageWindow : public SDLEventListener {
public:
    bool OnSDLEvent(SDL_Event* event) override;
};

namespace MessageWindow {

// The process's one window. UI-frame thread (see MessageWindowState).
extern MessageWindowState State;

// Asks a question, or polls the one asked (see the top of this file):
// while a question is open, false with *result = -1 (a second caller's
// arguments are ignored); while one closes, true with its answer in
// *result; with *result == -1 and nothing open, opens this question and
// returns false; else true with the last answer in *result. UI-frame thread.
bool Open(const std::string& text, int* result, std::span<const std::string> buttons, int defaultSelection,
          int cancelResult, bool embedded, bool callerHandlesInput, int padIndex);

// Ends the window at once from any state, as if answered without an answer
// (Result keeps its value). UI-frame thread.
void Close();

// Finds the window's font (the atlas font of "FOT-SeuratPro-DB.otf"; when
// the atlas lacks it and no such file is in the working folder, the UI's
// default font), logging a miss. Main thread, at the UI start-up, after the
// font atlas is installed in the UI context.
void Init();

// One frame of the window: the animation, the panel, the text, the buttons
// and the input; cues go to PlayUiSound on `context` (none when null).
// UI-frame thread, inside the UI frame.
void Draw(X86Context* context);

// The fraction 0.5..1 the text and labels are drawn at so that a block of
// `textWidth` pixels centred on `anchorX` stays `margin` pixels inside the
// clip edges `clipLeft`..`clipRight`; 1 for an empty text. Any thread.
float FitTextScale(float textWidth, float anchorX, float clipLeft, float clipRight, float margin);

} // namespace MessageWindow

// Test seam: where the window's interface cues go (null: PlayUiSound on the
// draw's context, nothing without one). Set while no UI frame runs.
using MessageWindowCuePlayer = void (*)(X86Context* context, const char* name);
void SetMessageWindowCuePlayer(MessageWindowCuePlayer player);
