// The animated layers over the still background of the options menu and the
// installer wizard: three flipbook flames that flicker with additive blending
// (DrawBackgroundSprites) and two thin light streaks that drift sideways and
// fade in and out (DrawBackgroundQuads). Both depend only on the UI clock and
// BackgroundAnimationStart; they are authored at 60 frames per second and
// repeat every 620 frames. Callers draw their background image, clip to its
// rectangle, call both layers with that rectangle and their fade, and pop the
// clip: the layers do not clip.
#pragma once

#include <imgui.h>

#include <span>

// UI-clock second the animation counts from: written by OptionsMenu::Open;
// 0 until then (the installer animates from the clock's start). UI-frame
// thread.
extern double BackgroundAnimationStart;

// The textures the layers sample (not owned; null draws nothing): the flames'
// flipbook in the top-right 128x128 of the banner atlas and the streaks'
// strips at the right of the panel atlas, both 512x512. Set by
// OptionsMenu::Init. UI-frame thread.
extern ImTextureID BackgroundFlameTexture;
extern ImTextureID BackgroundStreakTexture;

// One key of a key-frame track: a value at a frame.
struct Keyframe {
    float frame;
    float value;
};

// The animation time in frames for the UI clock `now`: fmod(60 (now -
// BackgroundAnimationStart), 620), worked out in double so that the frames
// keep stepping after days of uptime. Any thread.
double BackgroundAnimationFrame(double now);

// A track at frame `t`, repeating with the frame of its last key: the first
// value below the first key, linear between keys, the last value at or after
// the last key. Any thread.
float InterpolateKeyframes(std::span<const Keyframe> track, double t);

// The tracks of the layers (flame alphas on 0..255, streak positions as
// fractions of the 640-unit width). Any thread.
std::span<const Keyframe> Flame1AlphaTrack();
std::span<const Keyframe> Flame3AlphaTrack();
std::span<const Keyframe> Streak1AlphaTrack();
std::span<const Keyframe> Streak1PositionTrack();
std::span<const Keyframe> Streak2AlphaTrack();
std::span<const Keyframe> Streak2PositionTrack();

// Flipbook cell 0..15 of flame 1, 2 and 3 at frame `t`.
int FlameCell(int flame, double t);

// The three flames over `min`..`max` (pixels; a 640x480 design area
// stretched over it, the flames sized by its height) with the additive UI
// blend, switched back to normal afterwards; alphas scaled by `fade` (0..1).
// UI-frame thread, inside a UI frame.
void DrawBackgroundSprites(ImVec2 min, ImVec2 max, float fade);

// The two streaks over `min`..`max` (stretched with its width), normal
// blending; a streak whose alpha byte is below 1 is skipped. UI-frame
// thread, inside a UI frame.
void DrawBackgroundQuads(ImVec2 min, ImVec2 max, float fade);
