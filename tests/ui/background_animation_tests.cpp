// The menu background's two layers on the UI clock: key-frame tracks, the
// animation time and its wrap, the flame flipbook's cycles, the additive
// blend around the flames, the fade, and the layout on a wide rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/background_animation.h"
#include "ui_component_frames.h"

namespace {

constexpr float kDt = 1.0f / 60;
// Stand-in texture ids: the draw list only carries them.
int gFlames, gStreaks;

class BackgroundAnimationTest : public UiComponentFrames {
protected:
    void SetUp() override {
        UiComponentFrames::SetUp();
        BackgroundFlameTexture = &gFlames;
        BackgroundStreakTexture = &gStreaks;
        BackgroundAnimationStart = 1000.0;
    }
    void TearDown() override {
        BackgroundFlameTexture = BackgroundStreakTexture = nullptr;
        BackgroundAnimationStart = 0;
        UiComponentFrames::TearDown();
    }

    // Draws both layers over min..max at animation frame `t` (clock set
    // inside the frame).
    void DrawAt(double t, ImVec2 min, ImVec2 max, float fade) {
        Frame(kDt, [&] {
            SetClock(BackgroundAnimationStart + t / 60.0);
            DrawBackgroundSprites(min, max, fade);
            DrawBackgroundQuads(min, max, fade);
        });
    }

