// The demo's aspect scene in the real executable, in a 1280x720 window with
// AspectRatio Auto (a 16:9 image) and 4:3 (a 960x720 image between bars),
// checked by screenshot as a player sees it: the world's squares stay square
// and the wider image shows the outer squares that 4:3 cuts; the texts'
// glyphs, the sprites and the immediate quad keep their shape and place; the
// picture model is 1.6 times its built width on the wide image (1.2 at 4:3);
// in the menus the stretched panel spans the window's width while the one
// inside the exempt routine does not; the movie fills the width when
// Stretched, shows 160-pixel bars when Fit and its cropped band when Fill,
// never a texel from past its frame. The validation layer stays silent.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "guest/demo_aspect_scene.h"
#include "support/child_process.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/x11_client.h"
#include "validated_demo_run.h"

namespace {

constexpr int kWindowWidth = 1280, kWindowHeight = 720;

// The image's place in the window and the squeeze of the run.
struct View {
    float renderWidth, renderHeight;
    float Left() const { return (kWindowWidth - renderWidth) / 2; }
    float Top() const { return (kWindowHeight - renderHeight) / 2; }
    float X(float design) const { return Left() + design * renderWidth / 640; }
    float Y(float design) const { return Top() + design * renderHeight / 480; }
    float Horizontal() const { return std::min(1.0f, (4.0f / 3.0f) / (renderWidth / renderHeight)); }
    // The camera's horizontal scale after the widening.
    float ScaleX() const { return demo::kProjectionK / demo::kViewWindowWidth * Horizontal(); }
    float ScaleY() const { return demo::kProjectionK / demo::kViewWindowHeight; }
    float WorldX(float x) const { return 320 + 320 * x * ScaleX(); }
    float WorldY(float y) const { return 240 - 240 * y * ScaleY(); }
};
constexpr View kWide {1280, 720};
constexpr View kFourByThree {960, 720};

// A run of pixels of one colour.
struct Span {
    int first = -1, last = -1;
    int Length() const { return first < 0 ? 0 : last - first + 1; }
    float Middle() const { return (first + last + 1) / 2.0f; }
};
// The first run of `colour` on row y from column x0 on.
Span RowRun(const Screenshot& shot, int y, uint32_t colour, int x0 = 0) {
    Span s;
    for (int x = std::max(0, x0); x < shot.width; ++x) {
        const bool hit = shot.At(x, y) == colour;
        if (hit && s.first < 0) s.first = x;
        if (hit) s.last = x;
        if (!hit && s.first >= 0) break;
    }
    return s;
}
Span ColumnRun(const Screenshot& shot, int x, uint32_t colour, int y0 = 0) {
    Span s;
    for (int y = std::max(0, y0); y < shot.height; ++y) {
        const bool hit = shot.At(x, y) == colour;
        if (hit && s.first < 0) s.first = y;
        if (hit) s.last = y;
        if (!hit && s.first >= 0) break;
    }
    return s;
}
size_t Count(const Screenshot& shot, uint32_t colour) {
    size_t n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) n += shot.At(x, y) == colour ? 1 : 0;
    return n;
}

// A rectangle of `colour` around the design point (x, y): its row and column
// through that point, checked against the expected pixel size (within 2).
void ExpectBox(const Screenshot& shot, const View& v, float x, float y, uint32_t colour, float width, float height,
               const char* what) {
    SCOPED_TRACE(what);
    const int px = int(v.X(x)), py = int(v.Y(y));
    ASSERT_EQ(shot.At(px, py), colour) << "at (" << px << ", " << py << ")";
    const Span row = RowRun(shot, py, colour, int(v.X(x) - width));
    const Span column = ColumnRun(shot, px, colour, int(v.Y(y) - height));
    EXPECT_NEAR(row.Length(), width, 2.0);
    EXPECT_NEAR(column.Length(), height, 2.0);
    EXPECT_NEAR(row.Middle(), v.X(x), 2.0);
    EXPECT_NEAR(column.Middle(), v.Y(y), 2.0);
}

