// The options menu's list of rows: the current category's rows drawn into
// the options panel, clipped to a window of five rows that scrolls with the
// cursor, with scroll arrows beside a longer list. The rows of each category
// come with the categories; a category without rows draws none. UI-frame
// thread, inside the UI frame.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>

struct X86Context;

// Rows are this many design units apart; five fit the window.
constexpr float kOptionRowPitch = 48;
constexpr int kVisibleOptionRows = 5;

// Draws the rows of OptionsCategory: clipMin..clipMax is the five-row window
// (not intersected with the clip in force), rowOrigin the place of row 0 of
// an unscrolled list, panelMax the right edge of the value column and the
// bottom of the list area. Sets RowCount (the sound test's tracks while its
// list is open) and draws the scroll arrows from six rows on.
void DrawConfigOptions(X86Context* context, ImVec2 clipMin, ImVec2 clipMax, ImVec2 rowOrigin, ImVec2 panelMax);

// Works out RowScroll from RowCursor and the previous frame's RowCount: the
// selected row stays on the second to fourth visible line except at the
// list's ends. Every row calls it before it places itself.
void ApplyRowScroll();

// The top edge of row `row` of a list whose row 0 sits at rowOrigin.y when
// not scrolled.
float OptionRowTop(ImVec2 rowOrigin, int row);

// One category's rows: draws them with consecutive indices from 0 and gives
// back how many it drew. `notAvailable` is the description of a row that
// cannot change while the menu was opened from the pause menu.
using OptionCategoryRows =
    std::function<int(X86Context* context, ImVec2 rowOrigin, ImVec2 panelMax, const std::string& notAvailable)>;

// Test seam: draws these rows in place of every category's (empty: the
// categories' own). Set while no UI frame runs.
void SetOptionRowsForTesting(OptionCategoryRows rows);
