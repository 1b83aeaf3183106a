/*
 * Draws the current category's rows through a table of callbacks and keeps the list's scroll
 * position. DrawConfigOptions clips the callback's drawing and stores the row count; each row in
 * turn calls ApplyRowScroll and OptionRowTop to place itself, so scrolling uses the count of the
 * frame before.
 */
#include "ui/option_list.h"

#include <algorithm>

#include "locale/locale.h"
#include "ui/imgui_utils.h"
#include "ui/options_menu_state.h"

namespace {

using OptionsMenu::State;

// The scroll arrows, in design units.
constexpr float kArrowSize = 15;
constexpr float kArrowFromRight = 12 + 7.5f;
// With the half size of 7.5, the up arrow starts 9.5 units below the window's top.
constexpr float kArrowTextLine = 17; // from a row's top to the middle of its text line
constexpr float kArrowHalf = 7.5f;

// The categories' rows, in category order. Their rows come with each
// category; until then a category has none.
int NoRows(X86Context*, ImVec2, ImVec2, const std::string&) {
    return 0;
}
const OptionCategoryRows kCategoryRows[kCategoryCount] = {NoRows, NoRows, NoRows, NoRows};

OptionCategoryRows gTestRows;

} // namespace

void ApplyRowScroll() {
    // Moves the window as little as needed: with nine rows and scroll 0, cursor 4 gives 4 - 3 = 1,
    // and calling again keeps 1. Cursor 8 asks for 5 but is held at 9 - 5 = 4; a wrap to cursor 0
    // asks for -1 and gets 0. Lists of five or fewer stay at 0.
    int candidate = State.RowCursor - 1;
    if (State.RowCursor > State.RowScroll) candidate = State.RowScroll;
    if (State.RowCursor > State.RowScroll + 3) candidate = State.RowCursor - 3;
    State.RowScroll = std::clamp(candidate, 0, std::max(State.RowCount, kVisibleOptionRows) - kVisibleOptionRows);
}

float OptionRowTop(ImVec2 rowOrigin, int row) {
    return rowOrigin.y + kOptionRowPitch * OptionsMenu::CurrentFrame().s * static_cast<float>(row - State.RowScroll);
}

void DrawConfigOptions(X86Context* context, ImVec2 clipMin, ImVec2 clipMax, ImVec2 rowOrigin, ImVec2 panelMax) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->PushClipRect(clipMin, clipMax, false);
    const std::string& notAvailable = Localise("Options_Desc_NotAvailable");
    // OptionsCategory is -1 from Open until the strip first shows, so it is clamped before it
    // indexes the table.
    const int category = std::clamp(State.OptionsCategory, 0, kCategoryCount - 1);
    const OptionCategoryRows& rows = gTestRows ? gTestRows : kCategoryRows[category];
    const int drawn = rows(context, rowOrigin, panelMax, notAvailable);
    State.RowCount = State.SoundTestOpen ? static_cast<int>(State.SoundTestTracks.size()) : drawn;
    list->PopClipRect();

    // The clip is popped by now, so the arrows may lie outside the rows' window.
    if (State.RowCount <= kVisibleOptionRows) return;
    const OptionsMenu::Frame f = OptionsMenu::CurrentFrame();
    const float x = f.width - f.x0 - kArrowFromRight * f.s;
    const ImVec2 up(x, clipMin.y + (kArrowTextLine - kArrowHalf) * f.s);
    const ImVec2 down(x, clipMax.y - (kOptionRowPitch - kArrowTextLine - kArrowHalf) * f.s);
    DrawScrollArrows(up, down, kArrowSize * f.s, State.ScrollArrows, State.RowScroll > 0,
                     State.RowScroll < State.RowCount - kVisibleOptionRows);
}

void SetOptionRowsForTesting(OptionCategoryRows rows) {
    gTestRows = std::move(rows);
}
