// The frame rate the FPS box shows: the frame periods of about the last
// second, and a smoothed rate that follows their rate with a time constant of
// a quarter of the window (at most a quarter of a second).
#pragma once

#include <cstddef>
#include <deque>

class FpsWindow {
public:
    // Adds the frame period `periodMs`: a period that is not positive (the
    // first present has none) adds nothing. Keeps the periods whose sum,
    // without the oldest, stays at or above 1,000 ms (at least two), then
    // moves the smoothed rate towards the window's rate. One thread.
    void AddFrame(double periodMs);

    // Frames per second over the kept periods; 0 before the first.
    double WindowFps() const;
    // The smoothed rate; 0 before the first frame.
    double SmoothedFps() const { return smoothedFps_; }
    // How many periods are kept, and their sum in ms.
    size_t FrameCount() const { return periods_.size(); }
    double SumMs() const { return sumMs_; }

private:
    std::deque<double> periods_;
    double sumMs_ = 0.0;
    double smoothedFps_ = 0.0;
};
