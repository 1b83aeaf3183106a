#include "patches/aspect_ratio.h"

#include <algorithm>
#include <atomic>

#include "gpu/render_targets.h"
#include "ui/imgui_utils.h"

float UiScale = 1.0f;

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
    UpdateUiFontSize();
}
