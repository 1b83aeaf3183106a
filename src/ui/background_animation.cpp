/*
 * Turns the UI clock into a frame number, samples key-frame tracks and a flipbook with it, and
 * queues the results as textured quads on ImGui's background draw list. Both draw functions take
 * time and scale from LayerSpaceOf, so flames and streaks share one frame counter and one design
 * space. Tracks and sprite records are matched by array index, so their orders must change
 * together. The additive blend is switched on and off within the draw list, around the flames
 * alone.
 */
#include "ui/background_animation.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ui/imgui_effect_blocks.h"

double BackgroundAnimationStart = 0;
ImTextureID BackgroundFlameTexture = nullptr;
ImTextureID BackgroundStreakTexture = nullptr;

namespace {

constexpr double kFramesPerSecond = 60.0;
// 620 is twenty runs of the 31-frame flipbook cycle, so flames 1 and 2 pass the wrap without
// skipping a cell.
constexpr double kLoopFrames = 620.0;
constexpr float kDesignWidth = 640.0f;
constexpr float kDesignHeight = 480.0f;
constexpr float kAtlasSize = 512.0f;

// clang-format off
constexpr Keyframe kFlame1Alpha[] = {{0, 70}, {142, 55}, {194, 22}, {250, 81}, {290, 70}};
constexpr Keyframe kFlame3Alpha[] = {{0, 40}, {143, 21}, {264, 40}};
constexpr Keyframe kStreak1Alpha[] = {{0, 0}, {49, 70}, {110, 71}, {151, 59}, {207, 70}, {299, 70},
                                      {373, 52}, {413, 70}, {516, 69}, {619, 0}, {636, 0}, {649, 70}};
// Between frames 619 and 620 the streak jumps back to the left; kStreak1Alpha is 0 there, so the
// return is not seen.
constexpr Keyframe kStreak1Position[] = {{0, 0.242691f}, {619, 0.40625f}, {620, 0.23125f}, {649, 0.2429688f}};
constexpr Keyframe kStreak2Alpha[] = {{0, 0}, {49, 70}, {562, 70}, {613, 0}, {660, 0}, {700, 70}};
// The jump back between 613 and 614 is hidden the same way: kStreak2Alpha is 0 from 613 to 660.
constexpr Keyframe kStreak2Position[] = {{0, 0.7237054f}, {613, 0.6796875f}, {614, 0.7306818f}, {700, 0.7237054f}};

// The flipbook: 16 cells in the banner atlas's top-right 128x128, four
// columns of 32 texels from x 384, rows bounded by these y.
constexpr float kFlipbookLeft = 384.0f;
constexpr float kFlipbookColumnWidth = 32.0f;
constexpr float kFlipbookRowBounds[] = {0, 31, 63, 95, 128};

// The flames, in drawing order: design left x, bottom y; width and height in
// design units of the rectangle's height.
struct Flame {
    int cellOffset; // added to the 31-frame cycle; -1: the 30-frame cycle
    float left, bottom, width, height;
};
constexpr Flame kFlames[] = {
    {3, 542, 360, 80, 48},
    {5, 580, 358, 32, 25.6f},
    {-1, 342, 344, 32, 25.6f},
};
constexpr float kFlame2Alpha = 70;

// The streaks: design centre y, half width (rectangle width units), half
// height (height units), and the vertical strip of the panel atlas they show.
struct Streak {
    float centreY, halfWidth, halfHeight;
    float uLeft, uRight, vTop, vBottom;
};
constexpr Streak kStreaks[] = {
    {365, 243, 11, 437, 459, 17, 503},
    {157, 191, 11, 464, 486, 121, 503},
};
// clang-format on

// Switches the UI pipeline between normal (false) and additive (true) blending.
void SetAdditiveBlend(bool additive) {
    float* block = AddImGuiEffectCallback(ImGuiEffect::Pipeline);
    std::memset(block, 0, kImGuiEffectBlockBytes);
    reinterpret_cast<uint8_t*>(block)[0] = additive ? 1 : 0;
}

// The animation frame and the 640x480 design area stretched over a layer's
// rectangle.
struct LayerSpace {
    double t;
    float sx, sy;
};
LayerSpace LayerSpaceOf(ImVec2 min, ImVec2 max) {
    return {BackgroundAnimationFrame(ImGui::GetTime()), (max.x - min.x) / kDesignWidth,
            (max.y - min.y) / kDesignHeight};
}

// The product is cut to a whole number, 0.5 x 55 giving 27, and must stay within 0..255 because
// IM_COL32 shifts it into place without clamping.
ImU32 WhiteTint(float fade, float alpha) {
    return IM_COL32(255, 255, 255, static_cast<int>(fade * alpha));
}

} // namespace

double BackgroundAnimationFrame(double now) {
    // Fifteen seconds after the start are 900 frames, which wrap to 280. fmod keeps the sign of
    // its first operand, so `now` must not lie before the start.
    return std::fmod(kFramesPerSecond * (now - BackgroundAnimationStart), kLoopFrames);
}

