#include "gpu/aspect_ratio.h"

#include <algorithm>
#include <atomic>

#include "config/config.h"
#include "gpu/render_targets.h"

float UiScale = 1.0f;
AspectOffsets AspectParams;
std::atomic<float> UiFontSize {18.0f};

namespace {

// The UI is laid out for a 640x480 screen.
constexpr float kDesignWidth = 640.0f;
constexpr float kDesignHeight = 480.0f;

// Base text sizes of the overlays at UI scale 1.
constexpr float kJapaneseFontSize = 19.0f;
constexpr float kLatinFontSize = 18.0f;

} // namespace

void UpdateAspectRatioParams() {
    RenderSize size = GetRenderSize();
    if (size.width == 0 || size.height == 0) return;
    float scale =
        std::min(static_cast<float>(size.width) / kDesignWidth, static_cast<float>(size.height) / kDesignHeight);
    std::atomic_ref<float>(UiScale).store(scale, std::memory_order_relaxed);
    const auto width = static_cast<float>(size.width);
    const auto height = static_cast<float>(size.height);
    std::atomic_ref<float>(AspectParams.horizontalOffset)
        .store((width - height * 16.0f / 9.0f) / 2, std::memory_order_relaxed);
    const bool narrowerThan4By3 = width * 3.0f < height * 4.0f;
    std::atomic_ref<float>(AspectParams.verticalOffset)
        .store(narrowerThan4By3 ? (height - width * 3.0f / 4.0f) / 2 : 0.0f, std::memory_order_relaxed);
    UpdateUiFontSize();
}

float UiFontSizeFor(ELanguage language, float scale) {
    return (language == ELanguage::Japanese ? kJapaneseFontSize : kLatinFontSize) * scale;
}

float UpdateUiFontSize() {
    const float scale = std::atomic_ref<float>(UiScale).load(std::memory_order_relaxed);
    const float size = UiFontSizeFor(Config::Language.ReadValue(), scale);
    UiFontSize.store(size, std::memory_order_relaxed);
    return size;
}
