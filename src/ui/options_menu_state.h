// The options menu's state, shared by its pieces: the menu itself
// (options_menu.cpp), the option list (option_list.h), the option rows
// (option_rows.h), and the category strip, description box and preview box
// (options_menu_boxes.h). One record for the whole process; every piece
// reads and writes it on the UI-frame thread, without locks.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gpu/texture_loader.h"
#include "ui/imgui_utils.h"

class IConfigDef;
struct X86Context;

// The menu's opening and closing sequence.
enum class OptionsMenuState : int32_t {
    ZoomIn = 0,        // from the pause menu: the background grows and fades in (20 frames)
    Intro = 1,         // the panel slides in and the banner flickers in (15 frames)
    Idle = 2,          // the controller is read; the player navigates and edits
    Closing = 3,       // the panel slides out and the banner flickers out (34 frames)
    ZoomOut = 4,       // from the pause menu: the background shrinks and fades out (20 frames)
    RestartPrompt = 5, // the restart question; once accepted, the fade into the restart
};

// What MenuFocus holds.
enum OptionsMenuFocus : int32_t {
    kFocusStrip = 0, // the category strip, or the page strip of the key-binding pages
    kFocusRows = 1,  // the row list
    kFocusEdit = 2,  // a row is edited, or a binding row listens
};

// The categories, in strip order; OptionsCategory is -1 until the strip is
// first shown.
enum OptionsMenuCategory : int32_t {
    kCategorySystem = 0,
    kCategoryInput = 1,
    kCategoryAudio = 2,
    kCategoryVideo = 3,
    kCategoryCount = 4,
};

struct OptionsMenuFields {
    bool OpenedFromPause = false; // Open's first argument
    int32_t MenuPlayer = 0;       // the controller record (0 to 3) that drives the menu
    OptionsMenuState MenuState = OptionsMenuState::ZoomIn;
    double ZoomStartTime = 0;  // UI clock: start of ZoomIn and of ZoomOut
    double IntroStartTime = 0; // start of Intro
    double CloseStartTime = 0; // start of Closing
    int32_t MenuFocus = kFocusStrip;
    int32_t OptionsCategory = -1;
    bool BindingPagesOpen = false; // the strip shows the key-binding pages
    int32_t BindingPage = 0;       // 0 the keyboard, n the gamepad of player n
    int32_t BindingReturnRow = 0;  // the Input row selected again when the pages are left
    int32_t RowCursor = 0;
    int32_t RowCount = 0;                    // rows of the current list, written by the list
    IConfigDef* EditedDefinition = nullptr;  // the selected row's setting while edited
    ScrollArrowState ScrollArrows;           // the list's pair of scroll arrows
    bool ShowExitSelectButtons = false;      // the guide's "Common_Exit" and "Common_Select"
    bool ShowResetButton = false;            // the guide's "Common_Reset"
    std::string DescriptionText;             // the description box while a row is focused
    float PreviewFade = 0;                   // 0..1 from the menu to the live preview
    IConfigDef* PreviewDefinition = nullptr; // the setting previewed
    float PreviewGaugeValue = 0;             // the gauge's shown value
    std::string PreviewValueText;            // the preview box's value text, written by the rows
    bool HudHiddenForPreview = false;        // a row hid the game's HUD for a preview
    int32_t RestartPromptResult = -1;        // the restart question's result slot
    bool RestartPending = false;             // the restart was accepted; the fade runs
    double RepeatStartTime = 0;              // UI clock of the last direction press
    double PrevRepeatTime = 0;               // UI clock of the last repeated move
    // The directions held at the end of the previous frame (false outside
    // Idle), and the presses of this frame (cleared at the end of every frame
    // and by whoever acts on one).
    bool UpHeld = false, DownHeld = false, LeftHeld = false, RightHeld = false;
    bool UpPressed = false, DownPressed = false, LeftPressed = false, RightPressed = false;
    bool AcceptPressed = false, CancelPressed = false, ClosePressed = false, ResetPressed = false;

    // The list's state: the first visible row, the key-binding capture and
    // the sound test's track list.
    int32_t RowScroll = 0;
    int32_t ListenState = 0;
    bool SoundTestOpen = false;
    std::vector<int32_t> SoundTestTracks;
    std::vector<std::string> SoundTestTrackNames;
    int32_t SoundTestReturnRow = 0;
    bool SoundTestPlaying = false;
    int32_t SoundTestPlayingTrack = -1;
};

// The menu's images and font: loaded by OptionsMenu::Init, released by
// ReleaseOptionsMenuTextures. A null image is not drawn.
struct OptionsMenuArt {
    HostTexturePtr Background;    // full screen; its top 480 of 512 rows are shown
    HostTexturePtr Panel;         // the sliding option panel (and the background's streaks)
    HostTexturePtr CategoryIcons; // the strip's icons
    HostTexturePtr Banner;        // the banner at the left edge (and the background's flames)
    HostTexturePtr ValueArrow;    // the value arrows: left and right in its top row
    HostTexturePtr Gauge;         // the preview box's gauge
    ImFont* Font = nullptr;       // every text of the menu
};

namespace OptionsMenu {

extern OptionsMenuFields State;
extern OptionsMenuArt Art;

// The design-to-pixel values every piece places itself by: s (UiScale), the
// vertical offset of AspectParams, x0 (its horizontal offset, at least 0),
// the display size and innerW (the width of the centred UI band).
struct Frame {
    float s, offY, x0, width, height, innerW;
};
Frame CurrentFrame();

// The menu's font, never null while the UI context has a font (the UI's
// first font stands in for a missing one).
ImFont* Font();

// Plays an interface cue ("cursor", "decide", "cancel", "cannot_decide")
// on `context`; nothing without one. UI-frame thread.
void PlayCue(X86Context* context, const char* name);

// Moves *index up or down with key repeat (a direction held 0.3 s repeats
// every 1/6.5 s) and wrap-around over `count` entries, from the frame's
// direction flags; up wins over down. After a move plays "cursor" and calls
// onMove(true after a downward move, false after an upward one). With no
// entries (count 0 or less) nothing moves and no cue plays.
void MoveSelection(X86Context* context, int32_t* index, int32_t count, const std::function<void(bool)>& onMove);

// Enters Intro (the panel starts sliding in) and opens the button guide with
// the menu's three hints in its centred layout.
void BeginIntro();

// Closes the sound test's track list: stops a playing track, selects the row
// it was opened from again.
void CloseSoundTestList();

// smooth(x) = x x (3 - 2 x).
inline float Smooth(float x) {
    return x * x * (3 - 2 * x);
}

} // namespace OptionsMenu
