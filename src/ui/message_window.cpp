/*
 * Runs the one modal message window: a text with a row of buttons, an opening and closing
 * animation, and a result the caller polls for. Open fills the shared state and is called again
 * until it returns true; Draw, called per frame, advances the animation, draws, and turns pending
 * requests into a selection and a result. Those requests are atomics in the state, written by the
 * SDL listener before the game starts and from the game's controller record afterwards. A choice
 * starts the close at once, so the result can be collected while the window is still on screen.
 */
#include "ui/message_window.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "base/log.h"
#include "base/process_state.h"
#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "input/input_state.h"
#include "kernel/interface_sound.h"
#include "locale/locale.h"
#include "runtime/guest_memory.h"
#include "ui/game_controller_record.h"
#include "ui/imgui_utils.h"
#include "ui/ui_font_atlas.h"
#include "window/game_window.h"

namespace {

// Open and close speed: OpenFactor per second (0.3 s for a full open).
constexpr float kOpenSpeed = 3.3333333f;
// Nothing is drawn for this long after Open.
constexpr double kAppearanceDelay = 1.0 / 30.0;
// The embedded style stays this long after the choice.
constexpr double kEmbeddedCloseDelay = 0.25;
constexpr ImU32 kDimColour = IM_COL32(0, 0, 0, 160);
// Panel: fractions of the display size, centred.
constexpr float kPanelHalfWidth = 0.45f;
constexpr float kPanelHalfHeight = 0.35f;
// Default text anchor, fractions of the display size.
constexpr float kTextAnchorX = 0.5f;
constexpr float kTextAnchorY = 0.4f;
// Design units (times UiScale).
constexpr float kTextSize = 22.0f;
constexpr float kWrapWidth = 820.0f;
constexpr float kLineSpacing = 5.0f;
constexpr float kLineSpacingJapanese = 5.5f;
constexpr float kSideMargin = 37.0f;
constexpr float kSideMarginJapanese = 34.5f;
constexpr float kTextOffset = 3.0f;
constexpr float kJapaneseOddLinesOffset = 8.0f;
constexpr float kJapaneseEvenLinesOffset = 1.5f;
constexpr float kTextUnderlayOffset = 3.0f;
constexpr float kTextOutline = 0.5f;
// Slots are measured at 28 although labels are drawn at 22 or less, which leaves room around a
// label and keeps the slot width independent of the text's shrinking.
constexpr float kLabelMeasureSize = 28.0f;
constexpr float kSlotMinWidth = 162.0f;
constexpr float kSlotGap = 20.0f;
// The row starts 200 units above the bottom and is 120 high, so 80 units stay free beneath it.
constexpr float kSlotRowAboveBottom = 200.0f;
constexpr float kSlotHeight = 120.0f;
constexpr float kLabelSize = 22.0f;
constexpr float kLabelUnderlayOffset = 2.0f;
constexpr float kLabelOutline = 1.0f;
constexpr ImU32 kSelectedLabelColour = IM_COL32(234, 234, 69, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);
// Navigation thresholds of NavValue[0].
constexpr float kNavThreshold = 0.5f;
// A full stick deflection.
constexpr float kAxisMaximum = 32767.0f;

// When set, this replaces PlayUiSound for every cue of the window; null brings PlayUiSound back.
MessageWindowCuePlayer gCuePlayer = nullptr;

void PlayCue(X86Context* context, const char* name) {
    if (gCuePlayer) {
        gCuePlayer(context, name);
        return;
    }
    // Without a context the default player cannot be called, so the cue is silent. An installed
    // player is called even with a null context.
    if (context) PlayUiSound(*context, name);
}

// Active drops at once, so Open reports the result from now on, while Visible stays set so that
// Draw can finish the close. StateTime, until now the opening time, becomes the start of the
// close.
void StartClose(MessageWindowState& w) {
    w.Closing = true;
    w.Active = false;
    w.StateTime = ImGui::GetTime();
}

bool IsJapanese() {
    return CurrentLanguage() == ELanguage::Japanese;
}

// Once the game runs, the game's record of the window's port drives it.
void ReadGameInput(MessageWindowState& w) {
    // Open clamps PadIndex to 0 to 3, so the cast never sees a negative index.
    const uint32_t record = GameControllerRecordAddress(static_cast<uint32_t>(w.PadIndex));
    const uint32_t pressed = GuestLoad<uint32_t>(GuestMemoryBase, record + kRecordButtonsPressed);
    const float stickX = GuestLoad<float>(GuestMemoryBase, record + kRecordStickX);
    // A positive NavValue means the previous button, hence the flipped sign for a stick pushed
    // left. The direction buttons override the stick, and right wins when both are pressed.
    float nav = -stickX;
    if (pressed & kRecordLeft) nav = 1.0f;
    if (pressed & kRecordRight) nav = -1.0f;
    w.NavValue[0].store(nav);
    // Both requests are overwritten on each read, so a press that is not acted on in its own frame
    // does not linger.
    w.AcceptRequested.store((pressed & (kRecordAccept | kRecordStart)) != 0);
    w.CancelRequested.store((pressed & kRecordCancel) != 0);
}

// The message, shrunk to fit the panel, through the annotated-text
// layout; annotations are not shown.
void DrawMessageInWindow(MessageWindowState& w, ImVec2 display) {
    const float s = UiScale;
    const bool japanese = IsJapanese();
    const ImVec2 anchor = w.CustomLayout ? ImVec2(display.x * w.TextAnchor.x, display.y * w.TextAnchor.y)
                                         : ImVec2(display.x * kTextAnchorX, display.y * kTextAnchorY);
    const float size = kTextSize * s;
    const float wrap = kWrapWidth * s;
    const float spacing = japanese ? kLineSpacingJapanese : kLineSpacing;

    // Lines are broken on the text without its annotations, which are put back before measuring.
    const AnnotatedText parsed = ParseAnnotatedText(w.Text.c_str());
    std::vector<std::string> lines = SplitTextIntoLines(parsed.text.c_str(), w.Font, size, wrap);
    for (std::string& line : lines) line = ReinsertAnnotations(line, parsed.annotations);
    // Measured twice: here at full size to find the shrink factor, then at the reduced size for
    // placement. The spacing argument is the same both times, so the second size is not simply the
    // first one scaled.
    const ImVec2 first = MeasureAnnotatedLines(w.Font, size, spacing, lines);

    const ImVec2 clipMin = ImGui::GetBackgroundDrawList()->GetClipRectMin();
    const ImVec2 clipMax = ImGui::GetBackgroundDrawList()->GetClipRectMax();
    const float margin = (japanese ? kSideMarginJapanese : kSideMargin) * s;
    // The limits come from the clip rectangle Draw has pushed, so this must run before Draw pops
    // it.
    w.TextScale = MessageWindow::FitTextScale(first.x, anchor.x, clipMin.x, clipMax.x, margin);

    const float scaled = size * w.TextScale;
    const ImVec2 second = MeasureAnnotatedLines(w.Font, scaled, spacing, lines);
    ImVec2 pos;
    if (w.CustomLayout) {
        // Centres the block on the anchor, with one line spacing taken off the height. A 400x105
        // block with spacing 5 at scale 1 and anchor (640, 360) starts at (440, 310).
        pos = ImVec2(anchor.x - second.x / 2, anchor.y - (second.y - spacing * s) / 2);
    } else {
        pos = ImVec2(anchor.x, anchor.y + kTextOffset * s);
        // Added to the general offset: at scale 1 an odd number of lines sits 3 + 8 = 11 pixels
        // below the anchor, an even number 4.5.
        if (japanese) pos.y += (lines.size() % 2 ? kJapaneseOddLinesOffset : kJapaneseEvenLinesOffset) * s;
    }
    ImFont* font = w.Font;
    // The wrap width shrinks together with the font size, so that the text breaks where the
    // measured lines did.
    DrawAnnotatedText(
        font, scaled, wrap * w.TextScale, pos, spacing, w.Text.c_str(),
        [&](const char* text, ImVec2 at) {
            DrawTextWithUnderlay(font, scaled, at, kWhite, text, kTextUnderlayOffset, kTextOutline, kBlack);
        },
        [](const char*, float, ImVec2) {}, !w.CustomLayout);
}

// The labels in their slots along the bottom of the display.
void DrawButtons(MessageWindowState& w, ImVec2 display) {
    if (w.Buttons.empty()) return;
    const float s = UiScale;
    // Measuring needs a real font, so a null one is replaced here. The draw call below can still
    // pass null, which ImGui takes as the list's current font.
    ImFont* font = w.Font ? w.Font : ImGui::GetFont();
    float widest = 0;
    for (const std::string& label : w.Buttons)
        widest = std::max(widest, font->CalcTextSizeA(kLabelMeasureSize * s, FLT_MAX, 0, label.c_str()).x);
    const float slot = std::max(widest, kSlotMinWidth * s);
    const float gap = kSlotGap * s;
    const float n = static_cast<float>(w.Buttons.size());
    // On a 1280 pixel wide display at scale 1, two 162 pixel slots with a 20 pixel gap take 344,
    // so the row starts at 468 and the centres are at 549 and 731.
    const float rowStart = (display.x - (n * slot + (n - 1) * gap)) / 2;
    const float top = display.y - kSlotRowAboveBottom * s;
    const float height = kSlotHeight * s;
    // TextScale must already be set for this frame, by DrawMessageInWindow or by Draw for an empty
    // text.
    const float labelSize = kLabelSize * s * w.TextScale;
    for (size_t i = 0; i < w.Buttons.size(); ++i) {
        const char* label = w.Buttons[i].c_str();
        const ImVec2 measured = font->CalcTextSizeA(labelSize, FLT_MAX, 0, label);
        ImVec2 centre(rowStart + static_cast<float>(i) * (slot + gap) + slot / 2, top + height / 2);
        // In a custom layout a button without an anchor of its own keeps its place in the row.
        if (w.CustomLayout && i < w.ButtonAnchors.size())
            centre = ImVec2(display.x * w.ButtonAnchors[i].x, display.y * w.ButtonAnchors[i].y);
        const ImVec2 pos(centre.x - measured.x / 2, centre.y - measured.y / 2);
        const ImU32 colour = static_cast<int>(i) == w.Selection ? kSelectedLabelColour : kWhite;
        DrawTextWithUnderlay(w.Font, labelSize, pos, colour, label, kLabelUnderlayOffset, kLabelOutline, kBlack);
    }
}

// Navigation, cancel and accept.
void TakeInput(MessageWindowState& w, X86Context* context) {
    // This is -1 without buttons, so moving down cannot select anything. With buttons, moving down
    // from a selection of -1 picks the first one.
    const int highest = static_cast<int>(w.Buttons.size()) - 1;
    const float v = w.NavValue[0].load();
    const bool up = v > kNavThreshold;
    const bool down = v < -kNavThreshold;
    // Only the change to "up" moves the selection, so a held stick makes one step rather than one
    // per frame.
    if (up && !w.PrevUp) {
        if (w.Selection > 0) --w.Selection;
        // The cue also sounds at the end of the row, where the selection stays put.
        PlayCue(context, "cursor");
        // Key and button releases are not listened for, so the value has to be cleared here. Left
        // at 1, it would keep PrevUp set and later presses would be ignored.
        w.NavValue[0].store(0);
    } else if (down && !w.PrevDown) {
        if (w.Selection < highest) ++w.Selection;
        PlayCue(context, "cursor");
        w.NavValue[0].store(0);
    }
    w.PrevUp = up;
    w.PrevDown = down;

    // Cancel comes before accept: StartClose sets Closing, so an accept pending in the same frame
    // cannot replace the cancel result.
    if (w.CancelRequested.load() && !w.Closing) {
        w.Selection = w.Result = w.CancelResult;
        PlayCue(context, "cancel");
        StartClose(w);
        w.CancelRequested.store(false);
    }
    // A selection of -1 means no button is chosen yet; an accept is then dropped below without
    // closing the window.
    if (w.Selection != -1 && w.AcceptRequested.load() && !w.Closing) {
        w.Result = w.Selection;
        // Accepting the button that stands for cancel sounds like a cancel.
        PlayCue(context, w.Selection == w.CancelResult ? "cancel" : "decide");
        StartClose(w);
    }
    // A request is acted on once.
    w.AcceptRequested.store(false);
}

// The priority has this object constructed ahead of static objects that have none, so its
// constructor cannot rely on those.
SDLEventListenerForMessageWindow gListener __attribute__((init_priority(kMessageWindowListenerPriority)));

} // namespace

