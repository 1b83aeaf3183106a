/*
 * Derives the UI's scale, offsets and fit factors from the render size and publishes them as
 * globals. UpdateAspectRatioParams computes them and then refreshes the font size, while
 * HudAreaWidth combines the published ratio and factor with the configured HUD limit. Each value
 * is stored atomically on its own, so a reader on another thread can see old and new values mixed
 * during an update.
 */
#include "gpu/aspect_ratio.h"

#include <atomic>
#include <cmath>

#include "config/config.h"
#include "gpu/render_targets.h"

namespace AspectParams {
float aspectRatio = 0.0f;
float horizontalFactor = 1.0f;
float verticalFactor = 1.0f;
float offsetX = 0.0f;
float offsetY = 0.0f;
float insetScale = 1.0f;
float insetOffsetY = 0.0f;
} // namespace AspectParams

float UiScale = 0.0f;
float UiFontSize = 0.0f;

// clang-format off
const AspectPreset AspectPresetTable[kAspectPresetCount] = {
    {nullptr, 0.0f},
    {"4:3",   4.0f / 3.0f},
    {"16:9",  16.0f / 9.0f},
    {"16:10", 1.6f},
    {"21:9",  2.3333333f},
};
// clang-format on

namespace {

// The UI is laid out for a 640x480 screen.
constexpr float kDesignWidth = 640.0f;
constexpr float kDesignHeight = 480.0f;
constexpr float kFourByThree = 1.3333334f;
constexpr float kSixteenByNine = 1.7777778f;
// 16:9 - 4:3, the span over which insetScale eases in.
constexpr float kInsetSpan = 0.26666665f;
// The inset's reference height in design units (3/4 of the design height).
constexpr float kInsetHeight = 360.0f;
constexpr float kPresetTolerance = 0.01f;

// Base text sizes of the overlays at UI scale 1.
constexpr float kJapaneseFontSize = 19.0f;
constexpr float kLatinFontSize = 18.0f;

// One aligned relaxed store: readers on other threads load the values
// without a lock.
void Publish(float& value, float v) {
    std::atomic_ref<float>(value).store(v, std::memory_order_relaxed);
}
float Read(float& value) {
    return std::atomic_ref<float>(value).load(std::memory_order_relaxed);
}

// min(q, 1), and 1 when q is not a number.
float FactorOf(float q) {
    if (std::isnan(q)) return 1.0f;
    return q < 1.0f ? q : 1.0f;
}

} // namespace

void UpdateAspectRatioParams() {
    using namespace AspectParams;
    const RenderSize size = GetRenderSize();
    // A zero dimension keeps the previous values and avoids dividing by zero.
    if (size.width == 0 || size.height == 0) return;
    const auto w = static_cast<float>(size.width);
    const auto h = static_cast<float>(size.height);

    float inset = 1.0f;
    const float ratio = w / h;
    float scale;
    if (ratio >= kFourByThree) {
        Publish(offsetY, 0.0f);
        // Negative below 16:9: 1280x960 gives about -213, while 2560x1080 gives 320.
        Publish(offsetX, (w - h * kSixteenByNine) * 0.5f);
        scale = h / kDesignHeight;
        if (ratio < kSixteenByNine) {
            // t rises from 0 at 4:3 to 1 at ratio 1.6. At 1728x1080 the inset is 1.6 / 1.7778 =
            // 0.9, and insetOffsetY becomes 2.25 * 0.1 * 360 = 81.
            float t = (ratio - kFourByThree) / kInsetSpan;
            t = t > 1.0f ? 1.0f : (t < 0.0f ? 0.0f : t);
            inset = (ratio / kSixteenByNine - 1.0f) * t + 1.0f;
        }
    } else {
        Publish(offsetX, (w - w * kFourByThree) * 0.5f);
        Publish(offsetY, (h - w / kFourByThree) * 0.5f);
        scale = w / kDesignWidth;
    }
    Publish(aspectRatio, ratio);
    Publish(insetScale, inset);
    Publish(UiScale, scale);
    Publish(verticalFactor, FactorOf(ratio / kFourByThree));
    Publish(horizontalFactor, FactorOf(kFourByThree / ratio));
    // Reads back offsetY, so the branches above must have published it first.
    Publish(insetOffsetY, Read(offsetY) + scale * ((1.0f - inset) * kInsetHeight));
    // Must follow the UiScale store, which the font size is computed from.
    UpdateUiFontSize();
}

float UiFontSizeFor(ELanguage language, float scale) {
    return (language == ELanguage::Japanese ? kJapaneseFontSize : kLatinFontSize) * scale;
}

float UpdateUiFontSize() {
    const float size = UiFontSizeFor(Config::Language.ReadValue(), Read(UiScale));
    Publish(UiFontSize, size);
    return size;
}

int FindAspectPresetIndex(float ratio) {
    for (uint32_t i = 0; i < kAspectPresetCount; ++i) {
        if (std::fabs(ratio - AspectPresetTable[i].ratio) < kPresetTolerance) return static_cast<int>(i);
    }
    return -1;
}

float HudAreaWidth(uint64_t flags) {
    float limit = Config::MaxHUDWidth.ReadValue();
    const int preset = FindAspectPresetIndex(limit);
    // Snaps a close setting to the exact preset, so 1.78 becomes 16/9. A setting near 0 matches
    // entry 0 and gives the full width below.
    if (preset >= 0) limit = AspectPresetTable[preset].ratio;
    const float ratio = Read(AspectParams::aspectRatio);
    // The negated comparisons also catch NaN, and a ratio still 0 before the first update.
    if ((flags & kHudAreaFullWidthFlag) || !(limit > 0.0f) || !(ratio > 0.0f)) return kDesignWidth;
    const float r = limit / ratio;
    if (r > 1.0f) return kDesignWidth;
    const float factor = Read(AspectParams::horizontalFactor);
    // With a 16:9 limit at 2560x1080, r is 0.75 and the factor 0.5625, so the width is 480.
    return kDesignWidth * (factor > r ? factor : r);
}
