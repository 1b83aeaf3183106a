#include "gpu/frame_rate_target.h"

#include <algorithm>

#include "config/config.h"
#include "window/game_window.h"

namespace {

constexpr int kUnlimitedFrameRateCap = 241; // below this refresh rate, 241 fps means unlimited
constexpr int kLowestFrameRate = 15;        // the options row's minimum

} // namespace

FrameRateTarget ComputeFrameRateTarget(int refresh, int fps, bool vsync) {
    FrameRateTarget rate;
    rate.refresh = std::max(refresh, 0);
    rate.cap = rate.refresh < kUnlimitedFrameRateCap ? kUnlimitedFrameRateCap : rate.refresh + 1;
    // A hand-edited FPS of 0 or less is no rate (paced as 1 it would run the
    // game at a frame a second): it counts as the lowest the options offer.
    rate.target = std::min(rate.cap, fps <= 0 ? kLowestFrameRate : fps);
    if (vsync && rate.refresh > 0 && rate.refresh < rate.target) rate.target = rate.refresh;
    return rate;
}

int GameWindowRefreshRate() {
    // Game threads may not call SDL's video functions: the window's
    // published display snapshot answers.
    return GameWindow::SdlWindow ? std::max(GameWindow::GetRefreshRate(), 0) : 0;
}

bool IsFrameRateUncappedAt(int refresh, int fps, bool vsync) {
    const FrameRateTarget rate = ComputeFrameRateTarget(refresh, fps, vsync);
    return rate.target >= rate.cap;
}

bool IsFrameRateUncapped() {
    return IsFrameRateUncappedAt(GameWindowRefreshRate(), Config::FPS.ReadValue(), Config::VSync.ReadValue());
}