MessageWindowState MessageWindow::State;

void SetMessageWindowCuePlayer(MessageWindowCuePlayer player) {
    gCuePlayer = player;
}

// The text is centred on the anchor, so the nearer clip edge limits it on both sides. With room
// 576, margin 37 and width 2000 the scale is 2 * 539 / 2000 = 0.539; width 1000 gives 1.078, held
// to 1. The scale stops at 0.5, where a very long text can still exceed the room.
float MessageWindow::FitTextScale(float textWidth, float anchorX, float clipLeft, float clipRight, float margin) {
    if (!(textWidth > 0)) return 1.0f;
    const float room = std::min(clipRight - anchorX, anchorX - clipLeft);
    return std::clamp(2.0f * (room - margin) / textWidth, 0.5f, 1.0f);
}

bool MessageWindow::Open(const std::string& text, int* result, std::span<const std::string> buttons,
                         int defaultSelection, int cancelResult, bool embedded, bool callerHandlesInput, int padIndex) {
    MessageWindowState& w = State;
    // Still undecided: the caller receives the current Result, which Open set to -1, and has to
    // ask again.
    if (w.Active) {
        *result = w.Result;
        return false;
    }
    // Chosen but still closing: the result is ready. A caller should collect it in this phase,
    // because once the close has ended a call with -1 opens a new window.
    if (w.Closing) {
        *result = w.Result;
        return true;
    }
    // A value other than -1 says the caller already has its answer, so nothing is opened. To show
    // another window it must first set its result back to -1.
    if (*result != -1) {
        *result = w.Result;
        return true;
    }
    w.Text = text;
    w.Buttons.assign(buttons.begin(), buttons.end());
    w.Selection = defaultSelection;
    w.CancelResult = cancelResult;
    w.PadIndex = std::clamp(padIndex, 0, 3);
    w.Embedded = embedded;
    w.CallerHandlesInput = callerHandlesInput;
    w.Result = -1;
    // Input left over from before the opening is cleared so that it cannot answer the new message.
    w.NavValue[0].store(0);
    w.NavValue[1].store(0);
    w.AcceptRequested.store(false);
    w.CancelRequested.store(false);
    // Reset on each opening, so a caller with its own layout has to set it after this call.
    w.CustomLayout = false;
    w.Appeared = false;
    w.Closing = false;
    w.StateTime = ImGui::GetTime();
    // An embedded window is not animated by Draw, so it must start fully open to get past the
    // check there.
    w.OpenFactor = embedded ? 1.0f : 0.0f;
    w.Active = true;
    // Stored last: Draw and the event listener test Visible first, so they find the rest of the
    // state filled in.
    w.Visible.store(true);
    return false;
}