// Runs the demo written with `options` under [Video] `video`; the steady
// screenshot of its scene, which shows `shown` somewhere.
Screenshot RunScene(const std::string& name, const std::string& video, const std::vector<std::string>& options,
                    uint32_t shown = demo::kAspectBackdrop) {
    TempDir dir {"tw-aspect-" + name};
    const std::string window =
        "Fullscreen = false\nWindowX = 0\nWindowY = 0\nWindowWidth = " + std::to_string(kWindowWidth) +
        "\nWindowHeight = " + std::to_string(kWindowHeight) + "\n";
    ChildOptions childOptions = PrepareValidatedRun(dir.path(), kFramesUntilClosed, window + video, options);
    ChildProcess game({BinPath("tarnwick"), "--use-cwd"}, childOptions);
    Screenshot shot =
        ScreenshotOnceLogged(game, "[Demo] Aspect scene drawn", dir.path() / "frame.ppm", ProgramRunLimit());
    // Until two screenshots in a row agree and show the scene (the window
    // shows earlier frames while the render thread builds its pipelines).
    const x11::WindowId id = x11::FindWindowOfProcess(game.Pid());
    const auto deadline = std::chrono::steady_clock::now() + ProgramRunLimit();
    while (id && shot.width && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        Screenshot next = TakeScreenshot(id, dir.path() / "frame.ppm");
        if (next.width == 0) break;
        const bool steady = next.rgb == shot.rgb && Count(next, shown) > 0;
        shot = std::move(next);
        if (steady) break;
    }
    const ChildResult r = CloseAndWait(game);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("[Validation]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Demo] Aspect scene set up"), std::string::npos) << r.out;
    EXPECT_EQ(shot.width, kWindowWidth);
    EXPECT_EQ(shot.height, kWindowHeight);
    return shot;
}

