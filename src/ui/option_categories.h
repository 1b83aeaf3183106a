// The rows of the options menu's categories that are built so far: System
// (the interface and voice languages and five switches) and Audio (five
// volumes, three switches and the sound test, whose row opens the list of
// the game's unlocked music tracks in place of the rows). Each draws its
// rows with consecutive indices from 0 and gives back how many it drew, as
// the option list asks of a category. UI-frame thread, inside the UI frame.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>

struct X86Context;

// Category 0: seven rows. The two languages cannot be changed when the menu
// was opened from the pause menu.
int DrawSystemRows(X86Context* context, ImVec2 rowOrigin, ImVec2 panelMax, const std::string& notAvailable);

// Category 2: nine rows, or the sound test's track list while it is open.
// MusicAttenuation is enabled only where the system can tell whether other
// media play (asked once); the sound test is refused from the pause menu.
int DrawAudioRows(X86Context* context, ImVec2 rowOrigin, ImVec2 panelMax, const std::string& notAvailable);

// Test seam: the answer the Audio rows take for whether the system can tell
// whether other media play (none: ask the system, once). Set while no UI
// frame runs.
void SetMediaQuerySupportForTesting(std::optional<bool> supported);
