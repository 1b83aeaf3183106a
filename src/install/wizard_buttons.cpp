/*
 * Keeps one shared focus state for buttons that are rebuilt as rectangles every frame. A frame
 * opens by emptying the list, each enabled button then appends itself and settles hover, click and
 * accept against its own index, and the frame's end settles the focus and plays the cue for a
 * change. Directional moves and accept requests change only that state: a move works on the
 * rectangles last registered, and an accept waits until the focused button registers again.
 */
#include "install/wizard_buttons.h"

#include <cfloat>
#include <cmath>

#include "input/input_state.h"
#include "kernel/interface_sound.h"
#include "ui/imgui_utils.h"

namespace {

// ImGui's default packing puts alpha in the top byte, then blue, green and red, so 0xFF00FFFF is
// full red plus full green.
constexpr ImU32 kLabelColour = 0x7FFFFFFF;         // white, alpha 127
constexpr ImU32 kDisabledLabelColour = 0x32FFFFFF; // white, alpha 50
constexpr ImU32 kFocusedLabelColour = 0xFF00FFFF;  // opaque yellow
constexpr ImU32 kUnderlayColour = 0x7F000000;      // black, alpha 127
constexpr float kUnderlayOffset = 1.5f;
constexpr float kUnderlayShaderValue = 1.0f;

WizardFocusState& State() {
    // Never destroyed: the wizard may draw until the process ends.
    static WizardFocusState* state = new WizardFocusState;
    return *state;
}

WizardCueObserver gCueObserver = nullptr;

bool Inside(ImVec2 p, ImVec2 min, ImVec2 max) {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
}

} // namespace

WizardFocusState& WizardFocus() {
    return State();
}

void ResetWizardFocus() {
    WizardFocusState& f = State();
    f.lastPage = 0;
    // Must be set here: with the last page also 0, a first frame on page 0 is no page change and
    // would not ask for the default focus.
    f.resetFocusPending = true;
    f.focusedButton = -1;
    f.previousFocus = -1;
    f.acceptRequested = false;
    f.backRequested = false;
    f.stickMemory[0] = f.stickMemory[1] = 0.0f;
}

void BeginWizardButtonFrame(uint32_t page) {
    WizardFocusState& f = State();
    f.defaultButton = 0;
    f.buttons.clear();
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    f.mouseMoved = delta.x != 0.0f || delta.y != 0.0f;
    f.mouseHovered = false;
    if (page != f.lastPage) {
        f.lastPage = page;
        f.focusedButton = -1;
        f.previousFocus = -1;
        f.resetFocusPending = true;
    }
}

bool RegisterWizardButton(ImVec2 min, ImVec2 max, bool& focused, bool isDefault) {
    WizardFocusState& f = State();
    const auto index = static_cast<int32_t>(f.buttons.size());
    f.buttons.push_back({min.x, min.y, max.x, max.y});
    // If several buttons claim to be the default, the last registered wins; if none does, index 0
    // stands.
    if (isDefault) f.defaultButton = index;

    bool activated = false;
    if (Inside(ImGui::GetIO().MousePos, min, max)) {
        // A mouse resting over a button does not take the focus back from
        // the keyboard; only a moving one does.
        if (f.mouseMoved) {
            f.focusedButton = index;
            f.mouseHovered = true;
        }
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            f.focusedButton = index;
            activated = true;
        }
    }
    focused = index == f.focusedButton;
    if (focused && f.acceptRequested) {
        // Consumed at once, so one accept activates at most one button.
        f.acceptRequested = false;
        activated = true;
    }
    return activated;
}