void CheckWorld(const Screenshot& shot, const View& v) {
    // The squares: square where they are whole, the outer ones present only
    // where the image is wide enough to show them.
    const float h = demo::kSquareSide / 2;
    const float top = v.WorldY(demo::kSquareRowY + h), bottom = v.WorldY(demo::kSquareRowY - h);
    float squareWidth = 0;
    for (uint32_t i = 0; i < demo::kWorldSquareCount; ++i) {
        const float x = float(demo::kFirstWorldSquare + int32_t(i));
        const float left = v.WorldX(x - h), right = v.WorldX(x + h);
        const uint32_t colour = demo::WorldSquareColour(i);
        SCOPED_TRACE(testing::Message() << "square at x " << x);
        if (right <= 0 || left >= 640) {
            EXPECT_EQ(Count(shot, colour), 0u) << "cut off: not shown";
        } else if (left >= 0 && right <= 640) {
            const float side = (right - left) * v.renderWidth / 640;
            ExpectBox(shot, v, (left + right) / 2, (top + bottom) / 2, colour, side,
                      (bottom - top) * v.renderHeight / 480, "whole square");
            EXPECT_NEAR(side, (bottom - top) * v.renderHeight / 480, 1.0) << "square on screen";
            squareWidth = side;
        } else {
            EXPECT_GT(Count(shot, colour), 100u) << "partly shown at the image's edge";
        }
    }
    // On 16:9 the squares at x = +-5 show; at 4:3 they do not.
    EXPECT_EQ(Count(shot, demo::WorldSquareColour(0)) > 0, v.Horizontal() < 1);

    // The picture model: 1.6 (wide) or 1.2 (4:3) world units wide, 1.1 high,
    // against the squares' 0.8.
    const float pictureScale = v.Horizontal() < 1 ? 1.6f : 1.2f;
    const float pictureWidth = pictureScale * demo::kPictureSide * 320 * v.ScaleX() * v.renderWidth / 640;
    const float pictureHeight = 1.1f * demo::kPictureSide * 240 * v.ScaleY() * v.renderHeight / 480;
    ExpectBox(shot, v, v.WorldX(demo::kPictureX), v.WorldY(demo::kPictureY), demo::kPictureColour, pictureWidth,
              pictureHeight, "picture model");
    const Span picture = RowRun(shot, int(v.Y(v.WorldY(demo::kPictureY))), demo::kPictureColour);
    EXPECT_NEAR(float(picture.Length()) / squareWidth, pictureScale / demo::kSquareSide, 0.05);

    // The 2D content keeps its shape: the immediate quad about the screen's
    // centre, the sprites about their own, the glyphs 10 x 20.
    const float hx = v.Horizontal() * v.renderWidth / 640, sy = v.renderHeight / 480;
    ExpectBox(shot, v, demo::kImmediateLeft + demo::kImmediateSide / 2, demo::kImmediateTop + demo::kImmediateSide / 2,
              demo::kImmediateQuadColour, demo::kImmediateSide * hx, demo::kImmediateSide * sy, "immediate quad");
    for (uint32_t i = 0; i < demo::kSpriteCount; ++i) {
        const float cx = demo::kSpriteLeft + demo::kSpriteStep * float(i) + demo::kSpriteSide / 2;
        ExpectBox(shot, v, cx, demo::kSpriteTop + demo::kSpriteSide / 2, demo::kSpriteColour, demo::kSpriteSide * hx,
                  demo::kSpriteSide * sy, "batch sprite");
    }
    ExpectBox(shot, v, demo::kCentredSpriteX, demo::kCentredSpriteY, demo::kCentredSpriteColour, demo::kSpriteSide * hx,
              demo::kSpriteSide * sy, "sprite about its centre");

    // The frame counter: centred on the screen's centre at the top; each
    // glyph 10 x 20 squeezed like the image.
    const int counterRow = int(v.Y(demo::kCounterY + demo::kGlyphHeight / 2));
    const Span firstGlyph = RowRun(shot, counterRow, demo::kCounterColour);
    ASSERT_GT(firstGlyph.Length(), 0);
    Span lastGlyph = firstGlyph;
    for (Span next = RowRun(shot, counterRow, demo::kCounterColour, lastGlyph.last + 1); next.Length() > 0;
         next = RowRun(shot, counterRow, demo::kCounterColour, next.last + 1)) {
        EXPECT_NEAR(next.Length(), demo::kGlyphWidth * hx, 1.5) << "glyph at " << next.first;
        lastGlyph = next;
    }
    EXPECT_NEAR(firstGlyph.Length(), demo::kGlyphWidth * hx, 1.5);
    EXPECT_NEAR((firstGlyph.first + lastGlyph.last + 1) / 2.0f, v.X(320), 2.0) << "centred";
    EXPECT_NEAR(ColumnRun(shot, int(firstGlyph.Middle()), demo::kCounterColour).Length(), demo::kGlyphHeight * sy, 1.5);
    // The score at (600, 200) matches no known text: anchored to the right
    // edge, its first glyph at 640 - 40 x the squeeze.
    const Span score = RowRun(shot, int(v.Y(demo::kScoreY + demo::kGlyphHeight / 2)), demo::kScoreColour);
    EXPECT_NEAR(score.first, v.X(640 - 40 * v.Horizontal()), 2.0);
    EXPECT_NEAR(score.Length(), demo::kGlyphWidth * hx, 1.5);
}

void CheckMenu(const Screenshot& shot, const View& v) {
    // The stretched panel spans the image's width; the one inside the exempt
    // routine keeps the widened camera's narrower view.
    const Span stretched = RowRun(shot, int(v.Y(v.WorldY(demo::kMenuPanelY))), demo::kMenuPanelColour);
    EXPECT_NEAR(stretched.first, v.Left(), 1.0);
    EXPECT_NEAR(stretched.last + 1, v.Left() + v.renderWidth, 1.0);
    const Span exempt = RowRun(shot, int(v.Y(v.WorldY(demo::kExemptPanelY))), demo::kExemptPanelColour);
    const float halfWidth = demo::kPanelHalfWidth * 320 * v.ScaleX();
    EXPECT_NEAR(exempt.first, v.X(320 - halfWidth), 1.0);
    EXPECT_NEAR(exempt.last + 1, v.X(320 + halfWidth), 1.0);
}

