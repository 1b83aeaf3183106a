/*
 * Draws the two value arrows and animates the one last pressed. gBounce remembers the side between
 * frames, while the time comes from the menu's shared RepeatStartTime, so the bounce depends on
 * that field being set at the press.
 */
#include "ui/option_rows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/options_menu_state.h"

namespace {

// The arrows in design units; a bounce lasts 15 frames of 1/60 s.
constexpr float kArrowSize = 24;
constexpr float kArrowInset = 10;
constexpr float kArrowDrop = 5;
constexpr float kBounceHeight = 9;
constexpr double kBounceFrames = 15;
constexpr double kFramesPerSecond = 60;

// Which arrow is bouncing.
struct ArrowBounce {
    bool left = false;
    bool right = false;
};
ArrowBounce gBounce;

} // namespace

void DrawValueArrows(ImVec2 min, ImVec2 max, bool shown) {
    if (!shown) return;
    const OptionsMenuFields& state = OptionsMenu::State;
    const double now = ImGui::GetTime();
    const float t =
        gBounce.left || gBounce.right
            ? static_cast<float>(std::clamp((now - state.RepeatStartTime) / kBounceFrames * kFramesPerSecond, 0.0, 1.0))
            : 0.0f;
    if (state.LeftPressed) gBounce = {true, false};
    if (state.RightPressed) gBounce = {false, true};
    // Ends the bounce after 15 frames, so a RepeatStartTime renewed later by other navigation does
    // not set the arrow moving again.
    if (t >= 1) gBounce = {};

    const float s = OptionsMenu::CurrentFrame().s;
    // Half a sine wave: 0.125 s after the press t is 0.5, and the inset shrinks from 10 to 1 unit.
    const float bounce = kArrowInset * s - kBounceHeight * s * std::sin(t * std::numbers::pi_v<float>);
    const float leftInset = gBounce.left ? bounce : kArrowInset * s;
    const float rightInset = gBounce.right ? bounce : kArrowInset * s;
    GuestTexture* texture = OptionsMenu::Art.ValueArrow.get();
    // Checked only after the bounce has been updated, so its state moves on even without the
    // image.
    if (!texture) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float size = kArrowSize * s, top = min.y + kArrowDrop * s;
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    list->AddImage(texture, ImVec2(min.x + leftInset, top), ImVec2(min.x + leftInset + size, top + size), ImVec2(0, 0),
                   ImVec2(0.5f, 0.5f), white);
    list->AddImage(texture, ImVec2(max.x - rightInset - size, top), ImVec2(max.x - rightInset, top + size),
                   ImVec2(0.5f, 0), ImVec2(1, 0.5f), white);
}