bool WizardButton(X86Context* context, ImFont* font, ImVec2 min, ImVec2 max, const char* label, float fontSize,
                  bool enabled, const char* cue, bool isDefault) {
    bool activated = false, focused = false;
    // A disabled button takes no index, so those after it move down: with the first of two
    // disabled, the second is index 0.
    if (enabled) activated = RegisterWizardButton(min, max, focused, isDefault);

    const ImVec2 size = font->CalcTextSizeA(fontSize, FLT_MAX, 0.0f, label);
    // A label 80 wide in a button from 100 to 300 starts at (400 - 80) / 2 = 160, leaving 60 on
    // each side.
    const ImVec2 pos((min.x + max.x - size.x) / 2, (min.y + max.y - size.y) / 2);
    if (!focused) {
        DrawTextWithUnderlay(font, fontSize, pos, enabled ? kLabelColour : kDisabledLabelColour, label, kUnderlayOffset,
                             kUnderlayShaderValue, kUnderlayColour);
    } else if (*label) {
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        const ImVec4 clip(list->GetClipRectMin().x, list->GetClipRectMin().y, list->GetClipRectMax().x,
                          list->GetClipRectMax().y);
        list->AddText(font, fontSize, pos, kFocusedLabelColour, label, nullptr, 0.0f, &clip);
    }
    if (activated) PlayWizardCue(context, cue);
    return activated;
}

void MoveWizardFocus(float dx, float dy) {
    WizardFocusState& f = State();
    if (dx == 0.0f && dy == 0.0f) return;
    const auto count = static_cast<int32_t>(f.buttons.size());
    // The index may be stale if the last frame registered fewer buttons; it then counts as no
    // focus.
    if (f.focusedButton >= 0 && f.focusedButton < count) {
        const WizardButtonRect& from = f.buttons[static_cast<size_t>(f.focusedButton)];
        // The middle of the edge facing the move: for a rectangle 0..100 by 0..40 and a move down,
        // (50, 40).
        const float fx = (from.minX + from.maxX) / 2 + dx * (from.maxX - from.minX) / 2;
        const float fy = (from.minY + from.maxY) / 2 + dy * (from.maxY - from.minY) / 2;
        int32_t best = -1;
        float bestScore = FLT_MAX;
        for (int32_t i = 0; i < count; ++i) {
            if (i == f.focusedButton) continue;
            const WizardButtonRect& to = f.buttons[static_cast<size_t>(i)];
            // The middle of the candidate's facing edge. Continuing down from (50, 40), a button
            // 0..100 by 60..100 gives (50, 60) and scores 20; one at 120..220 by 50..90 gives
            // (170, 50) and scores 130, so the first wins.
            const float ex = (to.minX + to.maxX) / 2 - dx * (to.maxX - to.minX) / 2;
            const float ey = (to.minY + to.maxY) / 2 - dy * (to.maxY - to.minY) / 2;
            const float ddx = ex - fx, ddy = ey - fy;
            // Drops whatever lies behind or level with the starting edge; a gap of exactly 0 is
            // dropped too.
            if (dx * ddx + dy * ddy <= 0.0f) continue;
            const float score = std::fabs(ddx) + std::fabs(ddy);
            if (score < bestScore) { // strictly smaller: the earliest registered wins a tie
                bestScore = score;
                best = i;
            }
        }
        // With no candidate the focus stays put; it does not wrap round.
        if (best >= 0) f.focusedButton = best;
        return;
    }
    if (count > 0) f.focusedButton = f.defaultButton;
}

void RequestWizardAccept() {
    WizardFocusState& f = State();
    f.acceptRequested = f.focusedButton >= 0;
}

void EndWizardButtonFrame(X86Context* context) {
    WizardFocusState& f = State();
    if (f.mouseMoved && !f.mouseHovered) f.focusedButton = -1;
    // A page that has registered no buttons yet keeps the request pending for a later frame.
    if (f.resetFocusPending && !f.buttons.empty()) {
        f.resetFocusPending = false;
        if (input::InputDeviceKind.lastDevice.load(std::memory_order_relaxed) != input::kInputDeviceMouse) {
            // Setting both together keeps the next frame from seeing a change and playing the cue.
            f.focusedButton = f.previousFocus = f.defaultButton;
            return;
        }
    }
    // Compares only frame ends, so several moves between two frames give one cue, and a move there
    // and back gives none.
    if (f.focusedButton != f.previousFocus) {
        if (f.focusedButton >= 0) PlayWizardCue(context, "cursor");
        // Also records a lost focus, so returning to the same button plays the cue again.
        f.previousFocus = f.focusedButton;
    }
}

void PlayWizardCue(X86Context* context, const char* cue) {
    if (gCueObserver) gCueObserver(cue);
    PlayUiSound(context, cue);
}

void SetWizardCueObserverForTesting(WizardCueObserver observer) {
    gCueObserver = observer;
}