float InterpolateKeyframes(std::span<const Keyframe> track, double t) {
    if (track.empty()) return 0;
    const double period = track.back().frame;
    // Each track wraps at its own last key, not at 620: kFlame1Alpha at frame 300 is read at 10. A
    // last key at frame 0 skips this, as fmod by zero gives NaN.
    if (period > 0) t = std::fmod(t, period);
    if (t < track.front().frame) return track.front().value;
    for (size_t i = 1; i < track.size(); ++i) {
        if (t < track[i].frame) {
            const Keyframe& a = track[i - 1];
            const Keyframe& b = track[i];
            // Earlier keys have been ruled out, so a.frame <= t < b.frame and the divisor is above
            // 0. kFlame1Alpha at 71 is halfway from 70 to 55, giving 62.5.
            return static_cast<float>(a.value + (b.value - a.value) * (t - a.frame) / (b.frame - a.frame));
        }
    }
    return track.back().value;
}

std::span<const Keyframe> Flame1AlphaTrack() {
    return kFlame1Alpha;
}
std::span<const Keyframe> Flame3AlphaTrack() {
    return kFlame3Alpha;
}
std::span<const Keyframe> Streak1AlphaTrack() {
    return kStreak1Alpha;
}
std::span<const Keyframe> Streak1PositionTrack() {
    return kStreak1Position;
}
std::span<const Keyframe> Streak2AlphaTrack() {
    return kStreak2Alpha;
}
std::span<const Keyframe> Streak2PositionTrack() {
    return kStreak2Position;
}

int FlameCell(int flame, double t) {
    const Flame& f = kFlames[flame - 1];
    if (f.cellOffset < 0) return static_cast<int>(std::fmod(t, 30.0) * 0.5);
    // A cell lasts two frames, except that the 31-frame cycle holds cell count 15 for one. At t 30
    // the count is 15, and an offset of 3 wraps it to cell 2.
    const int k31 = static_cast<int>(std::fmod(t, 31.0) * 0.5);
    return (k31 + f.cellOffset) % 16;
}

void DrawBackgroundSprites(ImVec2 min, ImVec2 max, float fade) {
    if (!BackgroundFlameTexture) return;
    const auto [t, sx, sy] = LayerSpaceOf(min, max);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    SetAdditiveBlend(true);
    const float alphas[] = {InterpolateKeyframes(kFlame1Alpha, t), kFlame2Alpha, InterpolateKeyframes(kFlame3Alpha, t)};
    for (int i = 0; i < 3; ++i) {
        const Flame& f = kFlames[i];
        const int cell = FlameCell(i + 1, t);
        // Cell 6 is column 2, row 1: u from 448 to 480 and v from 31 to 63 texels, each divided by
        // 512.
        const int column = cell % 4, row = cell / 4;
        const ImVec2 uv0((kFlipbookLeft + kFlipbookColumnWidth * column) / kAtlasSize,
                         kFlipbookRowBounds[row] / kAtlasSize);
        const ImVec2 uv1((kFlipbookLeft + kFlipbookColumnWidth * (column + 1)) / kAtlasSize,
                         kFlipbookRowBounds[row + 1] / kAtlasSize);
        const float left = min.x + f.left * sx;
        const float bottom = min.y + f.bottom * sy;
        // The width is scaled by sy like the height, so a flame keeps its shape on a wide
        // rectangle while its left edge follows sx.
        list->AddImage(BackgroundFlameTexture, ImVec2(left, bottom - f.height * sy),
                       ImVec2(left + f.width * sy, bottom), uv0, uv1, WhiteTint(fade, alphas[i]));
    }
    SetAdditiveBlend(false);
}

void DrawBackgroundQuads(ImVec2 min, ImVec2 max, float fade) {
    if (!BackgroundStreakTexture) return;
    const auto [t, sx, sy] = LayerSpaceOf(min, max);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const std::span<const Keyframe> alphaTracks[] = {kStreak1Alpha, kStreak2Alpha};
    const std::span<const Keyframe> positionTracks[] = {kStreak1Position, kStreak2Position};
    for (int i = 0; i < 2; ++i) {
        const Streak& s = kStreaks[i];
        const int alpha = static_cast<int>(fade * InterpolateKeyframes(alphaTracks[i], t));
        if (alpha < 1) continue;
        // On a rectangle 1280 pixels wide at x 0, a fraction of 0.25 puts the centre at 320.
        const float centreX = min.x + sx * kDesignWidth * InterpolateKeyframes(positionTracks[i], t);
        const float centreY = min.y + s.centreY * sy;
        const float hw = s.halfWidth * sx, hh = s.halfHeight * sy;
        // The strip is vertical in the atlas: a quarter turn lays it down.
        list->AddImageQuad(BackgroundStreakTexture, ImVec2(centreX - hw, centreY - hh),
                           ImVec2(centreX + hw, centreY - hh), ImVec2(centreX + hw, centreY + hh),
                           ImVec2(centreX - hw, centreY + hh), ImVec2(s.uLeft / kAtlasSize, s.vBottom / kAtlasSize),
                           ImVec2(s.uLeft / kAtlasSize, s.vTop / kAtlasSize),
                           ImVec2(s.uRight / kAtlasSize, s.vTop / kAtlasSize),
                           ImVec2(s.uRight / kAtlasSize, s.vBottom / kAtlasSize), IM_COL32(255, 255, 255, alpha));
    }
}