    // One image quad of the draw list: its four vertices.
    struct Quad {
        ImTextureID texture;
        ImDrawVert v[4];
    };
    static std::vector<Quad> Quads() {
        std::vector<Quad> quads;
        const ImDrawList& list = Background();
        for (const ImDrawCmd* c : Draws()) {
            for (unsigned i = 0; i < c->ElemCount; i += 6) {
                Quad q {c->TextureId, {}};
                const unsigned first = list.IdxBuffer[int(c->IdxOffset + i)] + c->VtxOffset;
                for (int k = 0; k < 4; ++k) q.v[k] = list.VtxBuffer[int(first) + k];
                quads.push_back(q);
            }
        }
        return quads;
    }
};

TEST_F(BackgroundAnimationTest, InterpolateKeyframes) {
    const Keyframe track[] = {{0, 10}, {10, 20}, {30, 0}};
    struct Row {
        double t;
        float value;
    };
    // clang-format off
    const Row rows[] = {
        {0, 10}, {5, 15}, {10, 20}, {20, 10}, {29.5, 0.5f},
        {30, 10},   // the period is the last key's frame: 30 wraps to 0
        {35, 15},
        {-0.0, 10},
    };
    // clang-format on
    for (const Row& r : rows) EXPECT_FLOAT_EQ(InterpolateKeyframes(track, r.t), r.value) << r.t;
    // A track whose first key is not at frame 0 holds its first value before it.
    const Keyframe late[] = {{5, 3}, {10, 8}};
    EXPECT_FLOAT_EQ(InterpolateKeyframes(late, 2), 3);
    EXPECT_FLOAT_EQ(InterpolateKeyframes(late, 7), 5);
    // The tracks as authored.
    EXPECT_FLOAT_EQ(InterpolateKeyframes(Flame1AlphaTrack(), 194), 22);
    EXPECT_FLOAT_EQ(InterpolateKeyframes(Flame1AlphaTrack(), 222), 51.5f);
    EXPECT_FLOAT_EQ(InterpolateKeyframes(Streak1AlphaTrack(), 24.5), 35);
    EXPECT_FLOAT_EQ(InterpolateKeyframes(Streak2AlphaTrack(), 600), 70 - 70 * 38 / 51.0f);
}

TEST_F(BackgroundAnimationTest, AtFrameZeroTheFlamesShowAndTheStreaksDoNot) {
    DrawAt(0, ImVec2(0, 0), ImVec2(640, 480), 1.0f);
    const std::vector<Quad> quads = Quads();
    ASSERT_EQ(quads.size(), 3u) << "three flames, no streak";
    EXPECT_EQ(Alpha(quads[0].v[0].col), 70);
    EXPECT_EQ(Alpha(quads[1].v[0].col), 70);
    EXPECT_EQ(Alpha(quads[2].v[0].col), 40);
    for (const Quad& q : quads) EXPECT_EQ(q.texture, ImTextureID(&gFlames));
    EXPECT_FLOAT_EQ(InterpolateKeyframes(Streak1PositionTrack(), 0) * 640, 0.242691f * 640);
    EXPECT_FLOAT_EQ(InterpolateKeyframes(Streak2PositionTrack(), 0) * 640, 0.7237054f * 640);
    EXPECT_EQ(InterpolateKeyframes(Streak1AlphaTrack(), 0), 0);
    EXPECT_EQ(InterpolateKeyframes(Streak2AlphaTrack(), 0), 0);
}

TEST_F(BackgroundAnimationTest, FlamesSitWhereTheyAreAuthoredWithTheirCells) {
    DrawAt(0, ImVec2(0, 0), ImVec2(640, 480), 1.0f);
    const std::vector<Quad> quads = Quads();
    ASSERT_EQ(quads.size(), 3u);
    // Flame 1: left 542, bottom 360, 80x48; cell 3 (column 3, row 0).
    EXPECT_FLOAT_EQ(quads[0].v[0].pos.x, 542);
    EXPECT_FLOAT_EQ(quads[0].v[0].pos.y, 312);
    EXPECT_FLOAT_EQ(quads[0].v[2].pos.x, 622);
    EXPECT_FLOAT_EQ(quads[0].v[2].pos.y, 360);
    EXPECT_FLOAT_EQ(quads[0].v[0].uv.x, 480 / 512.0f);
    EXPECT_FLOAT_EQ(quads[0].v[0].uv.y, 0);
    EXPECT_FLOAT_EQ(quads[0].v[2].uv.x, 1.0f);
    EXPECT_FLOAT_EQ(quads[0].v[2].uv.y, 31 / 512.0f);
    // Flame 2: cell 5 (column 1, row 1: y 31 to 63).
    EXPECT_FLOAT_EQ(quads[1].v[0].uv.x, 416 / 512.0f);
    EXPECT_FLOAT_EQ(quads[1].v[0].uv.y, 31 / 512.0f);
    EXPECT_FLOAT_EQ(quads[1].v[2].uv.y, 63 / 512.0f);
    EXPECT_FLOAT_EQ(quads[1].v[2].pos.y, 358);
    EXPECT_FLOAT_EQ(quads[1].v[0].pos.y, 358 - 25.6f);
    // Flame 3: cell 0.
    EXPECT_FLOAT_EQ(quads[2].v[0].pos.x, 342);
    EXPECT_FLOAT_EQ(quads[2].v[0].uv.x, 384 / 512.0f);
}

TEST_F(BackgroundAnimationTest, FlameCellsStepEveryTwoFramesOverThirtyOneAndThirtyFrameCycles) {
    std::vector<int> flame1, flame2, flame3;
    for (int t = 0; t < 62; ++t) {
        flame1.push_back(FlameCell(1, t));
        flame2.push_back(FlameCell(2, t));
        flame3.push_back(FlameCell(3, t));
    }
    for (int t = 0; t < 31; ++t) {
        const int k = t / 2;
        EXPECT_EQ(flame1[t], (k + 3) % 16) << t;
        EXPECT_EQ(flame2[t], (k + 5) % 16) << t;
        EXPECT_EQ(flame1[t + 31], flame1[t]) << "31-frame cycle";
        EXPECT_EQ((flame2[t] - flame1[t] + 16) % 16, 2) << "two cells apart";
    }
    // The sixteenth step lasts one frame.
    EXPECT_EQ(flame1[30], (15 + 3) % 16);
    EXPECT_NE(flame1[29], flame1[30]);
    EXPECT_NE(flame1[30], flame1[31]);
    for (int t = 0; t < 30; ++t) {
        EXPECT_EQ(flame3[t], t / 2);
        EXPECT_EQ(flame3[t + 30], flame3[t]) << "30-frame cycle";
    }
    EXPECT_EQ(*std::max_element(flame3.begin(), flame3.end()), 14);
}

TEST_F(BackgroundAnimationTest, TheFlamesAloneAreAdditive) {
    DrawAt(300, ImVec2(0, 0), ImVec2(640, 480), 1.0f);
    // Command order: blend on, the flames, blend off, the streaks.
    std::vector<std::string> order;
    for (const ImDrawCmd& c : Background().CmdBuffer) {
        if (c.UserCallback) {
            auto effect = ImGuiEffectFromCallback(c.UserCallback);
            ASSERT_TRUE(effect.has_value());
            ASSERT_EQ(*effect, ImGuiEffect::Pipeline);
            order.push_back(static_cast<const uint8_t*>(c.UserCallbackData)[0] ? "additive" : "normal");
        } else if (c.ElemCount) {
            order.push_back(c.TextureId == ImTextureID(&gFlames) ? "flames" : "streaks");
        }
    }
    EXPECT_EQ(order, (std::vector<std::string> {"additive", "flames", "normal", "streaks"}));
}

TEST_F(BackgroundAnimationTest, StreaksDriftFadeAndWrap) {
    // Frame 250: both streaks at alpha 70, lying on their turned strips.
    DrawAt(250, ImVec2(0, 0), ImVec2(640, 480), 1.0f);
    std::vector<Quad> quads = Quads();
    ASSERT_EQ(quads.size(), 5u);
    const Quad& s1 = quads[3];
    EXPECT_EQ(s1.texture, ImTextureID(&gStreaks));
    EXPECT_EQ(Alpha(s1.v[0].col), 70);
    const float centre1 = 640 * (0.242691f + (0.40625f - 0.242691f) * 250 / 619);
    EXPECT_NEAR((s1.v[0].pos.x + s1.v[1].pos.x) / 2, centre1, 1e-3);
    EXPECT_FLOAT_EQ(s1.v[1].pos.x - s1.v[0].pos.x, 486);
    EXPECT_FLOAT_EQ(s1.v[3].pos.y - s1.v[0].pos.y, 22);
    EXPECT_FLOAT_EQ((s1.v[0].pos.y + s1.v[3].pos.y) / 2, 365);
    // Quarter-turned: top-left (uL, vB), top-right (uL, vT), bottom-right
    // (uR, vT), bottom-left (uR, vB).
    const ImVec2 uv[4] = {
        {437 / 512.f, 503 / 512.f}, {437 / 512.f, 17 / 512.f}, {459 / 512.f, 17 / 512.f}, {459 / 512.f, 503 / 512.f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(s1.v[k].uv.x, uv[k].x);
        EXPECT_FLOAT_EQ(s1.v[k].uv.y, uv[k].y);
    }
    EXPECT_FLOAT_EQ((quads[4].v[0].pos.y + quads[4].v[3].pos.y) / 2, 157);
    EXPECT_FLOAT_EQ(quads[4].v[1].pos.x - quads[4].v[0].pos.x, 382);

    // Streak 2 is gone from frame 613 to the wrap; its place jumps at 614.
    EXPECT_FLOAT_EQ(InterpolateKeyframes(Streak2PositionTrack(), 613), 0.6796875f);
    EXPECT_FLOAT_EQ(InterpolateKeyframes(Streak2PositionTrack(), 614), 0.7306818f);
    for (double t : {613.0, 614.0, 619.5}) {
        DrawAt(t, ImVec2(0, 0), ImVec2(640, 480), 1.0f);
        for (const Quad& q : Quads()) {
            if (q.texture == ImTextureID(&gStreaks)) {
                EXPECT_FLOAT_EQ((q.v[0].pos.y + q.v[3].pos.y) / 2, 365) << t;
            }
        }
        EXPECT_LE(Quads().size(), 4u) << t;
    }
    // The animation time wraps at 620 frames.
    EXPECT_NEAR(BackgroundAnimationFrame(BackgroundAnimationStart + 630 / 60.0), 10, 1e-6);
    DrawAt(620 + 250, ImVec2(0, 0), ImVec2(640, 480), 1.0f);
    quads = Quads();
    ASSERT_EQ(quads.size(), 5u);
    EXPECT_NEAR((quads[3].v[0].pos.x + quads[3].v[1].pos.x) / 2, centre1, 1e-2);
}

TEST_F(BackgroundAnimationTest, AFadeOfZeroDrawsNothingVisible) {
    for (double t : {0.0, 100.0, 300.0, 560.0}) {
        DrawAt(t, ImVec2(0, 0), ImVec2(640, 480), 0.0f);
        EXPECT_TRUE(Quads().empty()) << t;
        DrawAt(t, ImVec2(0, 0), ImVec2(640, 480), 0.5f);
        for (const Quad& q : Quads()) EXPECT_LE(Alpha(q.v[0].col), 40);
    }
}

TEST_F(BackgroundAnimationTest, ATwiceAsWideRectangleStretchesTheStreaksNotTheFlames) {
    DrawAt(300, ImVec2(0, 0), ImVec2(640, 480), 1.0f);
    const std::vector<Quad> narrow = Quads();
    DrawAt(300, ImVec2(0, 0), ImVec2(1280, 480), 1.0f);
    const std::vector<Quad> wide = Quads();
    ASSERT_EQ(narrow.size(), 5u);
    ASSERT_EQ(wide.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(wide[i].v[2].pos.x - wide[i].v[0].pos.x, narrow[i].v[2].pos.x - narrow[i].v[0].pos.x);
        EXPECT_FLOAT_EQ(wide[i].v[0].pos.x, 2 * narrow[i].v[0].pos.x);
    }
    for (int i = 3; i < 5; ++i)
        EXPECT_FLOAT_EQ(wide[i].v[1].pos.x - wide[i].v[0].pos.x, 2 * (narrow[i].v[1].pos.x - narrow[i].v[0].pos.x));
}

// Days into the UI clock the frames still step by one per 60th of a second.
TEST_F(BackgroundAnimationTest, TheTimeKeepsSteppingAfterDays) {
    BackgroundAnimationStart = 0;
    const double now = 864000.0 + 1.0 / 7;
    double previous = BackgroundAnimationFrame(now);
    for (int i = 1; i <= 5; ++i) {
        const double t = BackgroundAnimationFrame(now + i / 60.0);
        EXPECT_NEAR(std::fmod(t - previous + 620, 620), 1.0, 1e-3);
        previous = t;
    }
}

} // namespace
