// The points where the Video settings' own rules enter the option rows:
// the value labels of Monitor, WindowSize, ResolutionScale and MaxHUDWidth,
// the description suffix of ResolutionScale, the preset steps of
// MaxHUDWidth, the coarse steps of FPS, the adjustment after a change of
// BloomIntensity or FPS, and the game's HUD hidden while a setting is
// previewed from the pause menu. Each answers neutrally (no label of its
// own, nothing changed) until the Video category fills it in. UI-frame
// thread, inside the UI frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/config_def.h"

struct X86Context;

// The row's own value label, or none for the kind's plain label.
std::optional<std::string> VideoValueLabel(const IConfigDef* definition);

// What follows the setting's description while its row is selected.
std::string VideoDescriptionSuffix(const IConfigDef* definition);

// After a step, a cancel or a Reset of `definition` has changed its value.
void AdjustAfterVideoChange(IConfigDef* definition);

// The MaxHUDWidth value one preset below (`increase` false) or above `value`.
float NextHudWidthPreset(float value, bool increase);

// The coarse step of a whole-number row from the pressed mask of the
// menu's controller record; true when one was made (it plays its own cue).
bool VideoCoarseIntStep(X86Context* context, ConfigDef<int>& definition, uint32_t pressedMask);

// As editing of `definition` begins: hides the game's HUD when its preview
// from the pause menu needs the whole screen (and sets HudHiddenForPreview).
void HideHudForPreview(const IConfigDef* definition);
