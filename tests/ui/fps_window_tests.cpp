// The FPS window's frame rates: what a frame period adds, the window's
// length and the smoothing.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/fps_window.h"

TEST(FpsWindow, APeriodThatIsNotPositiveAddsNothing) {
    FpsWindow window;
    for (double period : {0.0, -5.0, std::nan("")}) window.AddFrame(period);
    EXPECT_EQ(window.FrameCount(), 0u);
    EXPECT_EQ(window.WindowFps(), 0.0);
    EXPECT_EQ(window.SmoothedFps(), 0.0);
}

TEST(FpsWindow, TheFirstFrameShowsItsWindowRateThenTheRateIsSmoothed) {
    FpsWindow window;
    window.AddFrame(10.0);
    EXPECT_DOUBLE_EQ(window.WindowFps(), 100.0);
    EXPECT_DOUBLE_EQ(window.SmoothedFps(), 100.0);
    // Two frames, 40 ms: the window says 50 FPS; the time constant is a
    // quarter of 40 ms, so a 30 ms frame moves 1 - e^-3 of the way there.
    window.AddFrame(30.0);
    EXPECT_DOUBLE_EQ(window.WindowFps(), 50.0);
    EXPECT_NEAR(window.SmoothedFps(), 52.48935, 1e-5);
    // A zero period between them changes nothing.
    window.AddFrame(0.0);
    EXPECT_NEAR(window.SmoothedFps(), 52.48935, 1e-5);
}

TEST(FpsWindow, FramesOf16MsKeep63AndShow62Point5) {
    FpsWindow window;
    for (int i = 0; i < 200; ++i) window.AddFrame(16.0);
    EXPECT_EQ(window.FrameCount(), 63u);
    EXPECT_DOUBLE_EQ(window.SumMs(), 1008.0);
    EXPECT_DOUBLE_EQ(window.WindowFps(), 62.5);
    EXPECT_DOUBLE_EQ(window.SmoothedFps(), 62.5);
}

TEST(FpsWindow, ALongFrameLeavesItselfAlone) {
    FpsWindow window;
    for (int i = 0; i < 10; ++i) window.AddFrame(16.0);
    window.AddFrame(1500.0);
    EXPECT_EQ(window.FrameCount(), 1u);
    EXPECT_NEAR(window.WindowFps(), 1000.0 / 1500.0, 1e-12);
}
