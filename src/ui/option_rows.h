// The options menu's setting rows: one line per setting with its localised
// name on the left and its value in a column on the right. The selected row
// writes the description box; accept starts editing it, left and right then
// change the value at once (the running game sees every step), accept keeps
// the change, cancel restores the value from the start of the edit and Reset
// sets the default. One template draws every row, for four kinds of value:
// switches, enumerations, fractions and whole numbers. Beside it the pieces
// the key-binding rows, the sound test's track list and the preview box use
// too: the scrolling of a text too wide for its column, the cut with "...",
// the pair of value arrows, and the sound test's track list built from the
// game's data.
//
// Everything runs on the UI-frame thread, inside the UI frame (the game
// thread inside Video::Present), without locks; guest memory is read and
// written while the game's own code on that thread is not running.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "config/config_def.h"

struct X86Context;

// A switch row. `enabled` false: accept plays "cannot_decide", the value is
// drawn translucent and `disabledDescription` (when given, else the
// setting's own description) is the description.
void DrawConfigOption(X86Context* context, int32_t row, ConfigDef<bool>& definition, bool enabled,
                      const std::string* disabledDescription, ImVec2 rowOrigin, ImVec2 panelMax);

// An enumeration row: left and right step through EnumNamesByValue in
// ascending value order with wrap-around; every step runs the change
// callback. Instantiated for every enumeration type of the settings.
template <typename E>
requires std::is_enum_v<E>
void DrawConfigOption(X86Context* context, int32_t row, ConfigDef<E>& definition, bool enabled,
                      const std::string* disabledDescription, ImVec2 rowOrigin, ImVec2 panelMax);

// A fraction row, always enabled, shown as a percentage: left and right step
// by 0.01 (held: 60 steps per second of game time from half a second after
// the press), the coarse buttons by 0.1, within minimum..maximum. A value
// that is not finite (nan or inf from config.toml) is shown and stepped from
// the default.
void DrawConfigOption(X86Context* context, int32_t row, ConfigDef<float>& definition, ImVec2 rowOrigin, ImVec2 panelMax,
                      float minimum, float maximum);

// A whole-number row: steps of 1 within minimum..maximum; held steps repeat
// only with `slider`, which also shows "Options_Value_Max" at the maximum.
void DrawConfigOption(X86Context* context, int32_t row, ConfigDef<int>& definition, bool enabled,
                      const std::string* disabledDescription, ImVec2 rowOrigin, ImVec2 panelMax, int minimum,
                      int maximum, bool slider);

// Hands the selected row's description to the description box: `text`, or,
// while a row is edited, the current value's own description when the
// setting has one.
void SetOptionDescription(const IConfigDef* definition, std::string text);

// How far, in pixels, the text `text` of caller `id` has scrolled to the
// left: 0 until `delay` seconds after it was first asked for, then `speed`
// pixels per second, wrapping every `period` pixels (0 when either is not
// above 0). Only one text scrolls at a time: asking for another id or text,
// or not asking in a frame, starts it again.
float GetMarqueeOffset(int32_t id, const std::string& text, float period, float speed, double delay);

// `text` when it is at most `maxWidth` wide at `size` in `font`, else as many
// of its first characters (never part of one) as fit before "...", then
// "...". "..." alone when not even one character fits.
std::string TruncateWithEllipsis(ImFont* font, float size, const std::string& text, float maxWidth);

// Draws the left arrow from min (inset 10 x UiScale, 5 x UiScale down) and
// the right arrow against max.x, 24 x UiScale square from the top row of the
// value-arrow image; max.y is not used. A left or right press of this frame
// makes that arrow jump up to 9 x UiScale outwards and back within 0.25 s
// from the press (RepeatStartTime). Nothing while `shown` is false (the
// bounce is then kept), or without the image.
void DrawValueArrows(ImVec2 min, ImVec2 max, bool shown);

// The sound-test row's accept action: lists the game's unlocked music tracks
// (the mask words of the game record behind guest 0x549640), names each from
// the game's text table (behind guest 0x54BA14) or else from its file name
// (the table at guest 0x4EB278) up to its first ".", and opens the list with
// the cursor on its first track. Game pointers are followed in 32-bit guest
// arithmetic; one that leads into page 0 or past the guest block counts as
// unreachable.
void BuildSoundTestTrackList();

// The calls a row makes into the rest of the program when an edit ends, for
// tests that count them (null members: the program's own).
struct OptionRowCalls {
    void (*videoSettingChanged)(const IConfigDef* definition) = nullptr;
    void (*applyVoiceLanguage)(X86Context* context, const IConfigDef* definition) = nullptr;
};
// Test seam, set while no UI frame runs.
void SetOptionRowCallsForTesting(OptionRowCalls calls);
