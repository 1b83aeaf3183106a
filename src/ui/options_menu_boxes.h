// Three pieces of the options menu that its frame draws: the category strip
// on the left (or the page strip of the key-binding pages), the one-line
// description box at the top, and the preview box that takes the menu's
// place while a brightness, bloom, aspect-ratio or HUD-width setting is
// edited from the pause menu. They read the menu's state (options_menu_state.h)
// and change only OptionsCategory's first value (the menu's) and
// PreviewGaugeValue. UI-frame thread, inside the UI frame.
#pragma once

#include <imgui.h>

#include <string>

class IConfigDef;

// The category's name for the log ("System", "Input", "Audio", "Video").
const char* OptionsCategoryName(int category);

// Draws the strip within the UI band min.x .. max.x (the y coordinates are
// not used): an icon and a caption per entry, shrunk together when the
// widest caption does not fit left of the panel.
void DrawCategories(ImVec2 min, ImVec2 max);

// The strip's description while it has the focus: the current category's,
// or the current binding page's.
std::string StripDescription();

// Draws the description box with `text` (newlines shown as blanks): centred
// when it fits, else scrolling left from 0.5 s after it was first shown. The
// same text in consecutive calls keeps scrolling; another restarts it.
void DrawOptionDescription(std::string text);

// The settings that fade the menu to a preview while edited from the pause
// menu (Brightness, BloomIntensity, AspectRatio, MaxHUDWidth), and the two of
// them shown with a gauge (Brightness, BloomIntensity) with their value.
bool IsPreviewDefinition(const IConfigDef* def);
bool IsGaugeDefinition(const IConfigDef* def);
float GaugeValueOf(const IConfigDef* def);

// Draws the preview box of PreviewDefinition (not null): the gauge that
// follows the value, the value text, the setting's name and the value arrows.
void DrawPreviewBox();