// Hides the window at once, without the closing animation. Result keeps its value, and the next
// Open with -1 starts afresh.
void MessageWindow::Close() {
    MessageWindowState& w = State;
    if (!w.Closing) StartClose(w);
    w.Closing = false;
    w.Visible.store(false);
}

void MessageWindow::Init() {
    // The atlas must be installed before this runs; the font pointer kept in State belongs to it
    // and is valid only as long as it exists.
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    Error error;
    ImFont* font = FindUiFont(atlas, kUiFontFile, &error);
    if (error) {
        LogWarning("MessageWindow", "The message window's font is not used: {}", error.Message());
    } else if (!font) {
        LogWarning("MessageWindow", "The message window's font {} is not in the font atlas", kUiFontFile);
    }
    // Without its own font the window draws with the UI's default one.
    if (!font) font = atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
    State.Font = font;
}

void MessageWindow::Draw(X86Context* context) {
    MessageWindowState& w = State;
    if (!w.Visible.load()) return;
    ImGuiIO& io = ImGui::GetIO();
    const double now = ImGui::GetTime();

    if (!w.Embedded) {
        // At 60 Hz each frame adds about 0.056, so a full opening takes 18 frames.
        w.OpenFactor += (w.Closing ? -kOpenSpeed : kOpenSpeed) * io.DeltaTime;
        w.OpenFactor = std::clamp(w.OpenFactor, 0.0f, 1.0f);
    }
    // Until this point Closing stays set and Open hands out the result. The embedded style has no
    // shrinking panel to wait for, so it goes by the time since StartClose.
    if (w.Closing && (w.Embedded ? now - w.StateTime > kEmbeddedCloseDelay : w.OpenFactor <= 0)) {
        w.Active = w.Closing = false;
        w.Visible.store(false);
        return;
    }
    if (!w.Appeared) {
        // OpenFactor already grows during this delay, so a panel first shows partly open, at about
        // 0.11 or a little more.
        if (now - w.StateTime <= kAppearanceDelay) return;
        w.Appeared = true;
    }
    // Read once, so that the choice of input source and the mouse check further down agree within
    // a frame.
    const bool gameStarted = GameStarted.load();
    if (gameStarted) ReadGameInput(w);

    const ImVec2 display = io.DisplaySize;
    const ImVec2 centre(display.x / 2, display.y / 2);
    const ImVec2 half(kPanelHalfWidth * display.x, kPanelHalfHeight * display.y);
    const ImVec2 panelMin(centre.x - half.x, centre.y - half.y);
    const ImVec2 panelMax(centre.x + half.x, centre.y + half.y);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    if (!w.Embedded) {
        list->AddRectFilled(ImVec2(0, 0), display, kDimColour);
        DrawContainer(list, panelMin, panelMax, UiScale, w.OpenFactor);
    }
    // ImGui's clip maximum is exclusive; the extra pixel keeps the panel's last column and row
    // inside.
    list->PushClipRect(panelMin, ImVec2(panelMax.x + 1, panelMax.y + 1));
    // Text and buttons show only at full opening. Requests made during the animation are dropped,
    // or they would fire as soon as the window is open. The clip rectangle is popped here too,
    // since each push needs its pop.
    if (w.OpenFactor < 1) {
        list->PopClipRect();
        w.AcceptRequested.store(false);
        w.CancelRequested.store(false);
        return;
    }
    if (!w.Text.empty()) {
        DrawMessageInWindow(w, display);
    } else {
        // DrawButtons multiplies the label size by this, so the scale of an earlier message must
        // not remain.
        w.TextScale = 1.0f;
    }
    list->PopClipRect();

    if (!gameStarted && input::InputDeviceKind.lastDevice.load() == input::kInputDeviceMouse) {
        // No buttons while the mouse was used last; a click's accept would
        // otherwise wait and fire once the buttons show again.
        w.AcceptRequested.store(false);
        return;
    }
    DrawButtons(w, display);
    // The buttons are drawn, but navigation and requests stay untouched in the state for the
    // caller to take.
    if (w.CallerHandlesInput) return;
    TakeInput(w, context);
}

