// The fader frame by frame on the UI clock: alpha over a fade, the callback's
// single run, fades asked for while one runs, the direction change, the
// whole display, and a start far into the clock.
#include <gtest/gtest.h>

#include <memory>

#include "ui/fader.h"
#include "ui_component_frames.h"

namespace {

class FaderTest : public UiComponentFrames {
protected:
    void SetUp() override {
        UiComponentFrames::SetUp();
        Fader::IsActive = Fader::IsFading = Fader::IsFadeIn = false;
        Fader::StartTime = 0;
        Fader::Duration = Fader::EndCallbackDelay = 0;
        Fader::EndCallback = nullptr;
    }

    // Starts a fade with the clock at `t`.
    void FadeAt(double t, bool fadeIn, float duration, std::function<void()> callback, float delay) {
        Frame(1.0f / 60, [&] {
            SetClock(t);
            Fader::Fade(fadeIn, duration, std::move(callback), delay);
        });
    }

    // Draws the fader with the clock at `t`; the alpha byte of its rectangle,
    // -1 when it drew nothing.
    int DrawAt(double t) {
        Frame(1.0f / 60, [&] {
            SetClock(t);
            Fader::Draw();
        });
        const std::vector<ImDrawVert> v = Vertices();
        if (v.empty()) return -1;
        EXPECT_EQ(v.size(), 4u);
        rectMin_ = v[0].pos;
        rectMax_ = v[2].pos;
        return Alpha(v[0].col);
    }

    ImVec2 rectMin_, rectMax_;
};

TEST_F(FaderTest, FadeToBlackRisesHoldsAndRunsItsCallbackOnceAfterTheDelay) {
    int runs = 0;
    FadeAt(
        100.0, false, 1.0f, [&] { ++runs; }, 0.75f);
    struct Row {
        double at;
        int alpha;
        int runs;
        bool fading;
    };
    // clang-format off
    const Row rows[] = {
        {100.0,  -1, 0, true},  // alpha 0 draws nothing
        {100.25, 63, 0, true},
        {100.5, 127, 0, true},
        {100.99, 252, 0, true},
        {101.0, 255, 0, true},
        {101.5, 255, 0, true},
        {101.74, 255, 0, true},
        {101.75, 255, 1, false},
        {102.5, 255, 1, false},
        {200.0, 255, 1, false}, // black for good
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.at);
        EXPECT_EQ(DrawAt(row.at), row.alpha);
        EXPECT_EQ(runs, row.runs);
        EXPECT_EQ(Fader::IsFading, row.fading);
    }
}

TEST_F(FaderTest, AFadeAskedForWhileOneRunsIsDroppedWithItsCallbackUnrun) {
    int firstRuns = 0;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    bool secondRan = false;
    FadeAt(
        10.0, false, 1.0f, [&] { ++firstRuns; }, 0.75f);
    FadeAt(
        10.5, true, 3.0f, [&secondRan, token] { secondRan = true; }, 0.0f);
    token.reset();
    EXPECT_TRUE(watch.expired()) << "the dropped callback is destroyed at once";
    EXPECT_FALSE(Fader::IsFadeIn);
    EXPECT_EQ(DrawAt(10.5), 127);
    // Ignored while waiting for the callback too.
    FadeAt(
        11.2, true, 3.0f, [&] { secondRan = true; }, 0.0f);
    EXPECT_EQ(DrawAt(11.75), 255);
    EXPECT_EQ(firstRuns, 1);
    EXPECT_FALSE(secondRan);
    // Once done, a new fade starts; from black it begins opaque.
    int thirdRuns = 0;
    FadeAt(
        12.0, true, 1.0f, [&] { ++thirdRuns; }, 0.0f);
    EXPECT_TRUE(Fader::IsFading);
    EXPECT_EQ(DrawAt(12.0), 255);
    EXPECT_EQ(DrawAt(12.5), 127);
    EXPECT_EQ(DrawAt(12.999), -1); // alpha 0: nothing drawn
}

TEST_F(FaderTest, AFadeFromBlackFallsAndThenDrawsNothingWhileItWaits) {
    int runs = 0;
    FadeAt(
        5.0, true, 2.0f, [&] { ++runs; }, 1.0f);
    EXPECT_EQ(DrawAt(5.0), 255);
    EXPECT_EQ(DrawAt(6.0), 127);
    EXPECT_EQ(DrawAt(7.0), -1);
    EXPECT_EQ(DrawAt(7.5), -1);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(DrawAt(8.0), -1);
    EXPECT_EQ(runs, 1);
}

TEST_F(FaderTest, AnEmptyCallbackStillEndsTheFade) {
    FadeAt(1.0, false, 1.0f, nullptr, 0.75f);
    DrawAt(2.7);
    EXPECT_TRUE(Fader::IsFading);
    DrawAt(2.75);
    EXPECT_FALSE(Fader::IsFading);
}

TEST_F(FaderTest, TheRectangleCoversTheWholeDisplayNotOnlyTheDesignArea) {
    for (ImVec2 size : {ImVec2(1280, 720), ImVec2(2560, 1080), ImVec2(640, 480)}) {
        SetDisplay(size.x, size.y);
        FadeAt(1.0, false, 1.0f, nullptr, 0.0f);
        EXPECT_EQ(DrawAt(3.0), 255);
        EXPECT_EQ(rectMin_.x, 0);
        EXPECT_EQ(rectMin_.y, 0);
        EXPECT_EQ(rectMax_.x, size.x);
        EXPECT_EQ(rectMax_.y, size.y);
    }
}

// Ten days of uptime: the clock 864000.04 s rounds up to 864000.0625 as a
// float, ahead of the clock. Kept as a double the start is exact.
TEST_F(FaderTest, AFadeStartedAfterDaysBeginsClearAndIsHalfWayAtHalfTime) {
    const double start = 864000.04;
    ASSERT_GT(double(float(start)), start);
    FadeAt(start, false, 1.0f, nullptr, 0.75f);
    EXPECT_EQ(DrawAt(start), -1);
    EXPECT_EQ(DrawAt(start + 0.5), 127);
    // A time before the start never wraps to a dark screen.
    EXPECT_EQ(Fader::FadeAlpha(false, start - double(float(start)), 1.0f), 0);
    EXPECT_EQ(Fader::FadeAlpha(true, -0.02, 1.0f), 255);
}

} // namespace
