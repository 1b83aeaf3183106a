// The values every aspect-ratio and UI-scaling patch works from, derived
// from the render size on every change of it: the aspect parameters, the UI
// scale and the overlays' base text size; with them the presets MaxHUDWidth
// snaps to and the HUD area width. They live in the render core, the lowest
// layer that works them out (the device bring-up, Video::Present and the video
// entries refit the render size); the UI and the game patches above read
// them, and translated code calls UpdateAspectRatioParams directly.
//
// Each value is its own plain 32-bit global, written only by
// UpdateAspectRatioParams (one aligned relaxed store each) and read by the
// per-draw and per-vertex code directly, without a lock: a reader sees the old
// or the new value of each, possibly a mix of two updates for the length of
// one.
#pragma once

#include <cstdint>

#include "locale/language.h"

namespace AspectParams {
// Render width / height; 0 before the first update.
extern float aspectRatio;
// min(1, (4/3) / aspectRatio): below 1 on an image wider than 4:3, the
// squeeze of 640-unit design x. 1 before the first update.
extern float horizontalFactor;
// min(1, aspectRatio / (4/3)): below 1 on an image narrower than 4:3, the
// squeeze of design y. 1 before the first update.
extern float verticalFactor;
// Pixels from the image's left edge to the left edge of the 16:9 band of the
// design area's height ((W - H x 16/9) / 2 from 4:3 up, (W - W x 4/3) / 2
// below); negative when the image is narrower than 16:9.
extern float offsetX;
// Pixels from the image's top edge to the top of the 4:3 design area (0 from
// 4:3 up).
extern float offsetY;
// 1 at and below 4:3 and from 16:9 up; in between it falls to 0.9 at 16:10
// and then follows aspectRatio / (16/9).
extern float insetScale;
// offsetY + UiScale x (1 - insetScale) x 360: the achievement menu's top for
// its scroll arrows.
extern float insetOffsetY;
} // namespace AspectParams

// min(W / 640, H / 480): H / 480 from 4:3 up, else W / 640. 0 before the first
// update.
extern float UiScale;
// The overlays' base text size in pixels: UiScale x (19 for Japanese, else
// 18). Also written by the options menu when it opens.
extern float UiFontSize;

// Works out every value above from the current render size (GetRenderSize)
// and the Language setting, in single precision; a render size of zero width
// or height keeps every value. Called after every change of the render size:
// the device bring-up, Video::Present after a waited frame with a new render
// size, the display-mode entry and the AspectRatio / ResolutionScale setting
// callback, and directly by translated code right after
// FitBackBufferToAspect. Any thread.
void UpdateAspectRatioParams();

// The base text size for `language` at `scale`.
float UiFontSizeFor(ELanguage language, float scale);

// Sets UiFontSize from the Language setting and the current UiScale and
// returns it. Any thread.
float UpdateUiFontSize();

// ----------------------------------------------------------- HUD width

// One value of MaxHUDWidth: its label in the options menu (null for "no
// limit") and its ratio.
struct AspectPreset {
    const char* label;
    float ratio;
};
constexpr uint32_t kAspectPresetCount = 5;
// No limit, 4:3, 16:9, 16:10, 21:9, in this order (the options menu steps
// MaxHUDWidth through them by index).
extern const AspectPreset AspectPresetTable[kAspectPresetCount];

// The index of the first preset whose ratio lies within 0.01 of `ratio`, or
// -1 (also for a NaN). For the options menu; any thread.
int FindAspectPresetIndex(float ratio);

// Ignore MaxHUDWidth: the HUD area is the whole width (a UiSceneFlags bit).
constexpr uint64_t kHudAreaFullWidthFlag = 0x80000;

// The width, in 640-unit design space, of the centred band that HUD elements
// with `flags` anchor to: 640 with kHudAreaFullWidthFlag, without a
// MaxHUDWidth limit or before the first update; else, with MaxHUDWidth
// snapped to the first preset within 0.01 and r = MaxHUDWidth / aspectRatio,
// 640 when r > 1, otherwise 640 x max(horizontalFactor, r). Its left edge is
// (640 - width) / 2. Reads MaxHUDWidth at every call; any thread.
float HudAreaWidth(uint64_t flags);
