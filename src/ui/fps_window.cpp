/*
 * Keeps a running sum beside the queue of frame periods, so the rate takes one division, and
 * smooths that rate exponentially.
 */
#include "ui/fps_window.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWindowMs = 1000.0;
// The smoothing's time constant: a quarter of the window's span.
constexpr double kSmoothingShare = 0.25;

} // namespace

void FpsWindow::AddFrame(double periodMs) {
    // Written as a negation so that NaN is refused too.
    if (!(periodMs > 0.0)) return;
    periods_.push_back(periodMs);
    sumMs_ += periodMs;
    while (periods_.size() >= 2 && sumMs_ - periods_.front() >= kWindowMs) {
        sumMs_ -= periods_.front();
        periods_.pop_front();
    }
    const double windowFps = WindowFps();
    if (smoothedFps_ <= 0.0) {
        smoothedFps_ = windowFps;
        return;
    }
    const double timeConstant = kSmoothingShare * std::min(kWindowMs, sumMs_);
    // With a full window, a 250 ms frame closes about 63% of the gap.
    smoothedFps_ += (1.0 - std::exp(-periodMs / timeConstant)) * (windowFps - smoothedFps_);
}

double FpsWindow::WindowFps() const {
    return sumMs_ > 0.0 ? static_cast<double>(periods_.size()) * 1000.0 / sumMs_ : 0.0;
}
