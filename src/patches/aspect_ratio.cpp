/*
 * Derives the UI scale and the overlay offsets from the render size; each is a separate relaxed
 * atomic store, so a reader on another thread may see a new scale beside an old offset.
 */
#include "patches/aspect_ratio.h"

#include <algorithm>
#include <atomic>

#include "gpu/render_targets.h"
#include "ui/imgui_utils.h"

float UiScale = 1.0f;
AspectOffsets AspectParams;

namespace {

// The UI is laid out for a 640x480 screen.
constexpr float kDesignWidth = 640.0f;
constexpr float kDesignHeight = 480.0f;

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
    // Compares width / height with 4 / 3 without dividing. At 600x600, 1800 < 2400 gives an offset
    // of (600 - 450) / 2 = 75.
    const bool narrowerThan4By3 = width * 3.0f < height * 4.0f;
    std::atomic_ref<float>(AspectParams.verticalOffset)
        .store(narrowerThan4By3 ? (height - width * 3.0f / 4.0f) / 2 : 0.0f, std::memory_order_relaxed);
    UpdateUiFontSize();
}