// Only stores into atomics and leaves acting on them to Draw. It returns false on every path, even
// for events it used, and does nothing once the game has started, when ReadGameInput takes over.
bool SDLEventListenerForMessageWindow::OnSDLEvent(SDL_Event* event) {
    MessageWindowState& w = MessageWindow::State;
    if (GameStarted.load() || !w.Visible.load()) return false;
    // Without focus, input is ignored unless the configuration allows it in the background.
    if (!GameWindow::WindowFocused.load(std::memory_order_relaxed) && !Config::AllowBackgroundInput.ReadValue())
        return false;
    switch (event->type) {
    case SDL_KEYDOWN:
        switch (event->key.keysym.scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: w.AcceptRequested.store(true); break;
        case SDL_SCANCODE_ESCAPE: w.CancelRequested.store(true); break;
        // The buttons stand side by side: left and up go to the previous
        // one, right and down to the next.
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_UP: w.NavValue[0].store(1.0f); break;
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_DOWN: w.NavValue[0].store(-1.0f); break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        // The pointer's position is not looked at: a left click counts as an accept of the current
        // selection, wherever it lands.
        if (event->button.button == SDL_BUTTON_LEFT) w.AcceptRequested.store(true);
        break;
    // Dividing by the full deflection gives about -1 to 1. A raw x of -16384 is stored as roughly
    // 0.50002, just past the navigation threshold.
    case SDL_CONTROLLERAXISMOTION:
        // The stick counts as the game's does: left (negative x) is the
        // previous button.
        if (event->caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
            w.NavValue[0].store(-static_cast<float>(event->caxis.value) / kAxisMaximum);
        else if (event->caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            w.NavValue[1].store(static_cast<float>(event->caxis.value) / kAxisMaximum);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        switch (event->cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: w.AcceptRequested.store(true); break;
        case SDL_CONTROLLER_BUTTON_B: w.CancelRequested.store(true); break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        case SDL_CONTROLLER_BUTTON_DPAD_UP: w.NavValue[0].store(1.0f); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: w.NavValue[0].store(-1.0f); break;
        default: break;
        }
        break;
    default: break;
    }
    return false;
}