// The movie's stripe shown at window row y when rows [firstRow, lastRow) of
// the 480-row frame fill the window's height.
uint32_t StripeAt(int y, float firstRow, float lastRow) {
    const float frameRow = firstRow + (float(y) + 0.5f) * (lastRow - firstRow) / kWindowHeight;
    return demo::MovieStripeColour(uint32_t(frameRow) / (demo::kMovieHeight / demo::kMovieStripes));
}

void CheckMovie(const Screenshot& shot, int left, int right, float firstRow, float lastRow) {
    EXPECT_EQ(Count(shot, demo::kMovieStaleColour), 0u) << "a texel from past the frame shows";
    const float stripeRows = float(demo::kMovieHeight) / demo::kMovieStripes;
    for (float row = std::ceil(firstRow / stripeRows) * stripeRows + stripeRows / 2; row < lastRow; row += stripeRows) {
        const int y = int((row - firstRow) * kWindowHeight / (lastRow - firstRow));
        SCOPED_TRACE(testing::Message() << "window row " << y);
        for (int x : {left + 2, (left + right) / 2, right - 3})
            EXPECT_EQ(shot.At(x, y), StripeAt(y, firstRow, lastRow));
        if (left > 2) {
            EXPECT_EQ(shot.At(left - 3, y), demo::kAspectBackdrop) << "bar";
        }
        if (right < kWindowWidth - 2) {
            EXPECT_EQ(shot.At(right + 2, y), demo::kAspectBackdrop) << "bar";
        }
    }
}

class AspectSceneRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (CTest runs it on an X server of its own)";
    }
};

} // namespace

TEST_F(AspectSceneRun, TheWorldAndTheTwoDContentAtSixteenByNine) {
    CheckWorld(RunScene("world-wide", "AspectRatio = \"Auto\"\n", {"--aspect-scene"}), kWide);
}

TEST_F(AspectSceneRun, TheWorldAndTheTwoDContentAtFourByThree) {
    CheckWorld(RunScene("world-43", "AspectRatio = \"4:3\"\n", {"--aspect-scene"}), kFourByThree);
}

TEST_F(AspectSceneRun, TheMenuPanelsAtSixteenByNineAndFourByThree) {
    CheckMenu(RunScene("menu-wide", "AspectRatio = \"Auto\"\n", {"--aspect-menu"}), kWide);
    CheckMenu(RunScene("menu-43", "AspectRatio = \"4:3\"\n", {"--aspect-menu"}), kFourByThree);
}

TEST_F(AspectSceneRun, TheMovieStretchedFitAndCropped) {
    const uint32_t kStripe = demo::MovieStripeColour(3); // shown in every mode
    // 640 x 480 on 1280 x 720: stretched over the whole window; fit into
    // 960 x 720 between 160-pixel bars; cropped to rows 60-420.
    CheckMovie(RunScene("movie-stretched", "AspectRatio = \"Auto\"\nFMVAspectRatio = \"Stretched\"\n",
                        {"--aspect-movie"}, kStripe),
               0, kWindowWidth, 0, 480);
    CheckMovie(RunScene("movie-fit", "AspectRatio = \"Auto\"\nFMVAspectRatio = \"Fit\"\n", {"--aspect-movie"}, kStripe),
               160, kWindowWidth - 160, 0, 480);
    CheckMovie(
        RunScene("movie-fill", "AspectRatio = \"Auto\"\nFMVAspectRatio = \"Fill\"\n", {"--aspect-movie"}, kStripe), 0,
        kWindowWidth, 60, 420);
}
